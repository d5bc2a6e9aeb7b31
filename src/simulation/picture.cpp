#include "simulation/picture.h"

#include <algorithm>

#include "simulation/cell_P.h"
#include "simulation/cell_rows.h"
#include "simulation/picture_kernels.h"

namespace {

// Squares at least this many pixels wide keep their colours: see Paint.
constexpr int32_t kShortestChangedSquares = 8;

void MakeLayers(const TWorld& world, TPicture& picture) {
  picture.CellLayer = TCanvas(world.PanelWidth, world.PanelHeight);
  picture.AgentLayer = TCanvas(world.PanelWidth, world.PanelHeight);
  picture.ShownVersion = 0;
  picture.PaintedCellSize = world.CellSize;
}

void ClearAgentLayer(TCanvas& canvas) {
  canvas.BrushColor = clWhite;
  canvas.PenColor = clWhite;
  canvas.Rectangle(0, 0, canvas.Width(), canvas.Height());
}

void PaintCells(const TWorld& world, TPicture& picture) {
  TCellRowPainter painter(picture.CellLayer, world.CellSize, world.HalfCell, world.Columns);
  if (!painter.PaintsAnything()) return;
  // Where squares do not overlap, the picture keeps the colours the layer
  // shows, and while the layer shows the last paint only the squares whose
  // colours changed are drawn again. That pays for large squares only: at
  // the smaller cell sizes most cells change colour from one step to the
  // next, and finding them costs more than drawing them.
  const bool keepsColors = !painter.SquaresOverlap() && 2 * world.HalfCell >= kShortestChangedSquares;
  if (!keepsColors) {
    picture.ShownPens.clear();
    picture.ShownBrushes.clear();
  }
  const bool known = keepsColors && picture.ShownVersion != 0 &&
                     picture.ShownVersion == picture.CellLayer.Version() &&
                     picture.ShownCellSize == world.CellSize && picture.ShownPens.size() == world.CellCount();
  if (keepsColors) {
    picture.ShownPens.resize(world.CellCount());
    picture.ShownBrushes.resize(world.CellCount());
  }
  std::vector<TColor> pens(static_cast<size_t>(world.Columns)), brushes(pens.size());
  const double scale = ShadeScale(world.ShadeMin, world.ShadeMax);
  const TShadeRowFunction shadeRow = ActivePictureKernel().ShadeRow;
  for (int32_t i = 0; i < world.Rows; ++i) {
    const size_t first = world.CellIndex(0, i);
    shadeRow(&world.Chemical[first], &world.Visited[first], world.Columns, world.ShadeMin, scale, pens.data(),
             brushes.data());
    if (!keepsColors) {
      painter.PaintRow(pens.data(), brushes.data(), i);
      continue;
    }
    TColor* const shownPens = &picture.ShownPens[first];
    TColor* const shownBrushes = &picture.ShownBrushes[first];
    if (known)
      painter.PaintChangedSquares(pens.data(), brushes.data(), shownPens, shownBrushes, i);
    else
      painter.PaintRow(pens.data(), brushes.data(), i);
    std::copy(pens.begin(), pens.end(), shownPens);
    std::copy(brushes.begin(), brushes.end(), shownBrushes);
  }
  picture.ShownVersion = keepsColors ? picture.CellLayer.Version() : 0;
  picture.ShownCellSize = world.CellSize;
}

}  // namespace

void Paint(const TWorld& world, TPicture& picture) {
  if (picture.Width() != world.PanelWidth || picture.Height() != world.PanelHeight ||
      picture.PaintedCellSize != world.CellSize)
    MakeLayers(world, picture);
  ClearAgentLayer(picture.AgentLayer);
  PaintCells(world, picture);
  for (const TAgentMark& mark : world.PaintedAgents) {
    TAgent agent;
    agent.CenterX = mark.CenterX;
    agent.CenterY = mark.CenterY;
    agent.Radius = mark.Radius;
    agent.Heading = mark.Heading;
    agent.Paint(picture.AgentLayer);
  }
}

std::vector<TColor> ComposedPicture(const TWorld& world) {
  TPicture picture;
  Paint(world, picture);
  return picture.Pixels();
}
