#include "simulation/agenten.h"

#include <cmath>

#include "platform/random.h"
#include "platform/raster.h"
#include "platform/rounding.h"

namespace {

TDirection StepOfHeadingComputed(int32_t heading) {
  const double a = heading * kDegreesToRadians;
  return {RoundHalfEven(std::cos(a)), RoundHalfEven(std::sin(a))};
}

// The headings a turn can leave before they are brought back into 0 ..
// 360: at most 180 either side.
constexpr int32_t kFirstTurnedHeading = -180;
constexpr int32_t kLastTurnedHeading = 540;

// StepOfHeading of every heading a turn can give, worked out once with
// the same cosine and sine, so the table holds exactly what they give.
struct TStepsOfHeadings {
  TDirection Steps[kLastTurnedHeading - kFirstTurnedHeading + 1];
  TStepsOfHeadings() {
    for (int32_t h = kFirstTurnedHeading; h <= kLastTurnedHeading; ++h)
      Steps[h - kFirstTurnedHeading] = StepOfHeadingComputed(h);
  }
};

// The heading after a strong scent chose the step (dx, dy), before the
// wiggle: the rounded angle of the step, for the nine steps there are.
struct THeadingsOfSteps {
  int32_t Headings[3][3];
  THeadingsOfSteps() {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        Headings[dy + 1][dx + 1] =
            RoundHalfEven(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * kRadiansToDegrees);
  }
};

int32_t HeadingOfStep(int32_t dx, int32_t dy) {
  static const THeadingsOfSteps table;
  if (dx < -1 || dx > 1 || dy < -1 || dy > 1)
    return RoundHalfEven(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * kRadiansToDegrees);
  return table.Headings[dy + 1][dx + 1];
}

}  // namespace

TDirection StepOfHeading(int32_t heading) {
  static const TStepsOfHeadings table;
  if (heading < kFirstTurnedHeading || heading > kLastTurnedHeading) return StepOfHeadingComputed(heading);
  return table.Steps[heading - kFirstTurnedHeading];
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
    Heading = HeadingOfStep(StepX, StepY);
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
