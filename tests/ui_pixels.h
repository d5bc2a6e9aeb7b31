#pragma once
// Pixels of what the window shows, for comparing with the world's picture.
#include <QImage>

#include <vector>

#include "platform/raster.h"
#include "ui/CellForm.h"

inline std::vector<TColor> PixelsOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::vector<TColor> pixels;
  pixels.reserve(static_cast<size_t>(rgb.width()) * rgb.height());
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) pixels.push_back(rgb.pixel(x, y) | 0xFF000000u);
  return pixels;
}

// The 400 x 400 the panel shows, from the top-left of a 404-wide picture.
inline std::vector<TColor> VisiblePart(const std::vector<TColor>& picture) {
  std::vector<TColor> part;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) part.push_back(picture[static_cast<size_t>(y) * 404 + x]);
  return part;
}

// The inside of the drawing panel, less its 2-pixel sunken border.
inline std::vector<TColor> PanelInside(TForm1& form) {
  return PixelsOf(form.ZeichenPanel->grab().toImage().copy(2, 2, 400, 400));
}
