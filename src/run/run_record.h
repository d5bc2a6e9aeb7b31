#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/capped_file.h"
#include "simulation/setting_values.h"
#include "simulation/settings_table.h"
#include "simulation/world.h"

// A run of the window as "save run" writes it and a replay reads it: the
// setup (seed, cell size, agent count), the step settings in force at the
// first step, and every later change of a step setting with the step at
// which it first took effect. Its size grows with the changes, not with
// the steps. A small text file, one setting a line, each line a recorded
// row of the settings table by its record key:
//
//   path-system run version 1
//   seed 7
//   cell-size 4
//   agents 1
//   steps 8000
//   angle 157
//   ...             (the other step settings in force at step 1)
//   at 3000 angle 90
//   end
//
// "steps" is the step count when the run was saved. "at S KEY VALUE": from
// step S on (2 to steps + 1; steps + 1 is a change made after the last step
// and before saving), KEY has VALUE. Changes come by step, at most one per
// setting and step. Lines starting with '#' and empty lines are ignored.

inline constexpr int32_t kRunRecordVersion = 1;

// A setting a record's "at" lines change: one that reaches the world's step
// settings (TSettingReach::Step).
using TRecordedSetting = TSettingId;

struct TSettingChange {
  int64_t Step = 0;  // the first step that runs with Value
  TRecordedSetting Setting = TRecordedSetting::Angle;
  int32_t Value = 0;

  bool operator==(const TSettingChange&) const = default;
};

struct TRunRecord {
  // The head's settings: the seed (always there), the setup and the step
  // settings in force from step 1. The settings a record has no line for
  // keep their defaults, and so does the steps setting: the step count a
  // record holds is Steps.
  TSettingValues Settings = [] {
    TSettingValues values;
    values.Seed = 0;
    return values;
  }();
  int64_t Steps = 0;                    // the step count when saved; a window may pass a run's largest --steps
  std::vector<TSettingChange> Changes;  // by step; each one a new value

  uint64_t Seed() const { return Settings.Seed.value_or(0); }
  bool operator==(const TRunRecord&) const = default;
};

// A record of a world just set up: its seed, cell size and agents, no steps,
// the given settings from step 1 on.
TRunRecord NewRunRecord(const TWorld& world, const TStepSettings& settings);

// Notes that setting has value from step on (step 1 or less: from the
// start). Steps come in order; a second change at the same step replaces
// the first, and a change back to the value already in force is dropped.
void RecordChange(TRunRecord& record, int64_t step, TRecordedSetting setting, int32_t value);

// Notes in record the settings in force from step on: RecordChange for each
// setting whose value differs from inForce, the settings in force at the
// record's end before the call, which then holds settings. Only a setting
// that changes is looked up, so noting the settings at every change of a
// replay costs what the changes cost, not the record's length each time.
void RecordSettings(TRunRecord& record, int64_t step, const TStepSettings& settings, TStepSettings& inForce);

// Puts a change into the settings it changes.
void ApplyChange(TStepSettings& settings, const TSettingChange& change);
// The step settings in force at step (1 is the first step). Reads the
// changes up to step: for one look; a replay walks (below).
TStepSettings SettingsAtStep(const TRunRecord& record, int64_t step);
// The first step after step at which a setting changes; INT64_MAX if none.
int64_t NextChangeAfter(const TRunRecord& record, int64_t step);

// Where a walk through a record's changes stands: the settings in force at
// a step and the first change after it. A replay asks for its steps in
// order, so each change is put in once and following a whole record is
// linear in its changes. A walk belongs to one record: start a new one
// (TChangeWalk{}) for another.
struct TChangeWalk {
  int64_t Step = 0;        // the step Settings are in force at; 0: not started
  size_t Next = 0;         // the first change after Step
  TStepSettings Settings;  // in force at Step
};
// Moves walk to step and gives the settings in force there. From a step
// before the walk's it starts again at the record's start.
const TStepSettings& WalkTo(const TRunRecord& record, TChangeWalk& walk, int64_t step);

// The record as text, in the format above.
std::string RunRecordText(const TRunRecord& record);
// Reads a record from text. False with one line in error, "line N: ...",
// for a record that is truncated, out of order, out of range or of an
// unknown version; record is then unchanged.
bool ParseRunRecord(const std::string& text, TRunRecord& record, std::string& error);

// What a run record file may hold: more than any record of a run needs; a
// file this large is not one.
inline constexpr TFileCaps kRunRecordCaps{.MaxBytes = 64 << 20};

// Reads the record in a file: false with "PATH: ..." in error.
bool ReadRunRecordFile(const std::string& path, TRunRecord& record, std::string& error);
// What a refusal of a file past kRunRecordCaps says after its name.
inline constexpr const char* kRunRecordTooLarge = "too large for a run record";
// Writes the record to a file whole (a temporary file renamed into place).
bool WriteRunRecordFile(const std::string& path, const TRunRecord& record, std::string& error);

// The file names "save run" and "save image" propose for a moment of a
// run: path-system-<seed>-step-<count>.run and .png; "record movie" with
// the extension of the kind of movie it proposes.
std::string RunRecordFileName(uint64_t seed, int64_t stepCount);
std::string ImageFileName(uint64_t seed, int64_t stepCount);
std::string MovieFileName(uint64_t seed, int64_t stepCount, const char* extension);

// The headless command line that runs the record's setup and starting
// settings for steps steps: the whole run when nothing changes up to then.
std::string PlainRunCommand(const TRunRecord& record, int64_t steps);

// The format in a few lines, for the usage text.
std::string RunRecordHelp();
