#include "ui/CellForm.h"

#include "simulation/csv_columns.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <exception>
#include <stdexcept>
#include <utility>

#include "headless/cell_probe.h"
#include "platform/int_parse.h"
#include "platform/png_writer.h"
#include "ui_CellForm.h"

namespace {

QFont FormFont() {
  QFont font;
  // Tahoma where it exists; else DejaVu Sans Condensed, whose captions are
  // as wide as Tahoma's to a pixel or two, so they fit their places; else
  // any sans font.
  font.setFamilies({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans", "sans-serif"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(10);
  return font;
}

// Labels size themselves to their caption from their left edge (centred
// or right-to-left text included), as the font fixes their height.
void SetCaption(QLabel* label, const QString& caption) {
  label->setText(caption);
  label->resize(label->sizeHint().width(), label->height());
}

// Qt's horizontal scroll bars take the Left key as a step up and Right as a
// step down, while their page keys and the wheel go the usual way; this
// turns Left and Right the right way round.
class TArrowKeysFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* bar = qobject_cast<QScrollBar*>(watched);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (!bar || (key != Qt::Key_Left && key != Qt::Key_Right)) return false;
    bar->triggerAction(key == Qt::Key_Right ? QAbstractSlider::SliderSingleStepAdd
                                            : QAbstractSlider::SliderSingleStepSub);
    return true;
  }
};

// Return and Enter click the focused button, as Space does; Qt's buttons
// outside dialogs take only Space.
class TReturnKeyFilter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier))
      return false;
    if (button->isEnabled()) button->click();
    return true;
  }
};

QString Degrees(int position) { return QString::number(position) + " Grad"; }

QString SeedCaption(uint64_t seed) { return "seed " + QString::number(seed); }

QString StepsPerSecond(int64_t steps) { return QString::number(steps) + (steps == 1 ? " step/s" : " steps/s"); }

QString PaceCaption(int32_t pace) { return pace == kPaceMax ? QString("as fast as it goes") : StepsPerSecond(pace); }

// What a stop rule says when it stops the run.
QString StopReason(const TStopRule& rule, int64_t step) {
  QString reason;
  switch (rule.Kind) {
    case TStopKind::AtStep:
      reason = "the step asked for";
      break;
    case TStopKind::Coverage:
      reason = QString::number(rule.Percent) + " % of the cells visited";
      break;
    case TStopKind::FullCoverage:
      reason = "every cell visited for the first time";
      break;
    case TStopKind::Never:
      break;
  }
  return "stopped at step " + QString::number(step) + ": " + reason;
}

// Picture pixels in an image of their own, so the panel and the magnified
// view can share it.
QImage PictureImage(const std::vector<TColor>& pixels, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), pixels.data() + static_cast<size_t>(y) * width,
                static_cast<size_t>(width) * sizeof(TColor));
  return image;
}

constexpr int64_t kTicksPerSecond = 1000;  // of Timer1

}  // namespace

QString VisitedText(int64_t visitedCells, int64_t allCells) {
  const double percent = allCells > 0 ? 100.0 * static_cast<double>(visitedCells) / allCells : 0.0;
  return QString::asprintf("visited %.1f %%", percent);
}

void ShowErrorBox(QWidget* parent, const std::string& message) {
  QMessageBox box(QMessageBox::Critical, "path system", QString::fromStdString(message),
                  QMessageBox::Ok, parent);
  box.exec();
}

TForm1::TForm1(const TFormOptions& options, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Form1>()), options_(options) {
  ShowError = options.ShowError ? options.ShowError
                                : [this](const std::string& message) { ShowErrorBox(this, message); };
  AskImagePath = options.AskImagePath ? options.AskImagePath : [this](const std::string& suggestedName) {
    return AskImagePathInDialog(suggestedName);
  };
  AskRunPath = options.AskRunPath ? options.AskRunPath : [this](const std::string& suggestedName) {
    return AskRunPathInDialog(suggestedName);
  };
  AskOpenRunPath = options.AskOpenRunPath ? options.AskOpenRunPath : [this] { return AskOpenRunPathInDialog(); };
  AskMoviePath = options.AskMoviePath ? options.AskMoviePath : [this](const std::string& suggestedName) {
    return AskMoviePathInDialog(suggestedName);
  };
  if (options.Clock) {
    clock_ = options.Clock;
  } else {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    clock_ = [clock] { return static_cast<int64_t>(clock->nsecsElapsed()); };
  }

  CreateControls();

  screenTimer_ = new QTimer(this);
  screenTimer_->setSingleShot(true);
  screenTimer_->setTimerType(Qt::PreciseTimer);
  connect(screenTimer_, &QTimer::timeout, this, [this] { ShowWorldNow(); });
  shownAtNs_ = Now();

  RunHandler([this] { FormCreate(); });
  if (!options_.Paused) StartTimer();
  // After the timer's start: a record saved right after its setup stops it.
  if (!options_.ReplayPath.empty()) RunHandler([this] { OpenRun(options_.ReplayPath); });
  ShowRunState();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::CreateControls() {
  // The form description: places, sizes, captions, names and tab order.
  ui_->setupUi(this);
  Lbl_B = ui_->Lbl_B;
  Label1 = ui_->Label1;
  Lbl_wiggle = ui_->Lbl_wiggle;
  Label3 = ui_->Label3;
  ZeichenPanel = ui_->ZeichenPanel;
  TrB_thresh = ui_->TrB_thresh;
  SB_wiggle = ui_->SB_wiggle;
  RadioGroup1 = ui_->RadioGroup1;
  rb_rulette = ui_->rb_rulette;
  GroupBox1 = ui_->GroupBox1;
  Lbl_TextAnzahl = ui_->Lbl_TextAnzahl;
  Label2 = ui_->Label2;
  B_setup = ui_->B_setup;
  B_stop = ui_->B_stop;
  B_oneStep = ui_->B_oneStep;
  Edit_anzAg = ui_->Edit_anzAg;
  Edit_size = ui_->Edit_size;
  rb_hill = ui_->rb_hill;
  GroupBox2 = ui_->GroupBox2;
  lbl_Steps = ui_->lbl_Steps;
  GB_run = ui_->GB_run;
  Lbl_seed = ui_->Lbl_seed;
  B_saveImage = ui_->B_saveImage;
  Edit_seed = ui_->Edit_seed;
  Lbl_TextSeed = ui_->Lbl_TextSeed;
  SB_pace = ui_->SB_pace;
  Lbl_pace = ui_->Lbl_pace;
  Lbl_visited = ui_->Lbl_visited;
  PB_coverage = ui_->PB_coverage;
  Lbl_state = ui_->Lbl_state;
  B_view = ui_->B_view;
  B_openRun = ui_->B_openRun;
  B_saveRun = ui_->B_saveRun;
  B_recordMovie = ui_->B_recordMovie;
  Lbl_legend = ui_->Lbl_legend;
  Lbl_rate = ui_->Lbl_rate;
  GB_steps = ui_->GB_steps;
  Lbl_stopWhen = ui_->Lbl_stopWhen;
  CB_stopWhen = ui_->CB_stopWhen;
  Edit_stopAt = ui_->Edit_stopAt;
  Lbl_note = ui_->Lbl_note;
  Lbl_goto = ui_->Lbl_goto;
  Edit_goto = ui_->Edit_goto;
  B_goto = ui_->B_goto;
  SB_goto = ui_->SB_goto;
  ShowSettingsTable();
  // Smaller than designed, the window would cut controls off.
  setMinimumSize(size());

  // What a form description cannot say: the font with its fallbacks, the
  // colour of button faces, the window's place.
  setFont(FormFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  move(0, 0);

  // Labels fit their captions in the font found here.
  for (QLabel* label : {Lbl_B, Label1, Lbl_wiggle, Label3, Lbl_TextAnzahl, Label2, lbl_Steps, Lbl_seed,
                        Lbl_TextSeed, Lbl_pace, Lbl_visited, Lbl_state, Lbl_stopWhen, Lbl_goto})
    SetCaption(label, label->text());

  for (QScrollBar* bar : {TrB_thresh, SB_wiggle, SB_pace, SB_goto}) bar->installEventFilter(new TArrowKeysFilter(bar));
  // The bar goes to a step when it is let go, not at every step of a drag.
  SB_goto->setTracking(false);
  SB_goto->setRange(0, 0);
  for (QPushButton* button : {B_setup, B_stop, B_oneStep, B_saveImage, B_view, B_openRun, B_saveRun, B_goto,
                              B_recordMovie})
    button->installEventFilter(new TReturnKeyFilter(button));

  Edit_size->setText(QString::fromStdString(options_.CellSizeText));
  if (options_.Seed) Edit_seed->setText(QString::number(*options_.Seed));
  SB_pace->setRange(0, static_cast<int>(std::size(kPaces)));
  SetPace(options_.Pace);
  SetCaption(Lbl_pace, PaceCaption(Pace()));
  SetCaption(Lbl_visited, VisitedText(0, 0));

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(TimerInterval());

  Edit_stopAt->setEnabled(false);

  MagnifiedView = new TMagnifiedView(this);
  MagnifiedView->Probe = [this](QPoint pixel) {
    const std::optional<TCellProbe> probe = ProbeCell(World, pixel.x(), pixel.y());
    return probe ? ProbeText(*probe) : std::string();
  };
  CreateShortcuts();
  ZeichenPanel->DoubleClicked = [this] { RunHandler([this] { B_viewClick(); }); };

  connect(B_setup, &QPushButton::clicked, this, [this] { RunHandler([this] { B_setupClick(); }); });
  connect(B_stop, &QPushButton::clicked, this, [this] { RunHandler([this] { B_stopClick(); }); });
  connect(B_oneStep, &QPushButton::clicked, this, [this] { RunHandler([this] { B_oneStepClick(); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Tick(); });
  connect(TrB_thresh, &QScrollBar::valueChanged, this,
          [this] { RunHandler([this] { TrB_threshChange(); }); });
  connect(SB_wiggle, &QScrollBar::valueChanged, this,
          [this] { RunHandler([this] { SB_wiggleChange(); }); });
  connect(Edit_size, &QLineEdit::textChanged, this,
          [this] { RunHandler([this] { Edit_sizeChange(); }); });
  connect(SB_pace, &QScrollBar::valueChanged, this, [this] { RunHandler([this] { SB_paceChange(); }); });
  connect(B_saveImage, &QPushButton::clicked, this,
          [this] { RunHandler([this] { B_saveImageClick(); }); });
  connect(B_view, &QPushButton::clicked, this, [this] { RunHandler([this] { B_viewClick(); }); });
  connect(B_saveRun, &QPushButton::clicked, this, [this] { RunHandler([this] { B_saveRunClick(); }); });
  connect(B_openRun, &QPushButton::clicked, this, [this] { RunHandler([this] { B_openRunClick(); }); });
  connect(B_recordMovie, &QPushButton::clicked, this, [this] { RunHandler([this] { B_recordMovieClick(); }); });
  // The two radio buttons exclude each other: one of them toggling is a change.
  connect(rb_rulette, &QRadioButton::toggled, this, [this] { RunHandler([this] { RadioGroup1Click(); }); });
  connect(B_goto, &QPushButton::clicked, this, [this] { RunHandler([this] { B_gotoClick(); }); });
  connect(Edit_goto, &QLineEdit::returnPressed, this, [this] { RunHandler([this] { B_gotoClick(); }); });
  connect(SB_goto, &QScrollBar::valueChanged, this, [this] { RunHandler([this] { SB_gotoChange(); }); });
  // While the bar is dragged, the field shows the step it would go to.
  connect(SB_goto, &QScrollBar::sliderMoved, this, [this](int step) { Edit_goto->setText(QString::number(step)); });
  auto* goToKeys = new QShortcut(QKeySequence(QString::fromLatin1(kGoToKeys)), this);
  goToKeys->setContext(Qt::ApplicationShortcut);
  connect(goToKeys, &QShortcut::activated, this, [this] {
    activateWindow();
    Edit_goto->setFocus();
    Edit_goto->selectAll();
  });
  for (QWidget* control : {static_cast<QWidget*>(Edit_goto), static_cast<QWidget*>(Lbl_goto)})
    control->setToolTip(control->toolTip() + " (" + QKeySequence(QString::fromLatin1(kGoToKeys)).toString(QKeySequence::NativeText) + ")");
  connect(CB_stopWhen, &QComboBox::currentIndexChanged, this, [this] { RunHandler([this] { CB_stopWhenChange(); }); });
  connect(Edit_stopAt, &QLineEdit::textChanged, this, [this] { RunHandler([this] { CB_stopWhenChange(); }); });
}

const std::vector<TForm1::TShortcut>& TForm1::Shortcuts() {
  static const std::vector<TShortcut> shortcuts = {
      {&TForm1::B_stop, "Ctrl+R"},      {&TForm1::B_oneStep, "Ctrl+1"}, {&TForm1::B_setup, "Ctrl+N"},
      {&TForm1::B_saveImage, "Ctrl+S"}, {&TForm1::B_saveRun, "Ctrl+Shift+S"}, {&TForm1::B_openRun, "Ctrl+O"},
  };
  return shortcuts;
}

void TForm1::CreateShortcuts() {
  for (const TShortcut& each : Shortcuts()) {
    QPushButton* button = this->*each.Button;
    const QKeySequence keys(QString::fromLatin1(each.Keys));
    // Anywhere in the program: the focus may be in a field or in the
    // magnified view.
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isEnabled()) button->click();
    });
    const QString tip = button->toolTip();
    button->setToolTip((tip.isEmpty() ? button->text() : tip) + " (" + keys.toString(QKeySequence::NativeText) + ")");
  }
}

void TForm1::CB_stopWhenChange() {
  static constexpr TStopKind kKinds[] = {TStopKind::Never, TStopKind::AtStep, TStopKind::Coverage,
                                         TStopKind::FullCoverage};
  const int choice = std::clamp(CB_stopWhen->currentIndex(), 0, static_cast<int>(std::size(kKinds)) - 1);
  const TStopKind kind = kKinds[choice];
  Edit_stopAt->setEnabled(kind == TStopKind::AtStep || kind == TStopKind::Coverage);
  std::string error;
  TStopRule rule;
  // While the number is being typed (or wrong), the run does not stop by
  // itself; the note line says why.
  if (!ParseStopRule(kind, Edit_stopAt->text().trimmed().toStdString(), rule, error)) {
    stopRule_ = TStopRule();
    note_ = "stop when: " + QString::fromStdString(error);
  } else {
    stopRule_ = rule;
    note_.clear();
  }
  ShowNote();
}

void TForm1::ShowNote() {
  QString text = note_;
  if (replay_ && !replayStopsAtEnd_) {
    text = "back at step " + QString::number(World.StepCount) + " of " + QString::number(replay_->Steps) +
           ": changing a setting here starts a new branch";
  } else if (replay_) {
    const QString name = replayName_.empty() ? QString("a run") : QString::fromStdString(replayName_);
    text = "replaying " + name + " (seed " + QString::number(replay_->Seed) + "): step " +
           QString::number(World.StepCount) + " of " + QString::number(replay_->Steps);
  }
  if (Lbl_note->text() != text) Lbl_note->setText(text);
}

void TForm1::ShowSettingsTable() {
  // The controls of the settings take their ranges, starting values and
  // tool tips from the settings table, as every front end does.
  const std::pair<QScrollBar*, TSettingId> bars[] = {{TrB_thresh, TSettingId::Angle},
                                                     {SB_wiggle, TSettingId::Wiggle}};
  for (const auto& [bar, id] : bars) {
    bar->setRange(SettingMin(id), SettingMax(id));
    bar->setValue(SettingDefault(id));
    bar->setToolTip(QString::fromUtf8(SettingOf(id).Help));
  }
  for (QLabel* label : {Lbl_B, Label1}) label->setToolTip(TrB_thresh->toolTip());
  for (QLabel* label : {Lbl_wiggle, Label3}) label->setToolTip(SB_wiggle->toolTip());
  Edit_anzAg->setText(QString::number(SettingDefault(TSettingId::Agents)));
  (SettingDefault(TSettingId::Selection) == kRouletteWheel ? rb_rulette : rb_hill)->setChecked(true);
}

void TForm1::RunHandler(const std::function<void()>& handler) {
  std::string message;
  try {
    handler();
    return;
  } catch (const std::bad_alloc&) {
    message = "out of memory (too many agents or cells for this machine)";
  } catch (const std::exception& error) {
    message = error.what();
  }
  // One box at a time: while one is open (its loop still runs the timer),
  // a further error is not shown on top of it.
  if (showingError_) return;
  showingError_ = true;
  try {
    ShowError(message);
  } catch (...) {
    showingError_ = false;
    throw;
  }
  showingError_ = false;
}

uint64_t TForm1::SetupSeed() const {
  const QString text = Edit_seed->text().trimmed();
  if (text.isEmpty()) return SeedFromClock();
  const auto seed = TryStrToUInt64(text.toStdString());
  if (!seed)
    throw SetupError("'" + text.toStdString() +
                     "' is not a valid seed (digits only, 0 to 18446744073709551615)");
  return *seed;
}

TSetupTexts TForm1::SetupTexts() const {
  TSetupTexts settings;
  settings.CellSizeText = Edit_size->text().toStdString();
  settings.AgentCountText = Edit_anzAg->text().toStdString();
  settings.PanelWidth = ZeichenPanel->width();
  settings.PanelHeight = ZeichenPanel->height();
  return settings;
}

TStepSettings TForm1::StepSettings() const {
  TStepSettings settings;
  settings.AngleThreshold = TrB_thresh->value();
  settings.WiggleThreshold = SB_wiggle->value();
  settings.SelectionMode = rb_rulette->isChecked() ? kRouletteWheel : kHillClimbing;
  return settings;
}

void TForm1::FormCreate() {
  SetupWorld(World, SetupTexts(), SetupSeed());
  ShowNewWorld();
  ZeichenPanel->setEnabled(true);
  ShowWorldNow();
  SetCaption(Lbl_B, Degrees(TrB_thresh->value()));
  SetCaption(Lbl_wiggle, Degrees(SB_wiggle->value()));
}

void TForm1::FormDestroy() {
  Timer1->stop();
  EndRecording();
  screenTimer_->stop();
  TearDownWorld(World);
  delete ZeichenPanel;
  ZeichenPanel = nullptr;
}

void TForm1::B_setupClick() {
  // Check the texts before the old world goes, so a bad text leaves the
  // running world as it is.
  const TSetupTexts settings = SetupTexts();
  CheckSetupTexts(settings);
  const uint64_t seed = SetupSeed();
  TearDownWorld(World);
  SetupWorld(World, settings, seed);
  replay_.reset();  // a new run of the user's own
  CB_stopWhenChange();  // the note of the old world goes
  ShowNewWorld();
  ZeichenPanel->setEnabled(true);
  // The label shows the new world's count, not the old one's.
  stepCountToShow_ = World.StepCount;
  ScheduleScreenUpdate();
}

void TForm1::ShowNewWorld() {
  SetCaption(Lbl_seed, SeedCaption(World.Seed));
  coverage_.Clear();
  Record = NewRunRecord(World, StepSettings());
  StartSnapshots();
}

void TForm1::StartSnapshots() {
  snapshots_.Clear();
  furthest_ = World.StepCount;
  KeepSnapshot();
}

void TForm1::KeepSnapshot() {
  // What a copy holds: the cells' arrays, the agents, and room for the
  // picture's two layers.
  const size_t bytes = World.Chemical.size() * sizeof(double) + World.Visited.size() +
                       World.State.size() * sizeof(int32_t) + World.Agents.size() * sizeof(TAgent) +
                       size_t{2} * static_cast<size_t>(World.PanelWidth) * static_cast<size_t>(World.PanelHeight) *
                           sizeof(TColor) +
                       coverage_.Capacity() * sizeof(double) + sizeof(TRunState);
  snapshots_.Offer(World.StepCount, bytes, [this] { return TRunState{World, coverage_}; });
}

void TForm1::B_gotoClick() {
  const QString text = Edit_goto->text().trimmed();
  const auto step = TryStrToUInt64(text.toStdString());
  if (!step || *step > static_cast<uint64_t>(INT64_MAX / 2))
    throw std::runtime_error("'" + text.toStdString() + "' is not a step number (0 or more)");
  GoToStep(static_cast<int64_t>(*step));
}

void TForm1::SB_gotoChange() {
  if (goingTo_ || SB_goto->value() == World.StepCount) return;
  GoToStep(SB_goto->value());
}

void TForm1::GoToStep(int64_t step) {
  if (!World.Exists || step < 0 || step == World.StepCount) return;
  goingTo_ = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{goingTo_};
  if (step < World.StepCount) {
    // The way on from the step gone back to: the file's record in a replay
    // of one, else this run's record up to the furthest step it reached.
    TRunRecord ahead = replay_ ? *replay_ : Record;
    if (!replay_) ahead.Steps = std::max(furthest_, World.StepCount);
    const bool fromFile = replay_.has_value() && replayStopsAtEnd_;
    if (const auto* copy = snapshots_.AtOrBefore(step)) {
      World = copy->second.first.World;
      coverage_ = copy->second.first.Coverage;
    } else {
      TSetupTexts settings = SetupTexts();
      settings.CellSizeText = std::to_string(ahead.CellSize);
      settings.AgentCountText = std::to_string(ahead.Agents);
      TearDownWorld(World);
      SetupWorld(World, settings, ahead.Seed);
      coverage_.Clear();
    }
    // The record as it stood at that step; the controls follow the way on.
    Record.Changes.erase(std::remove_if(Record.Changes.begin(), Record.Changes.end(),
                                        [&](const TSettingChange& change) { return change.Step > World.StepCount + 1; }),
                         Record.Changes.end());
    replay_ = ahead;
    replayStopsAtEnd_ = fromFile;
    FollowReplay();
  }
  StepWorld(step - World.StepCount);
  stepCountToShow_ = World.StepCount;
  ShowWorldNow();
}

void TForm1::NoteStepSettings() {
  // The user takes over a replay; the record goes on from here. Back over
  // this run, that is a new branch: the steps after this one are no longer
  // those of the record.
  if (replay_ && !applyingReplay_) {
    if (!replayStopsAtEnd_ && World.StepCount < replay_->Steps) {
      note_ = "new branch from step " + QString::number(World.StepCount) + ": the run's later steps (to " +
              QString::number(replay_->Steps) + ") are dropped";
      snapshots_.DropAfter(World.StepCount);
      furthest_ = World.StepCount;
    }
    replay_.reset();
    ShowNote();
  }
  // Without a world there is no run: the next setup starts its record with
  // the settings of that moment.
  if (!World.Exists) return;
  const TStepSettings settings = StepSettings();
  const int64_t step = World.StepCount + 1;
  RecordChange(Record, step, TRecordedSetting::Angle, settings.AngleThreshold);
  RecordChange(Record, step, TRecordedSetting::Wiggle, settings.WiggleThreshold);
  RecordChange(Record, step, TRecordedSetting::Selection, settings.SelectionMode);
}

void TForm1::RadioGroup1Click() { NoteStepSettings(); }

void TForm1::B_stopClick() {
  if (Timer1->isActive())
    Timer1->stop();
  else
    StartTimer();
  ShowRunState();
}

void TForm1::StartTimer() {
  // The first tick after a start steps at once, whatever the pace.
  paceCredit_ = kTicksPerSecond - 1;
  rate_.Restart(Now(), stepsRun_);
  Timer1->start();
}

void TForm1::ShowRunState() {
  SetCaption(Lbl_state, Timer1->isActive() ? "running" : "stopped");
  if (!Timer1->isActive()) Lbl_rate->clear();
  // A movie records until the run stops: the run it was started in, or the
  // next one when it was started while stopped.
  if (Timer1->isActive())
    movieSawRun_ = Recording();
  else if (Recording() && movieSawRun_)
    EndRecording();
}

bool TForm1::StepWorld(int64_t steps) {
  if (!World.Exists || steps <= 0) return false;
  bool stopped = false;
  const int64_t cells = static_cast<int64_t>(World.CellCount());
  // In runs that end where the coverage history takes a sample, so the
  // history is the one that recording after every step would give; in a
  // replay also where a recorded change takes effect, and at the record's
  // step count, where the replay ends.
  const TStopRule noStop;
  const TStopRule& stopRule = goingTo_ ? noStop : stopRule_;
  while (steps > 0) {
    if (replay_ && FollowReplay()) break;
    const TStepSettings settings = StepSettings();
    int64_t run = std::min({steps, coverage_.StepsToNextSample(), StepsBeforeStopCheck(stopRule, World),
                            snapshots_.StepsToNext(World.StepCount)});
    if (replay_) {
      const int64_t next = World.StepCount + 1;
      run = std::min({run, NextChangeAfter(*replay_, next) - next, replay_->Steps - World.StepCount});
    }
    const int64_t stepBefore = World.StepCount;
    const int64_t visitedBefore = World.VisitedCells;
    SimulationStep(World, settings, run);
    stepsRun_ += run;
    coverage_.RecordSteps(run, Coverage(World.VisitedCells, cells));
    steps -= run;
    KeepSnapshot();
    furthest_ = std::max(furthest_, World.StepCount);
    if (StopRuleMet(stopRule, World, stepBefore, visitedBefore)) {
      // Exactly at the step the condition first holds; the steps still owed
      // are dropped.
      Timer1->stop();
      ShowRunState();
      note_ = StopReason(stopRule_, World.StepCount);
      stopped = true;
      break;
    }
  }
  // The controls show the settings of the next step.
  if (replay_) FollowReplay();
  stepCountToShow_ = World.StepCount;
  return stopped;
}

bool TForm1::FollowReplay() {
  const TStepSettings settings = SettingsAtStep(*replay_, World.StepCount + 1);
  applyingReplay_ = true;
  TrB_thresh->setValue(settings.AngleThreshold);
  SB_wiggle->setValue(settings.WiggleThreshold);
  (settings.SelectionMode == kRouletteWheel ? rb_rulette : rb_hill)->setChecked(true);
  applyingReplay_ = false;
  if (World.StepCount < replay_->Steps) return false;
  // Back at the furthest step of this run: it simply goes on.
  if (!replayStopsAtEnd_) {
    replay_.reset();
    return false;
  }
  // The moment the run was saved: the replay hands over to the user.
  note_ = "replayed " + (replayName_.empty() ? QString("a run") : QString::fromStdString(replayName_)) + " (seed " +
          QString::number(replay_->Seed) + ") to its last step, " + QString::number(replay_->Steps);
  replay_.reset();
  Timer1->stop();
  ShowRunState();
  return true;
}

void TForm1::OpenRun(const std::string& path) {
  TRunRecord record;
  std::string error;
  if (!ReadRunRecordFile(path, record, error)) throw std::runtime_error("The run could not be opened: " + error);
  StartReplay(record, QFileInfo(QString::fromStdString(path)).fileName().toStdString());
  runFolder_ = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

void TForm1::StartReplay(const TRunRecord& record, const std::string& name) {
  TSetupTexts settings = SetupTexts();
  settings.CellSizeText = std::to_string(record.CellSize);
  settings.AgentCountText = std::to_string(record.Agents);
  CheckSetupTexts(settings);
  // The controls as the record starts, then its world.
  replay_.reset();
  applyingReplay_ = true;
  Edit_size->setText(QString::fromStdString(settings.CellSizeText));
  Edit_anzAg->setText(QString::fromStdString(settings.AgentCountText));
  TrB_thresh->setValue(record.Start.AngleThreshold);
  SB_wiggle->setValue(record.Start.WiggleThreshold);
  (record.Start.SelectionMode == kRouletteWheel ? rb_rulette : rb_hill)->setChecked(true);
  applyingReplay_ = false;
  TearDownWorld(World);
  SetupWorld(World, settings, record.Seed);
  ShowNewWorld();
  ZeichenPanel->setEnabled(true);
  // The seed shows in the field too, so "new Setup" makes the same world.
  Edit_seed->setText(QString::number(record.Seed));
  replay_ = record;
  replayStopsAtEnd_ = true;
  replayName_ = name;
  note_.clear();
  FollowReplay();  // a record saved right after its setup ends here
  ShowNote();
  stepCountToShow_ = World.StepCount;
  ScheduleScreenUpdate();
}

void TForm1::B_oneStepClick() {
  if (!World.Exists) return;
  StepWorld(1);
  ScheduleScreenUpdate();
}

void TForm1::Timer1Timer() {
  if (!World.Exists) return;
  if (Pace() == kPaceMax) {
    RunFrame();
    return;
  }
  // The pace in steps per second, over ticks of a millisecond: below 1000
  // most ticks step nothing, above it each tick runs several steps.
  paceCredit_ += Pace();
  const int64_t steps = paceCredit_ / kTicksPerSecond;
  paceCredit_ %= kTicksPerSecond;
  if (steps == 0) return;
  StepWorld(steps);
  // Many steps of a large grid can outlast a screen interval: then the
  // screen is due and follows at once, not after the next long tick.
  if (Now() - shownAtNs_ >= kScreenIntervalNs)
    ShowWorldNow();
  else
    ScheduleScreenUpdate();
}

void TForm1::RunFrame() {
  // Steps until the screen is due, in runs sized to half the time left at
  // the rate measured so far, so the clock is read only a few times a
  // frame; at least one step per tick.
  const int64_t start = Now();
  const int64_t due = shownAtNs_ + kScreenIntervalNs;
  int64_t run = 1;
  int64_t done = 0;
  const bool replaying = replay_.has_value();
  for (;;) {
    const bool stopped = StepWorld(run);
    done += run;
    if (replaying && !replay_) break;  // the replay reached its end and stopped there
    if (stopped) break;                // a stop condition held
    const int64_t now = Now();
    if (now >= due) break;
    const int64_t perStep = std::max<int64_t>(1, (now - start) / done);
    run = std::max<int64_t>(1, (due - now) / perStep / 2);
  }
  ShowWorldNow();
}

// The system wakes the program late now and then, and a QTimer drops the
// ticks it is more than an interval late for: a 1 ms timer gives only some
// 850 to 900 timeouts a second under Xvfb here. So a timeout also delivers
// the ticks of the milliseconds it comes late for, as a precise 1 ms timer
// would have, up to kMaxLateTicks of them; after a longer pause (the timer
// stopped, a message box open) the count starts afresh. At the fastest pace
// a tick fills the time up to the next screen anyway.
void TForm1::Timer1Tick() {
  const int64_t now = Now() / 1000000;
  if (!tickClockStarted_ || now - nextTickMs_ > kMaxLateTicks) nextTickMs_ = now;
  tickClockStarted_ = true;
  do {
    RunHandler([this] { Timer1Timer(); });
    ++nextTickMs_;
  } while (nextTickMs_ <= now && Pace() != kPaceMax && Timer1->isActive() && !showingError_);
}

void TForm1::TrB_threshChange() {
  SetCaption(Lbl_B, Degrees(TrB_thresh->value()));
  NoteStepSettings();
}

void TForm1::SB_wiggleChange() {
  SetCaption(Lbl_wiggle, Degrees(SB_wiggle->value()));
  NoteStepSettings();
}

void TForm1::Edit_sizeChange() {
  // Setting the text raises this handler again; that run finds the value in
  // range and changes nothing.
  const std::string text = Edit_size->text().toStdString();
  const std::string shown = CellSizeFieldText(text);
  if (shown != text) Edit_size->setText(QString::fromStdString(shown));
}

int32_t TForm1::Pace() const {
  const int position = SB_pace->value();
  return position >= 0 && position < static_cast<int>(std::size(kPaces)) ? kPaces[position] : kPaceMax;
}

void TForm1::SetPace(int32_t pace) {
  const auto* found = std::find(std::begin(kPaces), std::end(kPaces), pace);
  SB_pace->setValue(static_cast<int>(found - std::begin(kPaces)));  // past the end: kPaceMax
}

void TForm1::SB_paceChange() {
  SetCaption(Lbl_pace, PaceCaption(Pace()));
  paceCredit_ = kTicksPerSecond - 1;
  rate_.Restart(Now(), stepsRun_);
  Lbl_rate->clear();
  if (Timer1) Timer1->setInterval(TimerInterval());
}

// 1 ms, the specified tick; as fast as it goes, a tick fills a screen's
// time with steps and the next one follows as soon as the events between
// are handled.
int TForm1::TimerInterval() const { return Pace() == kPaceMax ? 0 : 1; }

void TForm1::B_saveImageClick() {
  if (!World.Exists) return;
  // The picture of this moment: the timer may step on while the dialog is open.
  const std::vector<TColor> picture = ComposedPicture(World);
  const int width = World.PanelWidth;
  const int height = World.PanelHeight;
  const std::string path = AskImagePath(ImageFileName(World.Seed, World.StepCount));
  if (path.empty()) return;
  std::string error;
  if (!WritePng(path, width, height, picture, error))
    throw std::runtime_error("The image could not be saved: " + error);
  imageFolder_ = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

void TForm1::B_viewClick() {
  if (!viewPlaced_) {
    // The first time: beside the form, the whole picture at the largest
    // whole scale that fits most of the screen. Later the view keeps the
    // size and place the user gave it.
    const QScreen* screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The view's frame is not known before it shows: the form's is a fair guess.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    MagnifiedView->setGeometry(
        MagnifiedViewPlace(outer, available, QSize(World.PanelWidth, World.PanelHeight), ratio, frame));
    viewPlaced_ = true;
  }
  MagnifiedView->show();
  MagnifiedView->raise();
  MagnifiedView->activateWindow();
  // The world of this moment, on the panel and in the view alike.
  ShowWorldNow();
}

void TForm1::B_saveRunClick() {
  if (!World.Exists) return;
  // The run up to this moment: the timer may step on while the dialog is open.
  TRunRecord record = Record;
  record.Steps = World.StepCount;
  const std::string path = AskRunPath(RunRecordFileName(record.Seed, record.Steps));
  if (path.empty()) return;
  std::string error;
  if (!WriteRunRecordFile(path, record, error)) throw std::runtime_error("The run could not be saved: " + error);
  runFolder_ = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

void TForm1::B_recordMovieClick() {
  if (Recording()) {
    EndRecording();
    return;
  }
  // Not checked until the movie has begun.
  B_recordMovie->setChecked(false);
  if (!World.Exists) return;
  const std::string path = AskMoviePath(MovieFileName(World.Seed, World.StepCount));
  if (path.empty()) return;
  TFrameTargets targets;
  targets.Width = World.PanelWidth;
  targets.Height = World.PanelHeight;
  targets.MoviePath = path;
  targets.MovieRate = kMovieRate;
  auto movie = std::make_unique<TFrameOutput>();
  std::string error;
  if (!movie->Start(targets, error)) throw std::runtime_error("The movie could not be recorded: " + error);
  movie_ = std::move(movie);
  recordedFrames_ = 0;
  recordedStep_ = -1;
  movieSawRun_ = Timer1->isActive();
  movieFolder_ = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
  B_recordMovie->setChecked(true);
  // Its first frame: the picture of this moment.
  ShowWorldNow();
}

void TForm1::RecordFrame(const std::vector<TColor>& picture) {
  if (!movie_ || (recordedFrames_ > 0 && World.StepCount == recordedStep_)) return;
  if (!movie_->Add(recordedFrames_, picture)) {
    EndRecording();
    return;
  }
  ++recordedFrames_;
  recordedStep_ = World.StepCount;
}

void TForm1::EndRecording() {
  if (!movie_) return;
  // The last moment, shown or not yet.
  if (World.Exists && World.StepCount != recordedStep_) RecordFrame(ComposedPicture(World));
  if (!movie_) return;  // that frame failed, and said so
  const std::unique_ptr<TFrameOutput> movie = std::move(movie_);
  if (B_recordMovie) B_recordMovie->setChecked(false);
  if (!movie->Finish()) ShowError("The movie could not be recorded: " + movie->Error());
}

void TForm1::B_openRunClick() {
  const std::string path = AskOpenRunPath();
  if (!path.empty()) OpenRun(path);
}

std::string TForm1::AskRunPathInDialog(const std::string& suggestedName) {
  QFileDialog dialog(this, "save run");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"run records (*.run)", "all files (*)"});
  dialog.setDefaultSuffix("run");
  if (!runFolder_.empty()) dialog.setDirectory(QString::fromStdString(runFolder_));
  dialog.selectFile(QString::fromStdString(suggestedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().front().toStdString();
}

std::string TForm1::AskOpenRunPathInDialog() {
  QFileDialog dialog(this, "open run");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({"run records (*.run)", "all files (*)"});
  if (!runFolder_.empty()) dialog.setDirectory(QString::fromStdString(runFolder_));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().front().toStdString();
}

std::string TForm1::AskMoviePathInDialog(const std::string& suggestedName) {
  QFileDialog dialog(this, "record movie");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"movies (*.mp4 *.mkv *.webm)"});
  dialog.setDefaultSuffix("mp4");
  if (!movieFolder_.empty()) dialog.setDirectory(QString::fromStdString(movieFolder_));
  dialog.selectFile(QString::fromStdString(suggestedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().front().toStdString();
}

std::string TForm1::AskImagePathInDialog(const std::string& suggestedName) {
  QFileDialog dialog(this, "save image");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter("PNG images (*.png)");
  dialog.setDefaultSuffix("png");
  if (!imageFolder_.empty()) dialog.setDirectory(QString::fromStdString(imageFolder_));
  dialog.selectFile(QString::fromStdString(suggestedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().front().toStdString();
}

void TForm1::ScheduleScreenUpdate() {
  if (screenTimer_->isActive()) return;  // the pending update will show this too
  const int64_t wait = kScreenIntervalNs - (Now() - shownAtNs_);
  screenTimer_->start(static_cast<int>(std::clamp<int64_t>((wait + 999999) / 1000000, 0, kScreenIntervalMs)));
}

void TForm1::ShowWorldNow() {
  screenTimer_->stop();
  shownAtNs_ = Now();
  if (stepCountToShow_) {
    SetCaption(lbl_Steps, QString::number(*stepCountToShow_));
    stepCountToShow_.reset();
  }
  if (!World.Exists) {
    ZeichenPanel->ClearPicture();
  } else {
    Paint(World, Picture);
    const std::vector<TColor> pixels = Picture.Pixels();
    ZeichenPanel->ShowPicture(PictureImage(pixels, Picture.Width(), Picture.Height()));
    RecordFrame(pixels);
  }
  SetCaption(Lbl_visited, VisitedText(World.VisitedCells, static_cast<int64_t>(World.CellCount())));
  PB_coverage->ShowHistory(coverage_);
  rate_.Note(shownAtNs_, stepsRun_);
  // The bar over the steps done, at the step shown; moving it here is no
  // request to go anywhere.
  {
    const bool wasGoing = goingTo_;
    goingTo_ = true;
    SB_goto->setRange(0, static_cast<int>(std::min<int64_t>(furthest_, INT32_MAX)));
    SB_goto->setValue(static_cast<int>(std::min<int64_t>(World.StepCount, INT32_MAX)));
    goingTo_ = wasGoing;
  }
  if (Timer1->isActive()) {
    const std::optional<int64_t> rate = RateToShow(rate_.Rate(), Pace());
    const QString text = !rate ? QString() : (Pace() == kPaceMax ? "" : "only ") + StepsPerSecond(*rate);
    if (Lbl_rate->text() != text) SetCaption(Lbl_rate, text);
  }
  ShowNote();
  // The magnified view shows what the panel shows, with the bounds of its
  // greys and where the agents' discs are.
  if (MagnifiedView->isVisible()) {
    TViewLegend legend;
    legend.ShadeMin = World.ShadeMin;
    legend.ShadeMax = World.ShadeMax;
    for (const TAgentMark& mark : World.PaintedAgents) {
      legend.AgentCentres.emplace_back(mark.CenterX, mark.CenterY);
      legend.AgentRadius = mark.Radius;
    }
    MagnifiedView->ShowPicture(ZeichenPanel->Picture(), legend);
  }
}

int64_t TForm1::ShownStepCount() const {
  bool ok = false;
  const qlonglong count = lbl_Steps->text().toLongLong(&ok);
  return ok ? count : 0;
}
