#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/random.h"
#include "simulation/agenten.h"
#include "simulation/field_table.h"
#include "simulation/setting_values.h"
#include "simulation/settings_table.h"

// A setup as the window's fields hold it: the cell-size and agent-count
// texts as typed, and the size of the drawing panel; read into a TSetup.
struct TSetupTexts {
  std::string CellSizeText = std::to_string(SettingDefault(TSettingId::CellSize));
  std::string AgentCountText = std::to_string(SettingDefault(TSettingId::Agents));
  int32_t PanelWidth = 404;
  int32_t PanelHeight = 404;
};

// A setup in numbers, where they are known (a sweep's run, a run record);
// the texts above are the window's fields as typed.
struct TSetup {
  int32_t CellSize = SettingDefault(TSettingId::CellSize);
  int32_t AgentCount = SettingDefault(TSettingId::Agents);
  int32_t PanelWidth = 404;
  int32_t PanelHeight = 404;
};

// What each movement phase reads: thresholds in whole degrees (0 .. 180)
// and the selection method.
struct TStepSettings {
  int32_t AngleThreshold = SettingDefault(TSettingId::Angle);
  int32_t WiggleThreshold = SettingDefault(TSettingId::Wiggle);
  int32_t SelectionMode = SettingDefault(TSettingId::Selection);

  bool operator==(const TStepSettings&) const = default;
};

// Where each step setting (TSettingReach::Step) lives in TStepSettings: the
// one place that pairs them, by name.
struct TStepField {
  TSettingId Id;
  int32_t TStepSettings::*Field;
};
inline constexpr TStepField kStepFields[] = {
    {TSettingId::Angle, &TStepSettings::AngleThreshold},
    {TSettingId::Wiggle, &TStepSettings::WiggleThreshold},
    {TSettingId::Selection, &TStepSettings::SelectionMode},
};
constexpr bool EachStepSettingHasOneField() {
  for (const TSetting& setting : kSettings) {
    int fields = 0;
    for (const TStepField& field : kStepFields) fields += field.Id == setting.Id ? 1 : 0;
    if (fields != (setting.Reach == TSettingReach::Step ? 1 : 0)) return false;
  }
  return true;
}
static_assert(EachStepSettingHasOneField(), "kStepFields pairs each step setting, and only those, with one field");

// The setup and the step settings of a run's values: the one place where
// the values meet the world's own structs, field by field. The setup has
// the window's 404 x 404 panel.
TSetup SetupOf(const TSettingValues& values);
TStepSettings StepSettingsOf(const TSettingValues& values);
// The other way: step's values put into values; and the values of a world
// set up (its seed, cell size and agent count) stepping with step, the
// settings of neither at their defaults.
void PutStepSettings(TSettingValues& values, const TStepSettings& step);
struct TWorld;
TSettingValues SettingValuesOf(const TWorld& world, const TStepSettings& step);

// Puts the value of a setting that reaches the world (Setup or Step in the
// settings table) into the setup or the step settings; the others change
// neither.
void ApplySetting(TSettingId id, int32_t value, TSetup& setup, TStepSettings& step);
// The value of a Step setting in the step settings (0 for any other).
int32_t StepSettingValue(const TStepSettings& step, TSettingId id);

// A setup refused before anything was built (cell size or agent count out
// of range). Texts that are not integers raise ConvertError instead.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int32_t kMinCellSize = SettingMin(TSettingId::CellSize);
constexpr int32_t kMaxCellSize = SettingMax(TSettingId::CellSize);

// Where an agent was drawn: what its disc and heading stroke need.
struct TAgentMark {
  int32_t CenterX = 0;
  int32_t CenterY = 0;
  int32_t Radius = 0;
  int32_t Heading = 0;
};

// The one world: grid geometry, the field, the cells' state, the agents
// and the step count. It never paints: a picture (picture.h) is made from
// it when something shows it.
//
// The field is plain arrays, row by row (index row * Columns + column), and
// a step touches nothing else of the cells: every cell's Chemical, its
// Visited flag and its State (the Kind of the last agent that moved onto
// it). What a TCell also holds (its centre and size, its Distance from the
// lead cell, the Shade and the scale bounds of its last paint) follows from
// the geometry and from a few values of the world.
//
// A step repaints every cell with the bounds it holds and draws the agents
// where they stand before they move; the world keeps what that repaint
// needs (ShadeMax, ShadeMin, PaintedAgents), so the picture of a moment
// depends only on that moment, and painting it once gives exactly the
// pixels that painting every step would have left.
struct TWorld {
  bool Exists = false;
  int32_t CellSize = 0;
  int32_t HalfCell = 0;
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t PanelWidth = 0;
  int32_t PanelHeight = 0;
  std::vector<double> Chemical;
  std::vector<uint8_t> Visited;
  std::vector<int32_t> State;
  std::vector<TAgent> Agents;  // the first one leads
  // The increments by torus offset, shared by every world of the same grid
  // (a sweep sets up many).
  std::shared_ptr<const TFieldTable> FieldTable;
  int64_t StepCount = 0;
  int64_t VisitedCells = 0;            // cells the lead agent has stood on since setup
  int64_t FirstFullCoverageStep = -1;  // the step that visited the last cell; -1 until then
  double FieldMax = 0.0;  // bounds of the last field update
  double FieldMin = 0.0;
  // The bounds every cell holds for its next paint (TCell::ScaleMax and
  // ScaleMin): 1.0 and 0.0 after setup, then those of the last update that
  // was painted.
  double ScaleMax = 1.0;
  double ScaleMin = 0.0;
  // The bounds the last repaint shaded the cells with.
  double ShadeMax = 1.0;
  double ShadeMin = 0.0;
  // The lead cell of the last field update (each cell's Distance), if any.
  bool FieldUpdated = false;
  int32_t LeadColumn = 0;
  int32_t LeadRow = 0;
  // The agents as the last repaint drew them: before that step's move.
  std::vector<TAgentMark> PaintedAgents;
  uint64_t Seed = 0;  // every reseed of this setup starts from it
  TRandom Random;

  size_t CellCount() const { return Chemical.size(); }
  size_t CellIndex(int32_t column, int32_t row) const { return static_cast<size_t>(row) * Columns + column; }
};

// Checks the setup texts without building anything: ConvertError for a text
// that is not an integer, SetupError for a value out of range.
void CheckSetupTexts(const TSetupTexts& settings);

// The cell-size field as a front end keeps it while it is typed in: a value
// above the largest cell size becomes the largest, one below the smallest
// the smallest, any other integer text stays as typed ("007" too). Throws
// ConvertError for a text that is not an integer (the field then stays as
// typed).
std::string CellSizeFieldText(const std::string& text);

// Builds a new world from the settings, reseeding from seed. Throws (ConvertError, SetupError) before changing the world
// when a setting is bad.
void SetupWorld(TWorld& world, const TSetupTexts& settings, uint64_t seed);
// The same from numbers; throws SetupError before changing the world when
// one is out of range.
void SetupWorld(TWorld& world, const TSetup& setup, uint64_t seed);
// `steps` time steps with the same settings (one by default): field update,
// repaint (the bounds and agents a picture shows), movement, step count,
// each step in turn. Up to kMaxStepsPerPass steps are done in one pass over
// the field. A trace row needs a call of one step.
void SimulationStep(TWorld& world, const TStepSettings& settings, int64_t steps = 1);
constexpr int kMaxStepsPerPass = 8;
void TearDownWorld(TWorld& world);
