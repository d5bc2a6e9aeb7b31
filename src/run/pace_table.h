#pragma once
#include <cstdint>
#include <iterator>
#include <string>

// The paces a front end offers for a running world, in steps per second,
// slowest first; kPaceMax after them. 1000 is one step per tick of a 1 ms
// timer. The window's pace bar, its --pace option and the browser page's
// pace control all follow from this list.
inline constexpr int32_t kPaces[] = {1,    2,    5,     10,    20,    50,    100,   200,
                                     500,  1000, 2000,  5000,  10000, 20000, 50000, 100000};
// As fast as the machine goes: each screen's time filled with steps.
inline constexpr int32_t kPaceMax = -1;
inline constexpr int32_t kDefaultPace = 1000;
// kPaceMax as written on a command line or in a page's address.
inline constexpr const char* kPaceMaxName = "max";
inline constexpr const char* kPaceMaxCaption = "as fast as it goes";
// The pace control's positions: 0 .. kPaceCount, the last one kPaceMax.
inline constexpr int kPaceCount = static_cast<int>(std::size(kPaces));

// The paces as the help and the errors list them: "1, 2, 5, ..., 100000".
std::string PaceList();
// "max" or one of kPaces, as written; false for anything else.
bool ParsePace(const std::string& text, int32_t& pace);
// A pace as ParsePace reads it: "1000", "max".
std::string PaceName(int32_t pace);
int32_t PaceAtPosition(int position);
int PositionOfPace(int32_t pace);

// A rate as a caption shows it: "1 step/s", "20 steps/s".
std::string StepsPerSecondText(int64_t steps);
// The caption beside the pace control: "1000 steps/s", "as fast as it goes".
std::string PaceCaption(int32_t pace);

// The paces for another front end, as JSON: {"paces": [1, 2, ...], "max":
// -1, "default": 1000, "names": ["1", ..., "max"], "captions": ["1 step/s",
// ..., "as fast as it goes"]}; names and captions one per position of the
// control, kPaceMax's last. Plain ASCII, the same bytes everywhere.
std::string PacesJson();
