#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "simulation/settings_table.h"

// One T for every setting of the settings table, by its id.
template <typename T>
struct TPerSetting {
  std::array<T, kSettingCount> Items{};

  constexpr const T& operator[](TSettingId id) const { return Items[static_cast<size_t>(id)]; }
  constexpr T& operator[](TSettingId id) { return Items[static_cast<size_t>(id)]; }
  bool operator==(const TPerSetting&) const = default;
};

// A value for every setting of the settings table, each its default until
// set: what a run is asked to be, as the command lines, a sweep's run, a run
// record and Python carry it. The world's own structs (TSetup,
// TStepSettings) are made from it in one place (world.h).
//
// The seed stands apart: it takes 64 bits, and by default there is none
// (one comes from the clock when the run starts). The number kept for the
// seed's row is unused.
class TSettingValues {
 public:
  constexpr TSettingValues() {
    for (size_t n = 0; n < kSettingCount; ++n)
      numbers_[n] = kSettings[n].Kind == TSettingKind::Seed ? 0 : static_cast<int32_t>(kSettings[n].Default);
  }

  constexpr int32_t operator[](TSettingId id) const { return numbers_[static_cast<size_t>(id)]; }
  constexpr int32_t& operator[](TSettingId id) { return numbers_[static_cast<size_t>(id)]; }

  std::optional<uint64_t> Seed;

  bool operator==(const TSettingValues&) const = default;

 private:
  std::array<int32_t, kSettingCount> numbers_{};
};
