/*
 * Converts between paces, their names, their captions and the control's positions, all derived
 * from kPaces so that they agree.
 */
#include "run/pace_table.h"

#include <algorithm>

std::string PaceList() {
  std::string list;
  for (const int32_t pace : kPaces) list += (list.empty() ? "" : ", ") + std::to_string(pace);
  return list;
}

bool ParsePace(const std::string& text, int32_t& pace) {
  // The bound is inclusive so that the last position, kPaceMax, is tried too. Text must match a
  // name exactly: "0100" is refused, and pace is then left untouched.
  for (int position = 0; position <= kPaceCount; ++position)
    if (PaceName(PaceAtPosition(position)) == text) {
      pace = PaceAtPosition(position);
      return true;
    }
  return false;
}

std::string PaceName(int32_t pace) { return pace == kPaceMax ? kPaceMaxName : std::to_string(pace); }

int32_t PaceAtPosition(int position) {
  // Positions outside the list, negative ones included, give kPaceMax.
  return position >= 0 && position < kPaceCount ? kPaces[position] : kPaceMax;
}

int PositionOfPace(int32_t pace) {
  // A pace not in the list, kPaceMax among them, gives kPaceCount, since find then returns the
  // end. For example, 5 gives 2 and -1 gives 16.
  return static_cast<int>(std::find(std::begin(kPaces), std::end(kPaces), pace) - std::begin(kPaces));
}

std::string StepsPerSecondText(int64_t steps) {
  return std::to_string(steps) + (steps == 1 ? " step/s" : " steps/s");
}

std::string PaceCaption(int32_t pace) { return pace == kPaceMax ? kPaceMaxCaption : StepsPerSecondText(pace); }

std::string PacesJson() {
  std::string paces;
  std::string names;
  std::string captions;
  for (int position = 0; position <= kPaceCount; ++position) {
    const int32_t pace = PaceAtPosition(position);
    const char* separator = position ? ", " : "";
    // The numeric list leaves out kPaceMax, which goes under "max", so it is one entry shorter
    // than names and captions.
    if (position < kPaceCount) paces += separator + std::to_string(pace);
    // Names and captions are digits, letters, spaces and '/': nothing to escape.
    names += separator + ("\"" + PaceName(pace) + "\"");
    captions += separator + ("\"" + PaceCaption(pace) + "\"");
  }
  return "{\"paces\": [" + paces + "], \"max\": " + std::to_string(kPaceMax) +
         ", \"default\": " + std::to_string(kDefaultPace) + ", \"names\": [" + names + "], \"captions\": [" +
         captions + "]}\n";
}
