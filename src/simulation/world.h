#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/raster.h"
#include "simulation/agenten.h"
#include "simulation/cell_P.h"
#include "simulation/field_table.h"

// What a setup reads: the cell-size and agent-count texts as typed, and the
// size of the drawing panel.
struct TSetupSettings {
  std::string CellSizeText = "4";
  std::string AgentCountText = "1";
  int32_t PanelWidth = 404;
  int32_t PanelHeight = 404;
};

// What each movement phase reads: thresholds in whole degrees (0 .. 180)
// and the selection method.
struct TStepSettings {
  int32_t AngleThreshold = 157;
  int32_t WiggleThreshold = 0;
  int32_t SelectionMode = kHillClimbing;
};

// A setup refused before anything was built (cell size or agent count out
// of range). Texts that are not integers raise ConvertError instead.
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int32_t kMinCellSize = 1;
constexpr int32_t kMaxCellSize = 10;

// The one world: grid geometry, cells, agents, the two image layers and
// the step count.
struct TWorld {
  bool Exists = false;
  int32_t CellSize = 0;
  int32_t HalfCell = 0;
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t PanelWidth = 0;
  int32_t PanelHeight = 0;
  // Cells row by row, so the row-outer, column-inner passes stream through
  // memory; use Cell(column, row).
  std::vector<TCell> Cells;
  std::vector<TAgent> Agents;  // the first one leads
  TFieldTable FieldTable;
  // Every cell's Chemical once more, row by row in one compact block, so a
  // step can find the bounds of its field update before it walks the cells
  // (UpdateFieldAndDrawWorld). The cells' own values are the ones that count.
  std::vector<double> FieldCopy;
  int64_t StepCount = 0;
  int64_t VisitedCells = 0;  // cells the lead agent has stood on since setup
  double FieldMax = 0.0;
  double FieldMin = 0.0;
  TCanvas CellLayer;
  TCanvas AgentLayer;
  uint64_t Seed = 0;  // every reseed of this setup starts from it
  TRandom Random;

  TCell& Cell(int32_t column, int32_t row) { return Cells[static_cast<size_t>(row) * Columns + column]; }
  const TCell& Cell(int32_t column, int32_t row) const {
    return Cells[static_cast<size_t>(row) * Columns + column];
  }
};

// Checks the setup texts without building anything: ConvertError for a text
// that is not an integer, SetupError for a value out of range.
void CheckSetupSettings(const TSetupSettings& settings);

// Builds a new world from the settings, reseeding from seed, and paints its
// initial state. Throws (ConvertError, SetupError) before changing the world
// when a setting is bad.
void SetupWorld(TWorld& world, const TSetupSettings& settings, uint64_t seed);
// One time step: field update and repaint (UpdateFieldAndDrawWorld),
// movement, step count.
void SimulationStep(TWorld& world, const TStepSettings& settings);
void TearDownWorld(TWorld& world);

// The steps of setup and of a time step, exposed for tests and tools.
void CreateLayers(TWorld& world);
void ReleaseLayers(TWorld& world);
void ClearAgentLayer(TWorld& world);
void CreateCells(TWorld& world);
void ResetCells(TWorld& world);
void CreateAgents(TWorld& world, int32_t count);
void PlaceAgents(TWorld& world);
void WrapCell(const TWorld& world, int32_t& column, int32_t& row);
int32_t PixelDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void UpdateField(TWorld& world, int32_t leadColumn, int32_t leadRow);
void DrawWorld(TWorld& world);
// UpdateField followed by DrawWorld, with the same results, in one walk
// over the cells.
void UpdateFieldAndDrawWorld(TWorld& world, int32_t leadColumn, int32_t leadRow);
void Sense(const TWorld& world, TAgent& agent, int32_t angleThreshold);
void MoveAgents(TWorld& world, const TStepSettings& settings);

// The composed picture of the two layers, as the panel shows it.
std::vector<TColor> ComposedPicture(const TWorld& world);
