#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/raster.h"
#include "simulation/agenten.h"
#include "simulation/cell_P.h"
#include "simulation/field_table.h"
#include "simulation/settings_table.h"

// A setup as the window's fields hold it: the cell-size and agent-count
// texts as typed, and the size of the drawing panel; read into a TSetup.
struct TSetupTexts {
  std::string CellSizeText = std::to_string(SettingDefault(TSettingId::CellSize));
  std::string AgentCountText = std::to_string(SettingDefault(TSettingId::Agents));
  int32_t PanelWidth = 404;
  int32_t PanelHeight = 404;
  // Make and paint the layers at setup. A world that never shows a picture
  // (a sweep's run) leaves them out; the first picture asked for makes them.
  bool Layers = true;
};

// A setup in numbers, where they are known (a sweep's run, a run record);
// the texts above are the window's fields as typed.
struct TSetup {
  int32_t CellSize = SettingDefault(TSettingId::CellSize);
  int32_t AgentCount = SettingDefault(TSettingId::Agents);
  int32_t PanelWidth = 404;
  int32_t PanelHeight = 404;
  bool Layers = true;
};

// What each movement phase reads: thresholds in whole degrees (0 .. 180)
// and the selection method.
struct TStepSettings {
  int32_t AngleThreshold = SettingDefault(TSettingId::Angle);
  int32_t WiggleThreshold = SettingDefault(TSettingId::Wiggle);
  int32_t SelectionMode = SettingDefault(TSettingId::Selection);
};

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

// The one world: grid geometry, the field, agents, the two image layers and
// the step count.
//
// The field is plain arrays, row by row (index row * Columns + column), and
// a step touches nothing else of the cells: every cell's Chemical, its
// Visited flag and its State (the Kind of the last agent that moved onto
// it). What a TCell also holds (its centre and size, its Distance from the
// lead cell, the Shade and the scale bounds of its last paint) follows from
// the geometry and from a few values of the world; CellAt puts it together.
//
// The layers are painted only when something reads them (PaintWorld,
// ComposedPicture): every step repaints every cell and wipes the agent
// layer, so the picture of a moment depends only on that moment, and
// painting it once gives exactly the pixels that painting every step would
// have left.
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
  // The bounds the last paint shaded the cells with.
  double ShadeMax = 1.0;
  double ShadeMin = 0.0;
  // The lead cell of the last field update (each cell's Distance), if any.
  bool FieldUpdated = false;
  int32_t LeadColumn = 0;
  int32_t LeadRow = 0;
  // The agents as the last paint drew them: before that step's move.
  std::vector<TAgentMark> PaintedAgents;
  // The layers show the world as it stands; false once a step has run
  // since they were painted.
  bool LayersCurrent = false;
  TCanvas CellLayer;
  TCanvas AgentLayer;
  // The pen and brush of each cell's square as the cell layer shows them,
  // valid while the layer's version is ShownVersion (0: nothing known): the
  // next paint then redraws only the squares whose colours changed.
  std::vector<TColor> ShownPens;
  std::vector<TColor> ShownBrushes;
  uint64_t ShownVersion = 0;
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

// Builds a new world from the settings, reseeding from seed, and paints its
// initial state. Throws (ConvertError, SetupError) before changing the world
// when a setting is bad.
void SetupWorld(TWorld& world, const TSetupTexts& settings, uint64_t seed);
// The same from numbers; throws SetupError before changing the world when
// one is out of range.
void SetupWorld(TWorld& world, const TSetup& setup, uint64_t seed);
// One time step: field update, repaint (DrawWorld; the pixels follow when
// read), movement, step count.
void SimulationStep(TWorld& world, const TStepSettings& settings);
// `steps` time steps with the same settings: the same world as that many
// calls of SimulationStep, with up to kMaxStepsPerPass steps done in one
// pass over the field. The trace of a step needs its own call.
void SimulationSteps(TWorld& world, const TStepSettings& settings, int64_t steps);
constexpr int kMaxStepsPerPass = 8;
void TearDownWorld(TWorld& world);

// The cell in column `column` and row `row` with every field of a TCell.
TCell CellAt(const TWorld& world, int32_t column, int32_t row);
// Every cell, row by row.
std::vector<TCell> AllCells(const TWorld& world);

// The steps of setup and of a time step, exposed for tests and tools.
void CreateLayers(TWorld& world);
void ReleaseLayers(TWorld& world);
void ClearAgentLayer(TWorld& world);
void CreateCells(TWorld& world);
void ResetCells(TWorld& world);
void CreateAgents(TWorld& world, int32_t count);
void PlaceAgents(TWorld& world);
void WrapCell(const TWorld& world, int32_t& column, int32_t& row);
void UpdateField(TWorld& world, int32_t leadColumn, int32_t leadRow);
// The repaint of a step: each cell shaded with the bounds it holds, then
// handed those of the last update; the agents drawn where they stand. The
// pixels are made when read.
void DrawWorld(TWorld& world);
void Sense(const TWorld& world, TAgent& agent, int32_t angleThreshold);
void MoveAgents(TWorld& world, const TStepSettings& settings);

// Brings the two layers up to date with the world.
void PaintWorld(TWorld& world);
// The composed picture of the two layers, as the panel shows it.
std::vector<TColor> ComposedPicture(TWorld& world);
