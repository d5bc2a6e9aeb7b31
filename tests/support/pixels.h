#pragma once
// Pixels of what the window shows, against the world's picture.
#include <QImage>
#include <QLabel>
#include <QRect>

#include <cstdint>
#include <vector>

#include "platform/raster.h"
#include "ui/CellForm.h"

// An image's pixels, row by row, opaque.
inline std::vector<TColor> PixelsOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  std::vector<TColor> pixels;
  pixels.reserve(static_cast<size_t>(rgb.width()) * rgb.height());
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x) pixels.push_back(rgb.pixel(x, y) | 0xFF000000u);
  return pixels;
}

inline QImage PictureOf(const std::vector<TColor>& pixels, int width, int height) {
  return QImage(reinterpret_cast<const uchar*>(pixels.data()), width, height, width * 4, QImage::Format_RGB32)
      .copy();
}

// Pixels of `shown` inside `place` that differ from `picture` scaled up by
// `scale` (nearest neighbour), alpha aside; -1 when the place is not the
// size of the scaled picture or does not lie inside what is shown.
inline int64_t DifferingPixels(const QImage& shown, const QRect& place, const QImage& picture, int scale = 1) {
  if (place.size() != picture.size() * scale || !shown.rect().contains(place)) return -1;
  int64_t differing = 0;
  for (int y = 0; y < place.height(); ++y)
    for (int x = 0; x < place.width(); ++x)
      if ((shown.pixel(place.left() + x, place.top() + y) | 0xFF000000u) !=
          (picture.pixel(x / scale, y / scale) | 0xFF000000u))
        ++differing;
  return differing;
}

// The drawing panel as it is on the screen: 404 x 404, a 2-pixel sunken
// border around the 400 x 400 it shows of the picture.
inline QImage GrabPanel(TForm1& form) { return form.ZeichenPanel->grab().toImage(); }

// Pixels of a grabbed panel's inside that differ from the top-left
// 400 x 400 of a 404 x 404 picture; -1 when the panel is not 404 x 404.
inline int64_t PanelDiffers(const QImage& panel, const std::vector<TColor>& picture) {
  if (panel.size() != QSize(404, 404) || picture.size() != 404u * 404u) return -1;
  return DifferingPixels(panel, QRect(2, 2, 400, 400), PictureOf(picture, 404, 404).copy(0, 0, 400, 400));
}

// What the panel shows against the world's picture now.
inline int64_t PanelDiffersFromWorld(TForm1& form) { return PanelDiffers(GrabPanel(form), ComposedPicture(form.World)); }

// The screen shows the world as it is now: its step count and its picture.
inline bool ScreenShowsWorld(TForm1& form) {
  return form.lbl_Steps->text() == QString::number(form.World.StepCount) && PanelDiffersFromWorld(form) == 0;
}
