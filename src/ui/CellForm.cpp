#include "ui/CellForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <utility>

#include "platform/int_parse.h"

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

QScrollBar* MakeScrollBar(QWidget* parent, int position, int left, int top) {
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setGeometry(left, top, 145, 17);
  bar->setRange(0, 180);
  bar->setSingleStep(1);
  bar->setPageStep(5);
  bar->setValue(position);
  bar->setFocusPolicy(Qt::StrongFocus);
  return bar;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, int left, int top) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, top, 75, 25);
  button->setAutoDefault(false);
  return button;
}

QString Degrees(int position) { return QString::number(position) + " Grad"; }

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

void ShowErrorBox(QWidget* parent, const std::string& message) {
  QMessageBox box(QMessageBox::Critical, "path system", QString::fromStdString(message),
                  QMessageBox::Ok, parent);
  box.exec();
}

TForm1::TForm1(const TFormOptions& options, QWidget* parent) : QWidget(parent), options_(options) {
  ShowError = options.ShowError ? options.ShowError
                                : [this](const std::string& message) { ShowErrorBox(this, message); };
  setWindowTitle("path system");
  setFont(FormFont());
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  move(0, 0);
  resize(750, 455);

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

  // Each control carries its name, as the form description gives it.
  const std::pair<QObject*, const char*> names[] = {
      {Lbl_B, "Lbl_B"}, {Label1, "Label1"}, {Lbl_wiggle, "Lbl_wiggle"}, {Label3, "Label3"},
      {ZeichenPanel, "ZeichenPanel"}, {TrB_thresh, "TrB_thresh"}, {SB_wiggle, "SB_wiggle"},
      {RadioGroup1, "RadioGroup1"}, {rb_rulette, "rb_rulette"}, {GroupBox1, "GroupBox1"},
      {Lbl_TextAnzahl, "Lbl_TextAnzahl"}, {Label2, "Label2"}, {B_setup, "B_setup"},
      {B_stop, "B_stop"}, {B_oneStep, "B_oneStep"}, {Edit_anzAg, "Edit_anzAg"},
      {Edit_size, "Edit_size"}, {rb_hill, "rb_hill"}, {GroupBox2, "GroupBox2"},
      {lbl_Steps, "lbl_Steps"}, {Timer1, "Timer1"}};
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

  connect(B_setup, &QPushButton::clicked, this, [this] { RunHandler([this] { B_setupClick(); }); });
  connect(B_stop, &QPushButton::clicked, this, [this] { RunHandler([this] { B_stopClick(); }); });
  connect(B_oneStep, &QPushButton::clicked, this, [this] { RunHandler([this] { B_oneStepClick(); }); });
  connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });
  connect(TrB_thresh, &QScrollBar::valueChanged, this,
          [this] { RunHandler([this] { TrB_threshChange(); }); });
  connect(SB_wiggle, &QScrollBar::valueChanged, this,
          [this] { RunHandler([this] { SB_wiggleChange(); }); });
  connect(Edit_size, &QLineEdit::textChanged, this,
          [this] { RunHandler([this] { Edit_sizeChange(); }); });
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

uint64_t TForm1::SetupSeed() const { return options_.Seed ? *options_.Seed : SeedFromClock(); }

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
  TearDownWorld(World);
  SetupWorld(World, settings, SetupSeed());
  ZeichenPanel->setEnabled(true);
  ScheduleScreenUpdate();
}

void TForm1::B_stopClick() {
  if (Timer1->isActive())
    Timer1->stop();
  else
    Timer1->start();
}

void TForm1::B_oneStepClick() {
  if (!World.Exists) return;
  SimulationStep(World, StepSettings());
  stepCountToShow_ = World.StepCount;
  ScheduleScreenUpdate();
}

void TForm1::Timer1Timer() { B_oneStepClick(); }

void TForm1::TrB_threshChange() { SetCaption(Lbl_B, Degrees(TrB_thresh->value())); }

void TForm1::SB_wiggleChange() { SetCaption(Lbl_wiggle, Degrees(SB_wiggle->value())); }

void TForm1::Edit_sizeChange() {
  // Setting the text raises this handler again; that run finds the value in
  // range and changes nothing.
  if (StrToInt(Edit_size->text().toStdString()) > kMaxCellSize) Edit_size->setText("10");
  if (StrToInt(Edit_size->text().toStdString()) <= 0) Edit_size->setText("1");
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
}

int64_t TForm1::ShownStepCount() const {
  bool ok = false;
  const qlonglong count = lbl_Steps->text().toLongLong(&ok);
  return ok ? count : 0;
}
