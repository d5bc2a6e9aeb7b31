#pragma once
#include <cstdint>
#include <string>

#include "simulation/world.h"

// When a running world stops by itself: at a step number, when the share
// of visited cells first reaches a bound, or at the first full coverage.
// A rule holds at the one step that first meets it, so it stops a run once
// and lets it go on when started again; going back before that step makes
// it hold again there.
enum class TStopKind { Never, AtStep, Coverage, FullCoverage };

struct TStopRule {
  TStopKind Kind = TStopKind::Never;
  int64_t Step = 0;        // AtStep: the step the run stops after
  double Percent = 100.0;  // Coverage: stop once at least this share of cells is visited, 0 < Percent <= 100
};

// The rule the window's choice and its text give: for AtStep a step
// number of 1 or more, for Coverage a share in percent (above 0, at most
// 100, a decimal point allowed); the text is ignored for the others. False
// with a message in error for a text that does not fit.
bool ParseStopRule(TStopKind kind, const std::string& text, TStopRule& rule, std::string& error);

// The cells that must be visited for a Coverage rule in a world of
// cellCount cells: the fewest whose share is at least the rule's.
int64_t CellsToCover(const TStopRule& rule, int64_t cellCount);

// How many steps a world may run before the rule must be looked at again,
// at least 1: the run never passes the step at which the rule first holds.
// The lead agent visits at most one new cell a step, so a share still n
// cells away cannot be reached in fewer than n steps.
int64_t StepsBeforeStopCheck(const TStopRule& rule, const TWorld& world);

// Whether the steps just run, from a world that had visitedBefore visited
// cells at stepBefore, made the rule hold for the first time at the
// world's present step.
bool StopRuleMet(const TStopRule& rule, const TWorld& world, int64_t stepBefore, int64_t visitedBefore);
