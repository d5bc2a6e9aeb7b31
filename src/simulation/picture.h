#pragma once
#include <cstdint>
#include <vector>

#include "platform/raster.h"
#include "simulation/world.h"

// A picture of a world, as the drawing panel shows it: the cell layer (a
// grey square per cell, darker for more chemical, green inside once
// visited) and the agent layer (the agents where the last step drew them).
// Paint makes it from a world; the world knows nothing of its pictures, and
// a front end keeps as many as it needs.
//
// A picture painted again and again (the window, frames) draws only the
// squares whose colours changed where that pays; the pixels are always
// those of painting every cell afresh.
struct TPicture {
  TCanvas CellLayer;
  TCanvas AgentLayer;
  // The pen and brush of each cell's square as the cell layer shows them,
  // valid while the layer's version is ShownVersion (0: nothing known) and
  // the grid is that of ShownCellSize.
  std::vector<TColor> ShownPens;
  std::vector<TColor> ShownBrushes;
  uint64_t ShownVersion = 0;
  int32_t ShownCellSize = 0;
  // The cell size the layers were last painted at: a picture painted at
  // another one starts from white layers, as a new picture would.
  int32_t PaintedCellSize = 0;

  int32_t Width() const { return CellLayer.Width(); }
  int32_t Height() const { return CellLayer.Height(); }
  // The two layers composed, as the panel shows them: 0xFFRRGGBB, row by
  // row, Width() x Height().
  std::vector<TColor> Pixels() const { return ComposeLayers(CellLayer, AgentLayer); }
  // The same pixels as bytes, four a pixel (red, green, blue, alpha), into
  // rgba (resized to fit): what a browser's canvas takes.
  void PixelsRgba(std::vector<uint8_t>& rgba) const { ComposeLayersRgba(CellLayer, AgentLayer, rgba); }
};

// Paints the world as it stands: the cells shaded between the bounds of
// its last repaint (TWorld::ShadeMin and ShadeMax), the agents where that
// repaint found them. The layers take the world's panel size.
void Paint(const TWorld& world, TPicture& picture);
// The composed pixels of a new picture of the world.
std::vector<TColor> ComposedPicture(const TWorld& world);
