#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/run_record.h"
#include "simulation/picture.h"
#include "simulation/world.h"

// One world as the browser page drives it: set up from the texts as typed
// or from a run record, stepped, its settings changed by hand (and noted in
// its run record), its composed picture as RGBA bytes. What the page's
// JavaScript calls (path_system_web.cpp) is this class one to one.
class TWebWorld {
 public:
  // Step counts reach JavaScript as Numbers, whole and exact up to 2^53 - 1;
  // a record saved at a later step is refused.
  static constexpr int64_t kMaxSteps = (int64_t{1} << 53) - 1;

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

  void Step(int64_t steps);
  // Steps one at a time, returning their trace rows.
  std::string StepTraced(int64_t steps);

  // From the next step on, noted in the record; a replay ends. "" or the
  // message, and then nothing changes.
  std::string SetAngle(int32_t value);
  std::string SetWiggle(int32_t value);
  std::string SetSelection(const std::string& name);  // "hill" or "roulette"
  std::string Selection() const;
  // Any setting of the table that changes between steps, by its name, with
  // its value as text ("157", "hill"); "" or the message, and then nothing
  // changes.
  std::string SetStepSetting(const std::string& name, const std::string& valueText);
  // The value of such a setting for the next step as text; "" for a name
  // that is not one.
  std::string StepSettingText(const std::string& name) const;

  // The composed picture, 4 bytes a pixel (R, G, B, A), row by row.
  const std::vector<uint8_t>& Picture();
  // The run since the setup, with the step count of now.
  std::string Record() const;

  const TWorld& World() const { return world_; }
  const TStepSettings& Settings() const { return settings_; }
  bool Replaying() const { return replay_.has_value(); }
  // The step count the replayed record was saved at, where its replay
  // ends; -1 when not replaying.
  int64_t ReplaySteps() const { return replay_ ? replay_->Steps : -1; }

 private:
  void Replace(TWorld& world, const TRunRecord& record, const std::optional<TRunRecord>& replay);
  std::string SetThreshold(TRecordedSetting setting, int32_t value);
  void Change(TRecordedSetting setting, int32_t value);
  void FollowReplay();
  void Run(int64_t steps, std::string* trace);

  TWorld world_;
  TStepSettings settings_;
  TRunRecord record_;
  TStepSettings recorded_;  // in force at the end of record_
  std::optional<TRunRecord> replay_;
  TChangeWalk replayWalk_;  // through replay_'s changes; a new one with each replay_
  // Painted again for each picture asked for, so that only the squares
  // whose colours changed are drawn.
  TPicture painted_;
  std::vector<uint8_t> picture_;
};
