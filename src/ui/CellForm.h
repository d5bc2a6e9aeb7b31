#pragma once
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QPolygon>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "simulation/world.h"
#include "ui/coverage_history.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

// Start-up choices for the window, from its command line.
struct TFormOptions {
  std::optional<uint64_t> Seed;    // fills the seed field that setups use; none: from the clock
  bool Paused = false;             // Timer1 starts stopped
  std::string CellSizeText = "4";  // starting text of Edit_size
  // Replaces the message box for errors, from the first handler on (tests).
  std::function<void(const std::string& message)> ShowError;
  // Replaces the file dialog of "save image" (tests): given the suggested
  // file name, the chosen path, or "" to cancel.
  std::function<std::string(const std::string& suggestedName)> AskImagePath;
};

// The drawing panel: a 2-pixel sunken edge around a 400 x 400 inside that
// shows the top-left pixels of the last picture handed to ShowPicture,
// unscaled.
class TZeichenPanel : public QFrame {
 public:
  explicit TZeichenPanel(QWidget* parent);

  void ShowPicture(std::vector<TColor> pixels, int width, int height);
  void ClearPicture();
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TColor> pixels_;  // the bytes picture_ wraps
  QImage picture_;
};

// A small plot of the share of visited cells over the whole run so far,
// compressed to its width: grid lines at every 10 %, the top at the next
// 10 % above the latest share.
class TCoveragePlot : public QFrame {
 public:
  explicit TCoveragePlot(QWidget* parent);

  // Repaints only when the plotted pixels change.
  void ShowHistory(const TCoverageHistory& history);
  const TCoverageHistory& History() const { return history_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The scale and the line's points on the widget for history_.
  void PlotHistory(int& tenths, QPolygon& line) const;

  TCoverageHistory history_;
  int tenths_ = 1;  // the top of the scale, in tenths of the grid
  QPolygon line_;
};

// The main window: the drawing panel, the controls that set up, run and
// steer the one world it owns, and the timer that steps it.
class TForm1 : public QWidget {
 public:
  explicit TForm1(const TFormOptions& options = {}, QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Controls, in creation order.
  QLabel* Lbl_B = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Lbl_wiggle = nullptr;
  QLabel* Label3 = nullptr;
  TZeichenPanel* ZeichenPanel = nullptr;
  QScrollBar* TrB_thresh = nullptr;
  QScrollBar* SB_wiggle = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* rb_rulette = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Lbl_TextAnzahl = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* B_setup = nullptr;
  QPushButton* B_stop = nullptr;
  QPushButton* B_oneStep = nullptr;
  QLineEdit* Edit_anzAg = nullptr;
  QLineEdit* Edit_size = nullptr;
  QRadioButton* rb_hill = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QLabel* lbl_Steps = nullptr;
  QTimer* Timer1 = nullptr;
  // The run group: the seed, the pace, the coverage and the picture.
  QGroupBox* GroupBox3 = nullptr;
  QLabel* Lbl_seed = nullptr;
  QPushButton* B_saveImage = nullptr;
  QLineEdit* Edit_seed = nullptr;
  QLabel* Label4 = nullptr;
  QScrollBar* SB_pace = nullptr;
  QLabel* Lbl_pace = nullptr;
  QLabel* Lbl_visited = nullptr;
  TCoveragePlot* PB_coverage = nullptr;

  TWorld World;

  // Shows the message of an error that stopped a handler. By default a
  // critical message box; tests put their own function here.
  std::function<void(const std::string& message)> ShowError;
  // Asks where "save image" writes; by default a file dialog.
  std::function<std::string(const std::string& suggestedName)> AskImagePath;

  // Event handlers. They may throw (ConvertError, SetupError); the
  // connections to the controls catch and show the error, as the
  // application's exception handler would.
  void FormCreate();
  void FormDestroy();
  void B_setupClick();
  void B_stopClick();
  void B_oneStepClick();
  void Timer1Timer();
  void TrB_threshChange();
  void SB_wiggleChange();
  void Edit_sizeChange();
  void SB_paceChange();
  void B_saveImageClick();

  // What a setup and a step read from the controls.
  TSetupSettings SetupSettings() const;
  TStepSettings StepSettings() const;
  // The seed the next setup uses: the seed field's number, or one from the
  // clock when it is empty. Throws SetupError for any other text.
  uint64_t SetupSeed() const;

  // Puts the world and the step count on the screen at once instead of at
  // the next screen tick.
  void ShowWorldNow();
  // The step count lbl_Steps shows: 0 before the first step.
  int64_t ShownStepCount() const;

  // Shortest time between two screen updates: the refresh of a common
  // display. Steps in between are painted into the layers but not shown.
  static constexpr int kScreenIntervalMs = 16;

 private:
  void CreateControls();
  // Runs a handler; an error it throws goes to ShowError, one box at a time.
  void RunHandler(const std::function<void()>& handler);
  void ScheduleScreenUpdate();
  // One step of the world, recorded in the coverage history.
  void StepWorld();
  // After a setup: the new seed shown, the coverage history cleared.
  void ShowNewWorld();
  std::string AskImagePathInDialog(const std::string& suggestedName);
  // A timeout of Timer1: Timer1Timer, once for each millisecond due.
  void Timer1Tick();

  TFormOptions options_;
  QTimer* screenTimer_ = nullptr;
  QElapsedTimer sinceShown_;
  QElapsedTimer tickClock_;  // Timer1Tick's clock, from the first tick
  qint64 nextTickMs_ = 0;    // when the next tick of Timer1 is due on it
  // The most ticks a late timeout delivers besides its own.
  static constexpr qint64 kMaxLateTicks = 8;
  std::optional<int64_t> stepCountToShow_;  // set by a step, shown with the screen
  bool showingError_ = false;
  TCoverageHistory coverage_;
  std::string imageFolder_;  // where the last image was saved, for the next dialog
};

// The share of visited cells as the window shows it: "visited 23.4 %".
QString VisitedText(int64_t visitedCells, int64_t allCells);
// The suggested file name of a saved picture.
std::string ImageFileName(uint64_t seed, int64_t stepCount);

// The application's way of showing an error: a critical message box with
// the message, over parent.
void ShowErrorBox(QWidget* parent, const std::string& message);
