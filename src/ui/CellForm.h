#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/rate_meter.h"
#include "simulation/picture.h"
#include "ui/magnified_view.h"
#include "run/movie_recording.h"
#include "ui/movie_file.h"
#include "run/pacer.h"
#include "run/run_session.h"
#include "ui/window_main.h"
#include "ui_CellForm.h"

class QShortcut;
class QTimer;

// Start-up choices for the window: its command line, and what tests put in
// place of the clock and the dialogs.
struct TFormOptions : TWindowOptions {
  // The cell-size field's starting text as typed, in place of the cell size:
  // also a text that is no cell size.
  std::optional<std::string> CellSizeText;
  // Nanoseconds from any fixed start; all the window's timing reads it.
  // None: a monotonic clock (tests drive their own).
  std::function<int64_t()> Clock;
  // Replaces the message box for errors, from the first handler on (tests).
  std::function<void(const std::string& message)> ShowError;
  // Replace the file dialogs (tests): given the suggested file name, the
  // chosen path, or "" to cancel. "save image", "save run", "open run",
  // "record movie".
  std::function<std::string(const std::string& suggestedName)> AskImagePath;
  std::function<std::string(const std::string& suggestedName)> AskRunPath;
  std::function<std::string()> AskOpenRunPath;
  std::function<std::string(const std::string& suggestedName)> AskMoviePath;
};

// The main window: the drawing panel and the controls of the form
// description (Ui::Form1, by their names there), wired to the run it shows
// (TRunSession) and to the pacer that says when it steps and shows
// (TPacer).
class TForm1 : public QWidget, public Ui::Form1 {
 public:
  explicit TForm1(const TFormOptions& options = {}, QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  QTimer* Timer1 = nullptr;  // steps the world
  // The magnified view, a window of its own; hidden until asked for.
  TMagnifiedView* MagnifiedView = nullptr;

  TRunSession Session;
  // The session's world and run record, by the names the form gives them.
  TWorld& World = Session.World;
  TRunRecord& Record = Session.Record;
  // What the panel shows of the world, painted at each screen update.
  TPicture Picture;

  // Shows the message of an error that stopped a handler. By default a
  // critical message box; tests put their own function here.
  std::function<void(const std::string& message)> ShowError;
  // Ask where "save image", "save run" and "record movie" write and what
  // "open run" reads; by default file dialogs.
  std::function<std::string(const std::string& suggestedName)> AskImagePath;
  std::function<std::string(const std::string& suggestedName)> AskRunPath;
  std::function<std::string()> AskOpenRunPath;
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
  // A step setting's scroll bar moved.
  void SettingBarChange(QScrollBar* bar);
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

  // Goes to a step of the present run, back or forward (TRunSession::GoTo),
  // and shows it. Steps for at most kGoToSliceNs at a time: the rest goes
  // on from the event loop, a slice at a time, each shown with its count;
  // meanwhile the timer and "one step" do not step, and "start / stop" or
  // Escape stops it where it is.
  void GoToStep(int64_t step);
  bool GoingToStep() const { return Session.GoingTo().has_value(); }
  static constexpr int64_t kGoToSliceNs = TPacer::kScreenIntervalNs;
  int64_t FurthestStep() const { return Session.FurthestStep(); }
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
  int32_t Pace() const { return pacer_.Pace(); }
  // Sets the pace control to a pace of kPaces, or kPaceMax.
  void SetPace(int32_t pace);
  // Advances the world by steps steps, as stepping one at a time would,
  // and records them for the screen. Every way the window advances the
  // world goes through here. True when the steps ended early (a stop
  // condition held, a replayed file reached its end): the timer stops.
  bool StepWorld(int64_t steps);

  // Reads the run record in a file and replays it: the recorded setup, then
  // at each recorded step the recorded settings put into the controls,
  // until the step count of the record, where the timer stops. Throws, with
  // nothing changed, when the file cannot be read.
  void OpenRun(const std::string& path);
  // name: the record's file name, for the line that follows the replay.
  void StartReplay(const TRunRecord& record, const std::string& name = "");
  bool Replaying() const { return Session.Replaying(); }
  const TStopRule& StopRule() const { return Session.StopRule; }
  // Whether a movie is being recorded.
  bool Recording() const { return movie_.Recording(); }
  // The frames the last movie took (so far, while it is recorded).
  int64_t RecordedFrames() const { return movie_.Frames(); }
  static constexpr int32_t kMovieRate = TMovieRecording::kRate;

  // The keyboard shortcuts of the buttons: they work whatever has the focus,
  // in the magnified view too, and each button's tooltip names its keys.
  struct TShortcut {
    QPushButton* TForm1::*Button;
    const char* Keys;
  };
  static const std::vector<TShortcut>& Shortcuts();
  // Puts the focus into the field of "go to step", from anywhere.
  static constexpr const char* kGoToKeys = "Ctrl+G";

 private:
  void CreateControls();
  void Connect();
  void CreateShortcuts();
  // The settings' controls set from the settings table.
  void ShowSettingsTable();
  // A step setting's scroll bar, its value's caption and its other labels:
  // the controls the form description names with the setting's name in
  // their "setting", "settingValue" and "settingTitle" properties.
  struct TSettingBar {
    TSettingId Id;
    QScrollBar* Bar = nullptr;
    QLabel* Value = nullptr;
    std::vector<QLabel*> Titles;
  };
  void FindSettingBars();
  void ShowSettingValue(const TSettingBar& bar);
  // Runs a handler; an error it throws goes to ShowError, one box at a time.
  void RunHandler(const std::function<void()>& handler);
  void ScheduleScreenUpdate();
  // After a setup: the new seed shown.
  void ShowNewWorld();
  // The user changed a step setting: the session notes it.
  void NoteStepSettings();
  // The step settings' controls set to the session's: a replay's, not the
  // user's choice.
  void ShowStepSettings();
  // After the session stepped: the controls, the count, and a stop.
  bool ShowSteps(TRunSession::TStop stop);
  std::string AskPathInDialog(const char* title, const QStringList& filters, const char* suffix,
                              std::string& folder, const std::string& suggestedName);
  // Completes the movie being recorded (an error is shown) and unchecks
  // "record movie".
  void EndRecording();
  // The movie failed and is gone: "record movie" unchecked, the error shown.
  void MovieFailed(const std::string& error);
  void StartTimer();
  void ShowRunState();
  // The line below the stop condition: the replay's progress, or the last note.
  void ShowNote();
  // At kPaceMax: steps until the screen is due, then the screen.
  void RunFrame();
  // A slice of going to a step, and stopping it.
  void GoOnToStep();
  void CancelGoingTo();
  int64_t Now() const { return clock_(); }

  TFormOptions options_;
  std::function<int64_t()> clock_;
  TPacer pacer_;
  QTimer* screenTimer_ = nullptr;
  QTimer* goToTimer_ = nullptr;     // the next slice of going to a step
  QShortcut* cancelGoTo_ = nullptr;  // Escape, while going to a step
  std::optional<int64_t> stepCountToShow_;  // set by a step, shown with the screen
  bool showingError_ = false;
  bool viewPlaced_ = false;  // the magnified view has its first size and place
  // Where the last image, run and movie went, for the next dialog.
  std::string imageFolder_;
  std::string runFolder_;
  std::string movieFolder_;
  bool applyingReplay_ = false;  // the replay, not the user, sets the controls
  bool movingGoToBar_ = false;   // the bar follows the step shown: no request to go anywhere
  TRateMeter rate_;
  TMovieRecording movie_;
  std::vector<TSettingBar> settingBars_;
};

// The share of visited cells as the window shows it: "visited 23.4 %".
QString VisitedText(int64_t visitedCells, int64_t allCells);

// The application's way of showing an error: a critical message box with
// the message, over parent.
void ShowErrorBox(QWidget* parent, const std::string& message);
