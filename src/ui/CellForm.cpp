#include "ui/CellForm.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <stdexcept>
#include <utility>

#include "headless/movie_writer.h"
#include "run/cell_probe.h"
#include "platform/int_parse.h"
#include "platform/png_writer.h"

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

// The key presses of the widget it watches (its parent) go first to
// `take`, which says whether it took the key.
class TKeyPressFilter : public QObject {
 public:
  TKeyPressFilter(QWidget* widget, std::function<bool(const QKeyEvent&)> take)
      : QObject(widget), widget_(widget), take_(std::move(take)) {
    widget->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    return watched == widget_ && event->type() == QEvent::KeyPress && take_(*static_cast<const QKeyEvent*>(event));
  }

 private:
  QWidget* widget_;
  std::function<bool(const QKeyEvent&)> take_;
};

// Qt's horizontal scroll bars take the Left key as a step up and Right as a
// step down, while their page keys and the wheel go the usual way; this
// turns Left and Right the right way round.
bool StepTheBarTheArrowsWay(QScrollBar* bar, const QKeyEvent& key) {
  if (key.key() != Qt::Key_Left && key.key() != Qt::Key_Right) return false;
  bar->triggerAction(key.key() == Qt::Key_Right ? QAbstractSlider::SliderSingleStepAdd
                                                : QAbstractSlider::SliderSingleStepSub);
  return true;
}

// Return and Enter click the focused button, as Space does; Qt's buttons
// outside dialogs take only Space.
bool ClickTheButtonOnReturn(QPushButton* button, const QKeyEvent& key) {
  if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) || (key.modifiers() & ~Qt::KeypadModifier))
    return false;
  if (button->isEnabled()) button->click();
  return true;
}

QString Degrees(int position) { return QString::number(position) + " Grad"; }

QString SeedCaption(uint64_t seed) { return "seed " + QString::number(seed); }

QString StepsPerSecond(int64_t steps) { return QString::fromStdString(StepsPerSecondText(steps)); }

QString PaceCaptionText(int32_t pace) { return QString::fromStdString(PaceCaption(pace)); }

// Picture pixels in an image of their own, so the panel and the magnified
// view can share it.
QImage PictureImage(const std::vector<TColor>& pixels, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    std::memcpy(image.scanLine(y), pixels.data() + static_cast<size_t>(y) * width,
                static_cast<size_t>(width) * sizeof(TColor));
  return image;
}

}  // namespace

QString VisitedText(int64_t visitedCells, int64_t allCells) {
  const double percent = allCells > 0 ? 100.0 * static_cast<double>(visitedCells) / allCells : 0.0;
  return QString::asprintf("visited %.1f %%", percent);
}

// The "record movie" dialog's filter: "movies (*.mp4 *.mkv *.webm)".
QString MovieNameFilter() {
  QStringList patterns;
  for (const TMovieKind& kind : MovieKinds()) patterns << QStringLiteral("*") + kind.Extension;
  return QStringLiteral("movies (") + patterns.join(' ') + ')';
}

void ShowErrorBox(QWidget* parent, const std::string& message) {
  QMessageBox box(QMessageBox::Critical, "path system", QString::fromStdString(message),
                  QMessageBox::Ok, parent);
  box.exec();
}

TForm1::TForm1(const TFormOptions& options, QWidget* parent) : QWidget(parent), options_(options) {
  ShowError = options.ShowError ? options.ShowError
                                : [this](const std::string& message) { ShowErrorBox(this, message); };
  AskImagePath = options.AskImagePath ? options.AskImagePath : [this](const std::string& suggestedName) {
    return AskPathInDialog("save image", {"PNG images (*.png)"}, "png", imageFolder_, suggestedName);
  };
  AskRunPath = options.AskRunPath ? options.AskRunPath : [this](const std::string& suggestedName) {
    return AskPathInDialog("save run", {"run records (*.run)", "all files (*)"}, "run", runFolder_, suggestedName);
  };
  AskOpenRunPath = options.AskOpenRunPath ? options.AskOpenRunPath : [this] {
    return AskPathInDialog("open run", {"run records (*.run)", "all files (*)"}, nullptr, runFolder_, "");
  };
  AskMoviePath = options.AskMoviePath ? options.AskMoviePath : [this](const std::string& suggestedName) {
    return AskPathInDialog("record movie", {MovieNameFilter()}, MovieKinds().front().Extension + 1, movieFolder_,
                           suggestedName);
  };
  if (options.Clock) {
    clock_ = options.Clock;
  } else {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    clock_ = [clock] { return static_cast<int64_t>(clock->nsecsElapsed()); };
  }

  CreateControls();
  Connect();

  screenTimer_ = new QTimer(this);
  screenTimer_->setSingleShot(true);
  screenTimer_->setTimerType(Qt::PreciseTimer);
  connect(screenTimer_, &QTimer::timeout, this, [this] { ShowWorldNow(); });
  goToTimer_ = new QTimer(this);
  goToTimer_->setSingleShot(true);
  connect(goToTimer_, &QTimer::timeout, this, [this] { RunHandler([this] { GoOnToStep(); }); });
  pacer_.ScreenShown(Now());

  RunHandler([this] { FormCreate(); });
  if (!options_.Paused) StartTimer();
  // After the timer's start: a record saved right after its setup stops it.
  if (!options_.ReplayPath.empty()) RunHandler([this] { OpenRun(options_.ReplayPath); });
  ShowRunState();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::CreateControls() {
  // The form description: places, sizes, captions, names and tab order.
  setupUi(this);
  FindSettingBars();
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
  std::vector<QLabel*> labels = {Lbl_TextAnzahl, Label2, lbl_Steps, Lbl_seed, Lbl_TextSeed,
                                 Lbl_pace,       Lbl_visited, Lbl_state, Lbl_stopWhen, Lbl_goto};
  std::vector<QScrollBar*> bars = {SB_pace, SB_goto};
  for (const TSettingBar& setting : settingBars_) {
    labels.push_back(setting.Value);
    labels.insert(labels.end(), setting.Titles.begin(), setting.Titles.end());
    bars.push_back(setting.Bar);
  }
  for (QLabel* label : labels) SetCaption(label, label->text());

  for (QScrollBar* bar : bars)
    new TKeyPressFilter(bar, [bar](const QKeyEvent& key) { return StepTheBarTheArrowsWay(bar, key); });
  // The bar goes to a step when it is let go, not at every step of a drag.
  SB_goto->setTracking(false);
  SB_goto->setRange(0, 0);
  for (QPushButton* button : {B_setup, B_stop, B_oneStep, B_saveImage, B_view, B_openRun, B_saveRun, B_goto,
                              B_recordMovie})
    new TKeyPressFilter(button, [button](const QKeyEvent& key) { return ClickTheButtonOnReturn(button, key); });
  // The kinds of movie from the movie writer's table.
  B_recordMovie->setToolTip(B_recordMovie->toolTip() + ' ' + QString::fromStdString(MovieExtensionsText()) + '.');

  Edit_size->setText(QString::fromStdString(
      options_.CellSizeText.value_or(std::to_string(options_.Settings[TSettingId::CellSize]))));
  if (options_.Settings.Seed) Edit_seed->setText(QString::number(*options_.Settings.Seed));
  SB_pace->setRange(0, static_cast<int>(std::size(kPaces)));
  SetPace(options_.Pace);
  pacer_.SetPace(PaceAtPosition(SB_pace->value()));
  SetCaption(Lbl_pace, PaceCaptionText(Pace()));
  SetCaption(Lbl_visited, VisitedText(0, 0));

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(pacer_.TimerIntervalMs());

  Edit_stopAt->setEnabled(false);

  MagnifiedView = new TMagnifiedView(this);
  MagnifiedView->Probe = [this](QPoint pixel) {
    const std::optional<TCellProbe> probe = ProbeCell(World, pixel.x(), pixel.y());
    return probe ? ProbeText(*probe) : std::string();
  };
  CreateShortcuts();
}

void TForm1::Connect() {
  // Each control's event to its handler, which RunHandler guards.
  const auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
  };
  on(B_setup, &QPushButton::clicked, &TForm1::B_setupClick);
  on(B_stop, &QPushButton::clicked, &TForm1::B_stopClick);
  on(B_oneStep, &QPushButton::clicked, &TForm1::B_oneStepClick);
  for (const TSettingBar& setting : settingBars_) {
    QScrollBar* bar = setting.Bar;
    connect(bar, &QScrollBar::valueChanged, this, [this, bar] { RunHandler([this, bar] { SettingBarChange(bar); }); });
  }
  on(Edit_size, &QLineEdit::textChanged, &TForm1::Edit_sizeChange);
  on(SB_pace, &QScrollBar::valueChanged, &TForm1::SB_paceChange);
  on(B_saveImage, &QPushButton::clicked, &TForm1::B_saveImageClick);
  on(B_view, &QPushButton::clicked, &TForm1::B_viewClick);
  on(B_saveRun, &QPushButton::clicked, &TForm1::B_saveRunClick);
  on(B_openRun, &QPushButton::clicked, &TForm1::B_openRunClick);
  on(B_recordMovie, &QPushButton::clicked, &TForm1::B_recordMovieClick);
  // The two radio buttons exclude each other: one of them toggling is a change.
  on(rb_rulette, &QRadioButton::toggled, &TForm1::RadioGroup1Click);
  on(B_goto, &QPushButton::clicked, &TForm1::B_gotoClick);
  on(Edit_goto, &QLineEdit::returnPressed, &TForm1::B_gotoClick);
  on(SB_goto, &QScrollBar::valueChanged, &TForm1::SB_gotoChange);
  on(CB_stopWhen, &QComboBox::currentIndexChanged, &TForm1::CB_stopWhenChange);
  on(Edit_stopAt, &QLineEdit::textChanged, &TForm1::CB_stopWhenChange);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Tick(); });
  ZeichenPanel->DoubleClicked = [this] { RunHandler([this] { B_viewClick(); }); };
  // While the bar is dragged, the field shows the step it would go to.
  connect(SB_goto, &QScrollBar::sliderMoved, this, [this](int step) { Edit_goto->setText(QString::number(step)); });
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
  const QKeySequence goToKeys(QString::fromLatin1(kGoToKeys));
  auto* goTo = new QShortcut(goToKeys, this);
  goTo->setContext(Qt::ApplicationShortcut);
  connect(goTo, &QShortcut::activated, this, [this] {
    activateWindow();
    Edit_goto->setFocus();
    Edit_goto->selectAll();
  });
  for (QWidget* control : {static_cast<QWidget*>(Edit_goto), static_cast<QWidget*>(Lbl_goto)})
    control->setToolTip(control->toolTip() + " (" + goToKeys.toString(QKeySequence::NativeText) + ")");
  cancelGoTo_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  cancelGoTo_->setContext(Qt::ApplicationShortcut);
  cancelGoTo_->setEnabled(false);
  connect(cancelGoTo_, &QShortcut::activated, this, [this] { CancelGoingTo(); });
}

void TForm1::CB_stopWhenChange() {
  static constexpr TStopKind kKinds[] = {TStopKind::Never, TStopKind::AtStep, TStopKind::Coverage,
                                         TStopKind::FullCoverage};
  const int choice = std::clamp(CB_stopWhen->currentIndex(), 0, static_cast<int>(std::size(kKinds)) - 1);
  const TStopKind kind = kKinds[choice];
  Edit_stopAt->setEnabled(kind == TStopKind::AtStep || kind == TStopKind::Coverage);
  Session.ChooseStopRule(kind, Edit_stopAt->text().trimmed().toStdString());
  ShowNote();
}

void TForm1::ShowNote() {
  const QString text =
      Session.GoingTo()
          ? "going to step " + QString::number(*Session.GoingTo()) + ": step " + QString::number(World.StepCount) +
                " (Escape or start / stop stops it)"
          : QString::fromStdString(Session.NoteLine());
  if (Lbl_note->text() == text) return;
  Lbl_note->setText(text);
  // The whole line where its place cuts it off.
  Lbl_note->setToolTip(text);
}

void TForm1::FindSettingBars() {
  // A name the settings table does not have is a fault of the form
  // description: the form would show a control that does nothing.
  auto settingOf = [](const QObject* control, const char* property) -> const TSetting* {
    const QString name = control->property(property).toString();
    if (name.isEmpty()) return nullptr;
    const TSetting* setting = SettingNamed(name.toStdString());
    if (!setting || setting->Reach != TSettingReach::Step)
      throw std::logic_error("the form's " + control->objectName().toStdString() + " names no step setting");
    return setting;
  };
  for (QScrollBar* bar : findChildren<QScrollBar*>())
    if (const TSetting* setting = settingOf(bar, "setting")) settingBars_.push_back({setting->Id, bar, nullptr, {}});
  for (QLabel* label : findChildren<QLabel*>())
    for (TSettingBar& setting : settingBars_) {
      const TSetting* value = settingOf(label, "settingValue");
      const TSetting* title = settingOf(label, "settingTitle");
      if (value && value->Id == setting.Id) setting.Value = label;
      if (title && title->Id == setting.Id) setting.Titles.push_back(label);
    }
  for (const TSettingBar& setting : settingBars_)
    if (!setting.Value)
      throw std::logic_error(std::string("the form has no caption for ") + SettingOf(setting.Id).Name);
}

void TForm1::ShowSettingValue(const TSettingBar& setting) {
  const int value = setting.Bar->value();
  const char* unit = SettingOf(setting.Id).Unit;
  SetCaption(setting.Value, unit && std::string(unit) == "degrees" ? Degrees(value) : QString::number(value));
}

void TForm1::ShowSettingsTable() {
  // The controls of the settings take their ranges, starting values and
  // tool tips from the settings table, as every front end does.
  for (const TSettingBar& setting : settingBars_) {
    const TSettingId id = setting.Id;
    setting.Bar->setRange(SettingMin(id), SettingMax(id));
    setting.Bar->setValue(SettingDefault(id));
    setting.Bar->setToolTip(QString::fromUtf8(SettingOf(id).Help));
    setting.Value->setToolTip(setting.Bar->toolTip());
    for (QLabel* label : setting.Titles) label->setToolTip(setting.Bar->toolTip());
  }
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
  TSettingValues values;
  for (const TSettingBar& setting : settingBars_) values[setting.Id] = setting.Bar->value();
  values[TSettingId::Selection] = rb_rulette->isChecked() ? kRouletteWheel : kHillClimbing;
  return StepSettingsOf(values);
}

void TForm1::FormCreate() {
  Session.Settings = StepSettings();
  Session.Setup(SetupTexts(), SetupSeed());
  ShowNewWorld();
  ZeichenPanel->setEnabled(true);
  ShowWorldNow();
  for (const TSettingBar& setting : settingBars_) ShowSettingValue(setting);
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
  Session.Settings = StepSettings();
  Session.Setup(settings, seed);  // a new run of the user's own
  CB_stopWhenChange();  // the note of the old world goes
  ShowNewWorld();
  ZeichenPanel->setEnabled(true);
  // The label shows the new world's count, not the old one's.
  stepCountToShow_ = World.StepCount;
  ScheduleScreenUpdate();
}

void TForm1::ShowNewWorld() { SetCaption(Lbl_seed, SeedCaption(World.Seed)); }

void TForm1::ShowStepSettings() {
  applyingReplay_ = true;
  for (const TSettingBar& setting : settingBars_)
    setting.Bar->setValue(StepSettingValue(Session.Settings, setting.Id));
  (Session.Settings.SelectionMode == kRouletteWheel ? rb_rulette : rb_hill)->setChecked(true);
  applyingReplay_ = false;
}

void TForm1::NoteStepSettings() {
  if (applyingReplay_) return;
  Session.ChangeSettings(StepSettings());
  ShowNote();
}

void TForm1::RadioGroup1Click() { NoteStepSettings(); }

void TForm1::B_gotoClick() {
  const QString text = Edit_goto->text().trimmed();
  const auto step = TryStrToUInt64(text.toStdString());
  if (!step || *step > static_cast<uint64_t>(INT64_MAX / 2))
    throw std::runtime_error("'" + text.toStdString() + "' is not a step number (0 or more)");
  GoToStep(static_cast<int64_t>(*step));
}

void TForm1::SB_gotoChange() {
  if (movingGoToBar_ || SB_goto->value() == World.StepCount) return;
  GoToStep(SB_goto->value());
}

void TForm1::GoToStep(int64_t step) {
  if (!World.Exists || step < 0 || step == World.StepCount) return;
  Session.BeginGoTo(step);
  GoOnToStep();
}

void TForm1::GoOnToStep() {
  // Steps for a slice of time, in runs sized to half the time left at the
  // rate measured so far, as at the fastest pace; then the screen.
  const int64_t start = Now();
  int64_t run = 1;
  int64_t done = 0;
  TRunSession::TStop stop = TRunSession::TStop::None;
  while (Session.GoingTo()) {
    stop = Session.GoOn(run);
    done += run;
    const int64_t now = Now();
    if (now - start >= kGoToSliceNs) break;
    run = std::max<int64_t>(1, (start + kGoToSliceNs - now) / std::max<int64_t>(1, (now - start) / done) / 2);
  }
  ShowSteps(stop);
  cancelGoTo_->setEnabled(GoingToStep());
  if (GoingToStep()) goToTimer_->start(0);
  ShowWorldNow();
}

void TForm1::CancelGoingTo() {
  goToTimer_->stop();
  cancelGoTo_->setEnabled(false);
  Session.CancelGoTo();
  ShowNote();
}

bool TForm1::ShowSteps(TRunSession::TStop stop) {
  // The controls show the settings of the next step: in a replay the
  // record's (otherwise they are already the user's).
  ShowStepSettings();
  if (stop != TRunSession::TStop::None) {
    Timer1->stop();
    ShowRunState();
  }
  stepCountToShow_ = World.StepCount;
  return stop != TRunSession::TStop::None;
}

bool TForm1::StepWorld(int64_t steps) {
  if (!World.Exists || steps <= 0) return false;
  return ShowSteps(Session.Step(steps));
}

void TForm1::B_stopClick() {
  if (GoingToStep()) {
    CancelGoingTo();
    return;
  }
  if (Timer1->isActive())
    Timer1->stop();
  else
    StartTimer();
  ShowRunState();
}

void TForm1::StartTimer() {
  // The first tick after a start steps at once, whatever the pace.
  pacer_.Start();
  rate_.Restart(Now(), Session.StepsRun());
  Timer1->start();
}

void TForm1::ShowRunState() {
  SetCaption(Lbl_state, Timer1->isActive() ? "running" : "stopped");
  if (!Timer1->isActive()) Lbl_rate->clear();
  if (movie_.RunChanged(Timer1->isActive())) EndRecording();
}

void TForm1::OpenRun(const std::string& path) {
  TRunRecord record;
  std::string error;
  if (!ReadRunRecordFile(path, record, error)) throw std::runtime_error("The run could not be opened: " + error);
  StartReplay(record, QFileInfo(QString::fromStdString(path)).fileName().toStdString());
  runFolder_ = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

void TForm1::StartReplay(const TRunRecord& record, const std::string& name) {
  const TRunSession::TStop stop = Session.StartReplay(record, SetupTexts(), name);
  // The controls as the record starts; the seed shows in its field too, so
  // "new Setup" makes the same world.
  applyingReplay_ = true;
  Edit_size->setText(QString::number(record.Settings[TSettingId::CellSize]));
  Edit_anzAg->setText(QString::number(record.Settings[TSettingId::Agents]));
  applyingReplay_ = false;
  Edit_seed->setText(QString::number(record.Seed()));
  ShowNewWorld();
  ZeichenPanel->setEnabled(true);
  ShowSteps(stop);
  ShowNote();
  ScheduleScreenUpdate();
}

void TForm1::B_oneStepClick() {
  if (!World.Exists || GoingToStep()) return;
  StepWorld(1);
  ScheduleScreenUpdate();
}

void TForm1::Timer1Timer() {
  if (!World.Exists || GoingToStep()) return;
  if (Pace() == kPaceMax) {
    RunFrame();
    return;
  }
  const int64_t steps = pacer_.StepsOfTick();
  if (steps == 0) return;
  StepWorld(steps);
  // Many steps of a large grid can outlast a screen interval: then the
  // screen is due and follows at once, not after the next long tick.
  if (pacer_.ScreenDue(Now()))
    ShowWorldNow();
  else
    ScheduleScreenUpdate();
}

void TForm1::RunFrame() {
  const int64_t start = Now();
  int64_t run = 1;
  int64_t done = 0;
  const bool replaying = Session.Replaying();
  for (;;) {
    const bool stopped = StepWorld(run);
    done += run;
    if (stopped || (replaying && !Session.Replaying())) break;
    const int64_t now = Now();
    if (pacer_.ScreenDue(now)) break;
    run = pacer_.NextRunOfFrame(start, now, done);
  }
  ShowWorldNow();
}

void TForm1::Timer1Tick() {
  pacer_.TimeoutAt(Now());
  do {
    RunHandler([this] { Timer1Timer(); });
  } while (pacer_.AnotherTickDue() && Pace() != kPaceMax && Timer1->isActive() && !showingError_);
}

void TForm1::SettingBarChange(QScrollBar* bar) {
  for (const TSettingBar& setting : settingBars_)
    if (setting.Bar == bar) ShowSettingValue(setting);
  NoteStepSettings();
}

void TForm1::Edit_sizeChange() {
  // Setting the text raises this handler again; that run finds the value in
  // range and changes nothing.
  const std::string text = Edit_size->text().toStdString();
  const std::string shown = CellSizeFieldText(text);
  if (shown != text) Edit_size->setText(QString::fromStdString(shown));
}

void TForm1::SetPace(int32_t pace) { SB_pace->setValue(PositionOfPace(pace)); }

void TForm1::SB_paceChange() {
  pacer_.SetPace(PaceAtPosition(SB_pace->value()));
  SetCaption(Lbl_pace, PaceCaptionText(Pace()));
  rate_.Restart(Now(), Session.StepsRun());
  Lbl_rate->clear();
  if (Timer1) Timer1->setInterval(pacer_.TimerIntervalMs());
}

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
  const bool first = !viewPlaced_;
  QRect available;
  if (first) {
    // The first time: beside the form, the whole picture at the largest
    // whole scale that fits most of the screen, else magnified over the
    // form. Later the view keeps the size, place and zoom the user gave it.
    const QScreen* screen = this->screen();
    available = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The view's frame is not known before it shows: the form's is a fair
    // guess (none while the window manager has not framed the form yet).
    const QRect outer = window()->frameGeometry();
    const QRect inner = window()->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QRect place = MagnifiedViewPlace(outer, available, QSize(World.PanelWidth, World.PanelHeight), ratio, frame);
    // Placed by its frame's corner, so that a title bar the window manager
    // adds stays on the screen.
    MagnifiedView->resize(place.size());
    MagnifiedView->move(place.topLeft() - QPoint(frame.left(), frame.top()));
    viewPlaced_ = true;
  }
  MagnifiedView->show();
  MagnifiedView->raise();
  MagnifiedView->activateWindow();
  MagnifiedView->setFocus();
  // The world of this moment, on the panel and in the view alike.
  ShowWorldNow();
  if (first) {
    MagnifiedView->ZoomAtLeast(kOpeningScale);
    // Once framed, moved wholly onto the screen should the guess have been short.
    MagnifiedView->KeepFrameWithin(available);
  }
}

void TForm1::B_saveRunClick() {
  if (!World.Exists) return;
  // The run up to this moment: the timer may step on while the dialog is open.
  TRunRecord record = Record;
  record.Steps = World.StepCount;
  const std::string path = AskRunPath(RunRecordFileName(record.Seed(), record.Steps));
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
  const std::string path = AskMoviePath(MovieFileName(World.Seed, World.StepCount, MovieKinds().front().Extension));
  if (path.empty()) return;
  std::string error;
  TMovieOutput output;
  if (!StartMovieOutput(MovieTargets(path, World.PanelWidth, World.PanelHeight), output, error))
    throw std::runtime_error("The movie could not be recorded: " + error);
  movie_.Start(std::move(output), Timer1->isActive());
  movieFolder_ = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
  B_recordMovie->setChecked(true);
  // Its first frame: the picture of this moment.
  ShowWorldNow();
}

void TForm1::EndRecording() {
  if (!Recording()) return;
  std::function<std::vector<TColor>()> lastPicture;
  if (World.Exists) lastPicture = [this] { return ComposedPicture(World); };
  std::string error;
  if (!movie_.End(World.StepCount, lastPicture, error)) return MovieFailed(error);
  if (B_recordMovie) B_recordMovie->setChecked(false);
}

void TForm1::MovieFailed(const std::string& error) {
  if (B_recordMovie) B_recordMovie->setChecked(false);
  ShowError("The movie could not be recorded: " + error);
}

void TForm1::B_openRunClick() {
  const std::string path = AskOpenRunPath();
  if (!path.empty()) OpenRun(path);
}

std::string TForm1::AskPathInDialog(const char* title, const QStringList& filters, const char* suffix,
                                    std::string& folder, const std::string& suggestedName) {
  QFileDialog dialog(this, title);
  dialog.setAcceptMode(suffix ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (!suffix) dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  if (suffix) dialog.setDefaultSuffix(suffix);
  if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
  if (!suggestedName.empty()) dialog.selectFile(QString::fromStdString(suggestedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
  return dialog.selectedFiles().front().toStdString();
}

void TForm1::ScheduleScreenUpdate() {
  if (screenTimer_->isActive()) return;  // the pending update will show this too
  screenTimer_->start(pacer_.MillisecondsToScreen(Now()));
}
void TForm1::ShowWorldNow() {
  screenTimer_->stop();
  const int64_t now = Now();
  pacer_.ScreenShown(now);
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
    std::string error;
    if (!movie_.Shown(World.StepCount, pixels, error)) MovieFailed(error);
  }
  SetCaption(Lbl_visited, VisitedText(World.VisitedCells, static_cast<int64_t>(World.CellCount())));
  PB_coverage->ShowHistory(Session.Coverage);
  rate_.Note(now, Session.StepsRun());
  // The bar over the steps done, at the step shown; moving it here is no
  // request to go anywhere. Not while the user drags it: setting it would
  // put the handle (and the field) back to the step shown.
  if (!SB_goto->isSliderDown()) {
    const bool wasMoving = movingGoToBar_;
    movingGoToBar_ = true;
    SB_goto->setRange(0, static_cast<int>(std::min<int64_t>(Session.FurthestStep(), INT32_MAX)));
    SB_goto->setValue(static_cast<int>(std::min<int64_t>(World.StepCount, INT32_MAX)));
    movingGoToBar_ = wasMoving;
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
