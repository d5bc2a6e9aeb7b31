#pragma once
#include <cstdint>
#include <vector>

#include "platform/rounding.h"

class TCanvas;
class TRandom;

// A neighbour direction: column and row change, each -1, 0 or 1.
struct TDirection {
  int32_t dx = 0;
  int32_t dy = 0;
  bool operator==(const TDirection&) const = default;
};

constexpr int kRouletteWheel = 1;
constexpr int kHillClimbing = 2;

// One agent: its cell, heading, next step and what it sensed last.
class TAgent {
 public:
  // Chooses the next step from the sensed shares (strong scent) or by a
  // random turn (weak scent) and sets Heading, StepX and StepY.
  void ChangeHeading(int32_t angleThreshold, int32_t wiggleThreshold, int32_t selectionMode,
                     TRandom& random);
  // A red disc with a grey rim and a green stroke along the heading.
  void Paint(TCanvas& canvas) const;

  int32_t Column = 0;
  int32_t Row = 0;
  int32_t Kind = 0;
  int32_t CenterX = 0;
  int32_t CenterY = 0;
  int32_t Radius = 0;
  int32_t Heading = 0;  // whole degrees, 0 right, 90 down; kept in 0 .. 360
  int32_t StepX = 0;
  int32_t StepY = 0;
  std::vector<TDirection> Candidates;  // directions inside the angle window, in window order
  std::vector<double> Shares;          // each candidate's percentage of the window's chemical
  double ScentSum = 0.0;
};

// Degrees to radians and back, with pi taken as 3.141592654.
constexpr double kDegreesToRadians = 0.017453292522222223;
constexpr double kRadiansToDegrees = 57.29577950560105;

// The step (StepX, StepY) a heading points to: rounded cosine and sine.
TDirection StepOfHeading(int32_t heading);

// Octant 1 .. 8 of an angle in degrees (rounded half to even first), and
// the direction each octant stands for.
inline int OctantOf(double angle) {
  const int32_t rounded = RoundHalfEven(angle);
  if (rounded <= 45) return 1;
  if (rounded > 360) return 8;
  return (rounded - 1) / 45 + 1;
}
inline TDirection OctantDirection(int octant) {
  constexpr TDirection kOctantDirections[8] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  return kOctantDirections[octant - 1];
}

// Brings an angle into 0 .. 360 with at most one correction each way.
inline void NormalizeAngle(double& angle) {
  if (angle < 0) angle += 360;
  if (angle > 360) angle -= 360;
}
