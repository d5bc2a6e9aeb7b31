#include "platform/random.h"

#include <chrono>

uint64_t SeedFromClock() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  // Mix the reading so that setups a nanosecond apart get unrelated seeds,
  // and keep it readable in decimal (below 2^63).
  TRandom mix(static_cast<uint64_t>(nanos));
  return mix.Next() >> 1;
}

uint64_t GivenOrClockSeed(const std::optional<uint64_t>& seed) { return seed ? *seed : SeedFromClock(); }
