/*
 * Turns the stop choice and its text into a rule, then tests that rule against a running world. A
 * caller runs at most StepsBeforeStopCheck steps, then passes StopRuleMet the step and visited
 * counts from before that stretch. Both share CellsToCover, so they agree on the bound. Nothing is
 * remembered between calls.
 */
#include "run/stop_rule.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <limits>

#include "platform/int_parse.h"

bool ParseStopRule(TStopKind kind, const std::string& text, TStopRule& rule, std::string& error) {
  TStopRule parsed;
  parsed.Kind = kind;
  if (kind == TStopKind::AtStep) {
    const auto step = TryStrToUInt64(text);
    if (!step || *step < 1 || *step > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      error = "'" + text + "' is not a step number (1 or more)";
      return false;
    }
    parsed.Step = static_cast<int64_t>(*step);
  } else if (kind == TStopKind::Coverage) {
    // Digits with at most one decimal point, nothing else.
    int digits = 0;
    int points = 0;
    int others = 0;
    for (const char c : text) (c >= '0' && c <= '9' ? digits : c == '.' ? points : others) += 1;
    // The character counts keep out forms strtod would accept, such as "1e1" or "-5"; these become
    // 0.0, which the range check refuses.
    const double percent = digits > 0 && points <= 1 && others == 0 ? std::strtod(text.c_str(), nullptr) : 0.0;
    if (!(percent > 0.0 && percent <= 100.0)) {
      error = "'" + text + "' is not a share of cells (a percentage above 0, at most 100)";
      return false;
    }
    parsed.Percent = percent;
  }
  // Assigned only on success, so a bad text leaves the caller's rule unchanged.
  rule = parsed;
  return true;
}

int64_t CellsToCover(const TStopRule& rule, int64_t cellCount) {
  if (rule.Kind == TStopKind::FullCoverage) return cellCount;
  // The fewest cells k with 100 k >= Percent * cellCount.
  auto cells = static_cast<int64_t>(std::ceil(rule.Percent * static_cast<double>(cellCount) / 100.0));
  // Rounding in the division can put the estimate off, so both loops settle it by the undivided
  // comparison. For 50 percent of 25 cells, 12.5 gives 13, and 12 fails as 1200 < 1250.
  while (cells > 0 && 100.0 * static_cast<double>(cells - 1) >= rule.Percent * static_cast<double>(cellCount))
    --cells;
  while (100.0 * static_cast<double>(cells) < rule.Percent * static_cast<double>(cellCount)) ++cells;
  return std::min(std::max<int64_t>(cells, 1), cellCount);
}

int64_t StepsBeforeStopCheck(const TStopRule& rule, const TWorld& world) {
  constexpr int64_t kAny = std::numeric_limits<int64_t>::max();
  switch (rule.Kind) {
    case TStopKind::Never:
      return kAny;
    case TStopKind::AtStep:
      // Step 500 at count 480 gives 20; from 500 on the rule cannot be met by going forward.
      return rule.Step > world.StepCount ? rule.Step - world.StepCount : kAny;
    case TStopKind::Coverage:
    case TStopKind::FullCoverage: {
      const int64_t missing = CellsToCover(rule, static_cast<int64_t>(world.CellCount())) - world.VisitedCells;
      return missing > 0 ? missing : kAny;
    }
  }
  return kAny;
}

bool StopRuleMet(const TStopRule& rule, const TWorld& world, int64_t stepBefore, int64_t visitedBefore) {
  switch (rule.Kind) {
    case TStopKind::Never:
      return false;
    case TStopKind::AtStep:
      // Equality needs the stretch to end exactly on the step; a longer one would miss it.
      return stepBefore < rule.Step && world.StepCount == rule.Step;
    case TStopKind::Coverage:
    case TStopKind::FullCoverage: {
      const int64_t cells = CellsToCover(rule, static_cast<int64_t>(world.CellCount()));
      return visitedBefore < cells && world.VisitedCells >= cells;
    }
  }
  return false;
}
