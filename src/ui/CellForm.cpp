#include "ui/CellForm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/int_parse.h"
#include "platform/png_writer.h"

namespace {

constexpr int kBorder = 2;        // the panel's sunken edge, on each side
constexpr int kLabelHeight = 12;  // one line of the form's font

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

QLabel* MakeLabel(QWidget* parent, const char* caption, int left, int top) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(left, top, 0, kLabelHeight);
  SetCaption(label, caption);
  return label;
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

QScrollBar* MakeScrollBar(QWidget* parent, int position, int left, int top) {
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setGeometry(left, top, 145, 17);
  bar->setRange(0, 180);
  bar->setSingleStep(1);
  bar->setPageStep(5);
  bar->setValue(position);
  bar->setFocusPolicy(Qt::StrongFocus);
  bar->installEventFilter(new TArrowKeysFilter(bar));
  return bar;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int left, int top) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, top, 75, 25);
  button->setAutoDefault(false);
  return button;
}

QString Degrees(int position) { return QString::number(position) + " Grad"; }

QString SeedCaption(uint64_t seed) { return "seed " + QString::number(seed); }

QString PaceCaption(int stepsPerTick) { return "steps per tick: " + QString::number(stepsPerTick); }

// The plot's vertical scale: tenths of the whole grid, at least one.
int TopTenths(double share) {
  return std::clamp(static_cast<int>(std::ceil(share * 10.0 - 1e-9)), 1, 10);
}

}  // namespace

TZeichenPanel::TZeichenPanel(QWidget* parent) : QFrame(parent) {
  // A Windows-style sunken panel: two pixels of edge on each side.
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setLineWidth(kBorder);
}

void TZeichenPanel::ShowPicture(std::vector<TColor> pixels, int width, int height) {
  pixels_ = std::move(pixels);
  picture_ = QImage(reinterpret_cast<const uchar*>(pixels_.data()), width, height,
                    width * static_cast<int>(sizeof(TColor)), QImage::Format_RGB32);
  update();
}

void TZeichenPanel::ClearPicture() {
  picture_ = QImage();
  pixels_.clear();
  update();
}

void TZeichenPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect inside = contentsRect();
  QPainter painter(this);
  if (picture_.width() < inside.width() || picture_.height() < inside.height())
    painter.fillRect(inside, palette().color(QPalette::Window));
  // The picture's top-left pixels, one to one; what lies beyond the inside
  // stays hidden.
  if (!picture_.isNull())
    painter.drawImage(inside.topLeft(), picture_,
                    QRect(0, 0, std::min(inside.width(), picture_.width()),
                          std::min(inside.height(), picture_.height())));
}

TCoveragePlot::TCoveragePlot(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
}

void TCoveragePlot::ShowHistory(const TCoverageHistory& history) {
  history_ = history;
  int tenths = 1;
  QPolygon line;
  PlotHistory(tenths, line);
  if (tenths == tenths_ && line == line_) return;
  tenths_ = tenths;
  line_.swap(line);
  update();
}

void TCoveragePlot::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlotHistory(tenths_, line_);
}

void TCoveragePlot::PlotHistory(int& tenths, QPolygon& line) const {
  tenths = TopTenths(history_.Latest());
  line.clear();
  const QRect inside = contentsRect();
  const int64_t steps = history_.Steps();
  if (steps == 0 || inside.width() < 2 || inside.height() < 2) return;
  const double width = inside.width() - 1;
  const double height = inside.height() - 1;
  // From the setup (nothing visited) through every sample to the latest
  // step; samples that fall on the pixel before them add nothing.
  auto add = [&](int64_t step, double share) {
    const QPoint point(
        static_cast<int>(std::lround(inside.left() + static_cast<double>(step) / steps * width)),
        static_cast<int>(std::lround(inside.bottom() - share * 10.0 / tenths * height)));
    if (line.isEmpty() || line.back() != point) line << point;
  };
  add(0, 0.0);
  const std::vector<double>& samples = history_.Samples();
  for (size_t i = 0; i < samples.size(); ++i) add(static_cast<int64_t>(i + 1) * history_.Stride(), samples[i]);
  add(steps, history_.Latest());
}

void TCoveragePlot::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect inside = contentsRect();
  QPainter painter(this);
  painter.fillRect(inside, Qt::white);
  painter.setPen(QColor(208, 208, 208));
  for (int tenth = 1; tenth < tenths_; ++tenth) {
    const int y = static_cast<int>(
        std::lround(inside.bottom() - static_cast<double>(tenth) / tenths_ * (inside.height() - 1)));
    painter.drawLine(inside.left(), y, inside.right(), y);
  }
  if (line_.isEmpty()) return;
  painter.setPen(QColor(0, 128, 0));
  painter.drawPolyline(line_);
  painter.drawPoint(line_.back());  // a thin line leaves out its end point
}

QString VisitedText(int64_t visitedCells, int64_t allCells) {
  const double percent = allCells > 0 ? 100.0 * static_cast<double>(visitedCells) / allCells : 0.0;
  return QString::asprintf("visited %.1f %%", percent);
}

std::string ImageFileName(uint64_t seed, int64_t stepCount) {
  return "path-system-" + std::to_string(seed) + "-step-" + std::to_string(stepCount) + ".png";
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
    return AskImagePathInDialog(suggestedName);
  };
  setWindowTitle("path system");
  setFont(FormFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  move(0, 0);
  // The designed 750 x 455, a little taller for the run group below.
  resize(750, 474);

  CreateControls();

  screenTimer_ = new QTimer(this);
  screenTimer_->setSingleShot(true);
  screenTimer_->setTimerType(Qt::PreciseTimer);
  connect(screenTimer_, &QTimer::timeout, this, [this] { ShowWorldNow(); });
  sinceShown_.start();

  RunHandler([this] { FormCreate(); });
  if (!options_.Paused) Timer1->start();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::CreateControls() {
  Lbl_B = MakeLabel(this, "___", 530, 261);
  Label1 = MakeLabel(this, "angle threshold :", 442, 261);
  Lbl_wiggle = MakeLabel(this, "___", 530, 309);
  Label3 = MakeLabel(this, "wiggle threshold :", 442, 309);

  ZeichenPanel = new TZeichenPanel(this);
  ZeichenPanel->setGeometry(8, 9, 404, 404);

  TrB_thresh = MakeScrollBar(this, 157, 440, 280);
  SB_wiggle = MakeScrollBar(this, 0, 440, 328);

  // Only a frame with a caption: the two radio buttons below are the form's
  // own children, so they form one exclusive group.
  RadioGroup1 = new QGroupBox("sniff chemicals with", this);
  RadioGroup1->setGeometry(440, 192, 257, 49);

  rb_rulette = new QRadioButton("rulette wheel", this);
  rb_rulette->setGeometry(448, 216, 81, 17);
  rb_rulette->setEnabled(false);

  GroupBox1 = new QGroupBox("setup settings", this);
  GroupBox1->setGeometry(440, 8, 257, 129);
  Lbl_TextAnzahl = MakeLabel(GroupBox1, ": number of agents for setup", 54, 76);
  Label2 = MakeLabel(GroupBox1, ": cell size -> number of cells ", 54, 100);
  B_setup = MakeButton(GroupBox1, "new Setup", 6, 16);
  B_stop = MakeButton(GroupBox1, "start / stop", 86, 16);
  B_oneStep = MakeButton(GroupBox1, "one step", 166, 16);
  Edit_anzAg = new QLineEdit("1", GroupBox1);
  Edit_anzAg->setGeometry(8, 72, 41, 20);
  Edit_anzAg->setEnabled(false);
  Edit_size = new QLineEdit(QString::fromStdString(options_.CellSizeText), GroupBox1);
  Edit_size->setGeometry(8, 96, 41, 20);

  rb_hill = new QRadioButton("hill climbing", this);
  rb_hill->setGeometry(576, 216, 81, 17);
  rb_hill->setChecked(true);
  rb_hill->setFocusPolicy(Qt::StrongFocus);

  GroupBox2 = new QGroupBox("timesteps", this);
  GroupBox2->setGeometry(440, 144, 257, 41);
  lbl_Steps = new QLabel(GroupBox2);
  lbl_Steps->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lbl_Steps->setLayoutDirection(Qt::RightToLeft);
  lbl_Steps->setGeometry(72, 18, 0, kLabelHeight);
  SetCaption(lbl_Steps, "lbl_Steps");

  Timer1 = new QTimer(this);
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(1);

  // The run group, in the free corner below the thresholds.
  GroupBox3 = new QGroupBox("run", this);
  GroupBox3->setGeometry(440, 352, 257, 114);
  Lbl_seed = MakeLabel(GroupBox3, "seed", 8, 22);
  // Selectable, so the seed can be copied into a headless run.
  Lbl_seed->setTextInteractionFlags(Qt::TextSelectableByMouse);
  B_saveImage = MakeButton(GroupBox3, "save image", 166, 16);
  Edit_seed = new QLineEdit(GroupBox3);
  Edit_seed->setGeometry(8, 44, 121, 20);
  if (options_.Seed) Edit_seed->setText(QString::number(*options_.Seed));
  Label4 = MakeLabel(GroupBox3, ": seed of the next setup", 134, 48);
  SB_pace = MakeScrollBar(GroupBox3, 1, 8, 68);
  SB_pace->resize(121, 17);
  SB_pace->setRange(1, 100);
  SB_pace->setPageStep(10);
  SB_pace->setValue(1);
  Lbl_pace = MakeLabel(GroupBox3, "", 134, 70);
  SetCaption(Lbl_pace, PaceCaption(SB_pace->value()));
  Lbl_visited = MakeLabel(GroupBox3, "", 8, 92);
  SetCaption(Lbl_visited, VisitedText(0, 0));
  PB_coverage = new TCoveragePlot(GroupBox3);
  PB_coverage->setGeometry(84, 88, 157, 20);

  // Each control carries its name, as the form description gives it.
  const std::pair<QObject*, const char*> names[] = {
      {Lbl_B, "Lbl_B"}, {Label1, "Label1"}, {Lbl_wiggle, "Lbl_wiggle"}, {Label3, "Label3"},
      {ZeichenPanel, "ZeichenPanel"}, {TrB_thresh, "TrB_thresh"}, {SB_wiggle, "SB_wiggle"},
      {RadioGroup1, "RadioGroup1"}, {rb_rulette, "rb_rulette"}, {GroupBox1, "GroupBox1"},
      {Lbl_TextAnzahl, "Lbl_TextAnzahl"}, {Label2, "Label2"}, {B_setup, "B_setup"},
      {B_stop, "B_stop"}, {B_oneStep, "B_oneStep"}, {Edit_anzAg, "Edit_anzAg"},
      {Edit_size, "Edit_size"}, {rb_hill, "rb_hill"}, {GroupBox2, "GroupBox2"},
      {lbl_Steps, "lbl_Steps"}, {Timer1, "Timer1"}, {GroupBox3, "GroupBox3"},
      {Lbl_seed, "Lbl_seed"}, {B_saveImage, "B_saveImage"}, {Edit_seed, "Edit_seed"},
      {Label4, "Label4"}, {SB_pace, "SB_pace"}, {Lbl_pace, "Lbl_pace"},
      {Lbl_visited, "Lbl_visited"}, {PB_coverage, "PB_coverage"}};
  for (const auto& [control, name] : names) control->setObjectName(name);
  setObjectName("Form1");

  // Tab order: the panel and the frames take no focus; the rest in order.
  QWidget::setTabOrder(TrB_thresh, SB_wiggle);
  QWidget::setTabOrder(SB_wiggle, rb_rulette);
  QWidget::setTabOrder(rb_rulette, B_setup);
  QWidget::setTabOrder(B_setup, B_stop);
  QWidget::setTabOrder(B_stop, B_oneStep);
  QWidget::setTabOrder(B_oneStep, Edit_anzAg);
  QWidget::setTabOrder(Edit_anzAg, Edit_size);
  QWidget::setTabOrder(Edit_size, rb_hill);
  QWidget::setTabOrder(rb_hill, B_saveImage);
  QWidget::setTabOrder(B_saveImage, Edit_seed);
  QWidget::setTabOrder(Edit_seed, SB_pace);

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
}

void TForm1::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    // One box at a time: while one is open (its loop still runs the timer),
    // a further error is not shown on top of it.
    if (showingError_) return;
    showingError_ = true;
    try {
      ShowError(error.what());
    } catch (...) {
      showingError_ = false;
      throw;
    }
    showingError_ = false;
  }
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

TSetupSettings TForm1::SetupSettings() const {
  TSetupSettings settings;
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
  SetupWorld(World, SetupSettings(), SetupSeed());
  ShowNewWorld();
  ZeichenPanel->setEnabled(true);
  ShowWorldNow();
  SetCaption(Lbl_B, Degrees(TrB_thresh->value()));
  SetCaption(Lbl_wiggle, Degrees(SB_wiggle->value()));
}

void TForm1::FormDestroy() {
  Timer1->stop();
  screenTimer_->stop();
  TearDownWorld(World);
  delete ZeichenPanel;
  ZeichenPanel = nullptr;
}

void TForm1::B_setupClick() {
  // Check the texts before the old world goes, so a bad text leaves the
  // running world as it is.
  const TSetupSettings settings = SetupSettings();
  CheckSetupSettings(settings);
  const uint64_t seed = SetupSeed();
  TearDownWorld(World);
  SetupWorld(World, settings, seed);
  ShowNewWorld();
  ZeichenPanel->setEnabled(true);
  ScheduleScreenUpdate();
}

void TForm1::ShowNewWorld() {
  SetCaption(Lbl_seed, SeedCaption(World.Seed));
  coverage_.Clear();
}

void TForm1::B_stopClick() {
  if (Timer1->isActive())
    Timer1->stop();
  else
    Timer1->start();
}

void TForm1::StepWorld() {
  SimulationStep(World, StepSettings());
  coverage_.Record(static_cast<double>(World.VisitedCells) / static_cast<double>(World.CellCount()));
  stepCountToShow_ = World.StepCount;
}

void TForm1::B_oneStepClick() {
  if (!World.Exists) return;
  StepWorld();
  ScheduleScreenUpdate();
}

void TForm1::Timer1Timer() {
  if (!World.Exists) return;
  // Every step paints the layers, so the picture after them is the one
  // that stepping one at a time would show.
  for (int n = SB_pace->value(); n > 0; --n) StepWorld();
  // Many steps of a large grid can outlast a screen interval: then the
  // screen is due and follows at once, not after the next long tick.
  if (sinceShown_.elapsed() >= kScreenIntervalMs)
    ShowWorldNow();
  else
    ScheduleScreenUpdate();
}

// The system wakes the program late now and then, and a QTimer drops the
// ticks it is more than an interval late for: a 1 ms timer gives only some
// 850 to 900 timeouts a second under Xvfb here. So a timeout also delivers
// the ticks of the milliseconds it comes late for, as a precise 1 ms timer
// would have, up to kMaxLateTicks of them; after a longer pause (the timer
// stopped, a message box open) the count starts afresh.
void TForm1::Timer1Tick() {
  if (!tickClock_.isValid()) tickClock_.start();
  const qint64 now = tickClock_.elapsed();
  if (now - nextTickMs_ > kMaxLateTicks) nextTickMs_ = now;
  do {
    RunHandler([this] { Timer1Timer(); });
    ++nextTickMs_;
  } while (nextTickMs_ <= now && Timer1->isActive() && !showingError_);
}

void TForm1::TrB_threshChange() { SetCaption(Lbl_B, Degrees(TrB_thresh->value())); }

void TForm1::SB_wiggleChange() { SetCaption(Lbl_wiggle, Degrees(SB_wiggle->value())); }

void TForm1::Edit_sizeChange() {
  // Setting the text raises this handler again; that run finds the value in
  // range and changes nothing.
  if (StrToInt(Edit_size->text().toStdString()) > kMaxCellSize) Edit_size->setText("10");
  if (StrToInt(Edit_size->text().toStdString()) <= 0) Edit_size->setText("1");
}

void TForm1::SB_paceChange() { SetCaption(Lbl_pace, PaceCaption(SB_pace->value())); }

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
  const qint64 wait = kScreenIntervalMs - sinceShown_.elapsed();
  screenTimer_->start(static_cast<int>(std::max<qint64>(0, wait)));
}

void TForm1::ShowWorldNow() {
  screenTimer_->stop();
  sinceShown_.restart();
  if (stepCountToShow_) {
    SetCaption(lbl_Steps, QString::number(*stepCountToShow_));
    stepCountToShow_.reset();
  }
  if (!World.Exists) {
    ZeichenPanel->ClearPicture();
  } else {
    ZeichenPanel->ShowPicture(ComposedPicture(World), World.PanelWidth, World.PanelHeight);
  }
  SetCaption(Lbl_visited, VisitedText(World.VisitedCells, static_cast<int64_t>(World.CellCount())));
  PB_coverage->ShowHistory(coverage_);
}

int64_t TForm1::ShownStepCount() const {
  bool ok = false;
  const qlonglong count = lbl_Steps->text().toLongLong(&ok);
  return ok ? count : 0;
}
