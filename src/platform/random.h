#pragma once
#include <cstdint>
#include <optional>

// SplitMix64: a small generator with 64-bit state whose sequence is the
// same on every machine, so a seed reproduces a run exactly.
class TRandom {
 public:
  explicit TRandom(uint64_t seed = 0) : State(seed) {}

  void Reseed(uint64_t seed) { State = seed; }

  uint64_t Next() {
    State += 0x9E3779B97F4A7C15ull;
    uint64_t z = State;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform integer in 0 .. n-1; n must be at least 1.
  int32_t RandomInt(int32_t n) {
    return static_cast<int32_t>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32);
  }

  uint64_t State;
};

// A seed taken from the clock, for runs that were given none.
uint64_t SeedFromClock();
// The seed given, or one from the clock when none was.
uint64_t GivenOrClockSeed(const std::optional<uint64_t>& seed);
