#pragma once
#include <string>

#include "simulation/world.h"

// The CSV trace of a run: a header, then after each step one row per agent
// with its state after the move and the field bounds of that step's update.
// Doubles are written in their shortest form that reads back identically.
std::string TraceHeader();
void AppendTraceRows(std::string& out, const TWorld& world);
void AppendDouble(std::string& out, double value);
