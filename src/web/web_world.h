#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "run/coverage_history.h"
#include "run/run_session.h"
#include "simulation/picture.h"
#include "simulation/world.h"

// One world as the browser page drives it: a run (TRunSession) set up from
// the texts as typed or from a run record, stepped, its step settings
// changed by name, its composed picture as RGBA bytes. The run session
// follows a replayed record and notes the changes; this class turns the
// page's texts into its calls and its answers into texts. What the page's
// JavaScript calls (path_system_web.cpp) is this class one to one.
class TWebWorld {
 public:
  // Step counts reach JavaScript as Numbers, whole and exact up to 2^53 - 1;
  // a record saved at a later step is refused.
  static constexpr int64_t kMaxSteps = (int64_t{1} << 53) - 1;
  // The page never goes back to an earlier step, so its run keeps no
  // copies of the world (a WebAssembly module's memory only grows).
  static constexpr size_t kSnapshotBudgetBytes = 0;

  TWebWorld() = default;
  TWebWorld(const TWebWorld&) = delete;
  TWebWorld& operator=(const TWebWorld&) = delete;
  ~TWebWorld();

  // A new world; "" or the message, and then the world stays as it was.
  // An empty seed text takes a seed from the clock.
  std::string Setup(const std::string& cellSizeText, const std::string& agentsText, const std::string& seedText);
  // A run record set up and replayed to toStep (below 0: to its saved step
  // count); stepping on follows its changes up to its saved step count.
  // "" or the message ("line N: ...", or a step count above kMaxSteps), and
  // then the world stays as it was.
  std::string OpenRecord(const std::string& text, int64_t toStep);

  // Steps on, past the end of a replay too (which then ends).
  void Step(int64_t steps);
  // Steps one at a time, returning their trace rows.
  std::string StepTraced(int64_t steps);

  // Any setting of the table that changes between steps, by its name, with
  // its value as text ("157", "hill"): from the next step on, noted in the
  // record; a replay ends. "" or the message, and then nothing changes.
  std::string SetStepSetting(const std::string& name, const std::string& valueText);
  // The value of such a setting for the next step as text; "" for a name
  // that is not one.
  std::string StepSettingText(const std::string& name) const;

  // The composed picture, 4 bytes a pixel (R, G, B, A), row by row.
  const std::vector<uint8_t>& Picture();
  // The run since the setup, with the step count of now.
  std::string Record() const;

  const TWorld& World() const { return session_.World; }
  const TStepSettings& Settings() const { return session_.Settings; }
  // The share of visited cells over the run.
  const TCoverageHistory& Coverage() const { return session_.Coverage; }
  bool Replaying() const { return session_.Replaying(); }
  // The step count the replayed record was saved at, where its replay
  // ends; -1 when not replaying.
  int64_t ReplaySteps() const { return session_.ReplaySteps(); }

 private:
  void Run(int64_t steps, std::string* trace);

  TRunSession session_{kSnapshotBudgetBytes};
  // Painted again for each picture asked for, so that only the squares
  // whose colours changed are drawn.
  TPicture painted_;
  std::vector<uint8_t> picture_;
};
