#pragma once
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless/frame_output.h"
#include "headless/rate_meter.h"
#include "headless/run_record.h"
#include "headless/snapshot_ring.h"
#include "headless/stop_rule.h"
#include "simulation/picture.h"
#include "simulation/world.h"
#include "ui/coverage_history.h"
#include "ui/coverage_plot.h"
#include "ui/magnified_view.h"
#include "ui/zeichen_panel.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;
namespace Ui {
class Form1;
}

// The paces the pace control offers, in steps per second, slowest first;
// kPaceMax after them. 1000 is one step per tick of the 1 ms timer.
inline constexpr int32_t kPaces[] = {1,    2,    5,     10,    20,    50,    100,   200,
                                     500,  1000, 2000,  5000,  10000, 20000, 50000, 100000};
// As fast as the machine goes: each frame's time filled with steps.
inline constexpr int32_t kPaceMax = -1;
inline constexpr int32_t kDefaultPace = 1000;

// Start-up choices for the window, from its command line.
struct TFormOptions {
  std::optional<uint64_t> Seed;    // fills the seed field that setups use; none: from the clock
  bool Paused = false;             // Timer1 starts stopped
  std::string CellSizeText = std::to_string(SettingDefault(TSettingId::CellSize));  // starting text of Edit_size
  int32_t Pace = kDefaultPace;     // steps per second, one of kPaces, or kPaceMax
  // Nanoseconds from any fixed start; all the window's timing reads it.
  // None: a monotonic clock (tests drive their own).
  std::function<int64_t()> Clock;
  // Replaces the message box for errors, from the first handler on (tests).
  std::function<void(const std::string& message)> ShowError;
  // Replaces the file dialog of "save image" (tests): given the suggested
  // file name, the chosen path, or "" to cancel.
  std::function<std::string(const std::string& suggestedName)> AskImagePath;
  // Replace the file dialogs of "save run" (given the suggested name) and
  // "open run" (tests): the chosen path, or "" to cancel.
  std::function<std::string(const std::string& suggestedName)> AskRunPath;
  std::function<std::string()> AskOpenRunPath;
  // Replaces the file dialog of "record movie" (tests): given the suggested
  // name, the chosen path, or "" to cancel.
  std::function<std::string(const std::string& suggestedName)> AskMoviePath;
  // A run record to replay from the start instead of the first setup
  // (--replay FILE); one that cannot be read shows its error instead.
  std::string ReplayPath;
};

// The main window: the drawing panel, the controls that set up, run and
// steer the one world it owns, and the timer that steps it.
class TForm1 : public QWidget {
 public:
  explicit TForm1(const TFormOptions& options = {}, QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Controls, in the order the form description creates them.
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
  // The run group: the seed, the pace, the run state, the coverage, the
  // picture and the magnified view.
  QGroupBox* GB_run = nullptr;
  QLabel* Lbl_seed = nullptr;
  QPushButton* B_saveImage = nullptr;
  QLineEdit* Edit_seed = nullptr;
  QLabel* Lbl_TextSeed = nullptr;
  QScrollBar* SB_pace = nullptr;
  QLabel* Lbl_pace = nullptr;
  QLabel* Lbl_visited = nullptr;
  TCoveragePlot* PB_coverage = nullptr;
  QLabel* Lbl_state = nullptr;   // "running" or "stopped"
  QPushButton* B_view = nullptr; // opens the magnified view
  QPushButton* B_openRun = nullptr;  // replays a saved run
  QPushButton* B_saveRun = nullptr;  // saves the run record
  QLabel* Lbl_rate = nullptr;        // the steps actually run per second, when short of the pace
  QPushButton* B_recordMovie = nullptr;  // checked while a movie is recorded
  // Below the panel: what the colours mean.
  QLabel* Lbl_legend = nullptr;
  // Below the legend, the steps group: when the run stops by itself, and a
  // line on what the run is doing (a replay, a stop).
  QGroupBox* GB_steps = nullptr;
  QLabel* Lbl_goto = nullptr;
  QLineEdit* Edit_goto = nullptr;    // the step to go to
  QPushButton* B_goto = nullptr;
  QScrollBar* SB_goto = nullptr;     // over the steps done so far
  QLabel* Lbl_stopWhen = nullptr;
  QComboBox* CB_stopWhen = nullptr;  // never, at step, visited at least %, first full coverage
  QLineEdit* Edit_stopAt = nullptr;  // the step or the percentage
  QLabel* Lbl_note = nullptr;
  // The magnified view, a window of its own; hidden until asked for.
  TMagnifiedView* MagnifiedView = nullptr;

  TWorld World;
  // What the panel shows of it, painted at each screen update.
  TPicture Picture;
  // The run since the last setup: its seed and setup, and every change of
  // the step settings with the step at which it first takes effect.
  TRunRecord Record;

  // Shows the message of an error that stopped a handler. By default a
  // critical message box; tests put their own function here.
  std::function<void(const std::string& message)> ShowError;
  // Asks where "save image" writes; by default a file dialog.
  std::function<std::string(const std::string& suggestedName)> AskImagePath;
  // Ask where "save run" writes and what "open run" reads; by default file dialogs.
  std::function<std::string(const std::string& suggestedName)> AskRunPath;
  std::function<std::string()> AskOpenRunPath;
  // Asks where "record movie" writes; by default a file dialog.
  std::function<std::string(const std::string& suggestedName)> AskMoviePath;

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
  void B_viewClick();
  void B_saveRunClick();
  void B_openRunClick();
  // Starts a movie of what the panel shows, or ends the one being recorded.
  void B_recordMovieClick();
  // The selection radio buttons changed.
  void RadioGroup1Click();
  // The stop condition or its number changed.
  void CB_stopWhenChange();
  void B_gotoClick();
  void SB_gotoChange();

  // Goes to a step of the present run, back or forward: the world, the
  // count, the picture and the coverage plot become exactly those of
  // stepping there from the setup with the run's record of setting
  // changes. Back: from the latest copy of the world kept at or before it
  // (or the setup), then stepping; the record's later changes are followed
  // when stepping on, until a setting is changed, which starts a new
  // branch from there. Forward: stepping. Stop conditions do not apply.
  void GoToStep(int64_t step);
  // The furthest step the present branch of the run has reached.
  int64_t FurthestStep() const { return furthest_; }
  // Copies of the world kept for going back, and their memory budget.
  static constexpr size_t kSnapshotBudgetBytes = size_t{256} << 20;
  static constexpr int64_t kFirstSnapshotInterval = 1000;
  size_t SnapshotCount() const { return snapshots_.Count(); }
  int64_t SnapshotInterval() const { return snapshots_.Interval(); }
  // A timeout of Timer1: Timer1Timer, once for each millisecond due (once
  // at kPaceMax, where a tick fills the time up to the next screen).
  void Timer1Tick();

  // What a setup and a step read from the controls.
  TSetupTexts SetupTexts() const;
  TStepSettings StepSettings() const;
  // The seed the next setup uses: the seed field's number, or one from the
  // clock when it is empty. Throws SetupError for any other text.
  uint64_t SetupSeed() const;

  // Puts the world and the step count on the screen at once instead of at
  // the next screen tick.
  void ShowWorldNow();
  // The step count lbl_Steps shows: 0 before the first step.
  int64_t ShownStepCount() const;
  // The pace the control is set to: steps per second, or kPaceMax.
  int32_t Pace() const;
  int TimerInterval() const;
  // Sets the pace control to a pace of kPaces, or kPaceMax.
  void SetPace(int32_t pace);
  // Advances the world by steps steps, as stepping one at a time would,
  // and records them for the screen. Every way the window advances the
  // world goes through here. True when a stop condition held: the steps
  // end there and the timer stops.
  bool StepWorld(int64_t steps);

  // Reads the run record in a file and replays it: the recorded setup, then
  // at each recorded step the recorded settings put into the controls,
  // until the step count of the record, where the timer stops. Throws, with
  // nothing changed, when the file cannot be read.
  void OpenRun(const std::string& path);
  // name: the record's file name, for the line that follows the replay.
  void StartReplay(const TRunRecord& record, const std::string& name = "");
  // Whether a movie is being recorded.
  bool Recording() const { return movie_ != nullptr; }
  // The frames a recording movie has taken so far.
  int64_t RecordedFrames() const { return recordedFrames_; }
  // A recorded movie's frames per second: about the screen's refresh.
  static constexpr int32_t kMovieRate = 60;

  // Whether a replay is still following its record.
  bool Replaying() const { return replay_.has_value(); }
  // The condition under which the run stops by itself.
  const TStopRule& StopRule() const { return stopRule_; }

  // The keyboard shortcuts of the buttons: they work whatever has the focus,
  // in the magnified view too, and each button's tooltip names its keys.
  struct TShortcut {
    QPushButton* TForm1::*Button;
    const char* Keys;
  };
  static const std::vector<TShortcut>& Shortcuts();
  // Puts the focus into the field of "go to step", from anywhere.
  static constexpr const char* kGoToKeys = "Ctrl+G";

  // Shortest time between two screen updates: the refresh of a common
  // display. Steps in between are painted into the layers but not shown.
  static constexpr int kScreenIntervalMs = 16;
  static constexpr int64_t kScreenIntervalNs = int64_t{kScreenIntervalMs} * 1000000;

 private:
  void CreateControls();
  // The settings' controls set from the settings table.
  void ShowSettingsTable();
  // Runs a handler; an error it throws goes to ShowError, one box at a time.
  void RunHandler(const std::function<void()>& handler);
  void ScheduleScreenUpdate();
  // After a setup: the new seed shown, the coverage history cleared.
  void ShowNewWorld();
  // Notes the step settings in the run record, as taking effect at the
  // next step; a change the user makes ends a replay.
  void NoteStepSettings();
  // During a replay: the controls set to the record's settings for the
  // next step; at the record's step count the replay ends, and a replay of
  // a file stops the timer there: true then.
  bool FollowReplay();
  // The run's state as a copy for going back, and a new run's first copy.
  void KeepSnapshot();
  void StartSnapshots();
  std::string AskRunPathInDialog(const std::string& suggestedName);
  std::string AskOpenRunPathInDialog();
  std::string AskImagePathInDialog(const std::string& suggestedName);
  std::string AskMoviePathInDialog(const std::string& suggestedName);
  // The picture just shown, as the recording movie's next frame when the
  // world has moved since the last one.
  void RecordFrame(const std::vector<TColor>& picture);
  // Completes the movie being recorded (an error is shown) and unchecks
  // "record movie".
  void EndRecording();
  void StartTimer();
  void ShowRunState();
  // The line below the stop condition: the replay's progress, or the last note.
  void ShowNote();
  void CreateShortcuts();
  // At kPaceMax: steps until the screen is due, then the screen.
  void RunFrame();
  int64_t Now() const { return clock_(); }

  std::unique_ptr<Ui::Form1> ui_;
  TFormOptions options_;
  std::function<int64_t()> clock_;
  QTimer* screenTimer_ = nullptr;
  int64_t shownAtNs_ = 0;      // when the screen was last updated
  bool tickClockStarted_ = false;
  int64_t nextTickMs_ = 0;     // when the next tick of Timer1 is due
  // Steps per second owed, in thousandths of a step: each tick adds the
  // pace, and each whole thousand is a step.
  int64_t paceCredit_ = 0;
  // The most ticks a late timeout delivers besides its own.
  static constexpr qint64 kMaxLateTicks = 8;
  std::optional<int64_t> stepCountToShow_;  // set by a step, shown with the screen
  bool showingError_ = false;
  bool viewPlaced_ = false;  // the magnified view has its first size and place
  TCoverageHistory coverage_;
  std::string imageFolder_;  // where the last image was saved, for the next dialog
  std::string runFolder_;    // where the last run was saved or opened
  std::optional<TRunRecord> replay_;  // the record a replay follows
  bool applyingReplay_ = false;       // the replay, not the user, sets the controls
  std::string replayName_;            // the file the replay follows
  // Steps run since the window opened, whatever their world; the rate
  // meter reads them at each screen update.
  int64_t stepsRun_ = 0;
  TRateMeter rate_;
  TStopRule stopRule_;
  bool goingTo_ = false;           // GoToStep steps: no stop condition, the bar not moved by the user
  bool replayStopsAtEnd_ = false;  // the replay is of a file, not the way back over this run
  int64_t furthest_ = 0;
  struct TRunState {
    TWorld World;
    TCoverageHistory Coverage;
  };
  TSnapshotRing<TRunState> snapshots_{kSnapshotBudgetBytes, kFirstSnapshotInterval};
  QString note_;  // what the note line says when no replay runs
  // The movie being recorded, packed on a thread of its own; null while none is.
  std::unique_ptr<TFrameOutput> movie_;
  int64_t recordedFrames_ = 0;
  int64_t recordedStep_ = -1;         // the step of the last frame
  bool movieSawRun_ = false;          // the run has gone since the movie began
  std::string movieFolder_;           // where the last movie was recorded
};

// The share of visited cells as the window shows it: "visited 23.4 %".
QString VisitedText(int64_t visitedCells, int64_t allCells);

// The application's way of showing an error: a critical message box with
// the message, over parent.
void ShowErrorBox(QWidget* parent, const std::string& message);
