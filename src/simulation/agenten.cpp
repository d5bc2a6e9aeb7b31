#include "simulation/agenten.h"

#include <cmath>

#include "platform/random.h"
#include "platform/raster.h"
#include "platform/rounding.h"

namespace {
constexpr TDirection kOctantDirections[8] = {
    {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
}

int OctantOf(double angle) {
  const int32_t rounded = RoundHalfEven(angle);
  if (rounded <= 45) return 1;
  if (rounded > 360) return 8;
  return (rounded - 1) / 45 + 1;
}

TDirection OctantDirection(int octant) { return kOctantDirections[octant - 1]; }

void NormalizeAngle(double& angle) {
  if (angle < 0) angle += 360;
  if (angle > 360) angle -= 360;
}

TDirection StepOfHeading(int32_t heading) {
  const double a = heading * kDegreesToRadians;
  return {RoundHalfEven(std::cos(a)), RoundHalfEven(std::sin(a))};
}

void TAgent::ChangeHeading(int32_t angleThreshold, int32_t wiggleThreshold, int32_t selectionMode,
                           TRandom& random) {
  if (ScentSum > 3.0) {
    size_t chosen = 0;
    if (selectionMode == kRouletteWheel) {
      const int32_t d = random.RandomInt(100);
      // Rounding can leave the running sum a hair below 100; then the last
      // candidate is the one the wheel stops at.
      chosen = Candidates.size() - 1;
      double sum = 0.0;
      for (size_t i = 0; i < Shares.size(); ++i) {
        sum += Shares[i];
        if (!(sum < d)) {
          chosen = i;
          break;
        }
      }
    } else {
      double best = 0.0;
      for (size_t i = 0; i < Shares.size(); ++i) {
        if (Shares[i] > best) {
          best = Shares[i];
          chosen = i;
        }
      }
    }
    StepX = Candidates[chosen].dx;
    StepY = Candidates[chosen].dy;
    Heading = RoundHalfEven(std::atan2(static_cast<double>(StepY), static_cast<double>(StepX)) *
                            kRadiansToDegrees);
    const int32_t w = random.RandomInt(wiggleThreshold + 1);
    const int32_t s = 2 * random.RandomInt(2) - 1;
    Heading += w * s;
  } else {
    const int32_t t = random.RandomInt(angleThreshold + 1);
    const int32_t s = 2 * random.RandomInt(2) - 1;
    Heading += t * s;
    const TDirection step = StepOfHeading(Heading);
    StepX = step.dx;
    StepY = step.dy;
  }
  if (Heading < 0) Heading += 360;
  if (Heading > 360) Heading -= 360;
}

void TAgent::Paint(TCanvas& canvas) const {
  canvas.PenWidth = 1;
  canvas.PenColor = clGray;
  canvas.BrushColor = clRed;
  canvas.Ellipse(CenterX - Radius, CenterY - Radius, CenterX + Radius, CenterY + Radius);
  canvas.PenColor = clGreen;
  canvas.MoveTo(CenterX, CenterY);
  const double a = Heading * kDegreesToRadians;
  canvas.LineTo(CenterX + 6 * RoundHalfEven(std::cos(a)), CenterY + 6 * RoundHalfEven(std::sin(a)));
}
