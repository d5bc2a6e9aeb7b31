#pragma once
#include <vector>

#include "headless/sweep.h"

// Draws a sweep's mean coverage against its first swept setting, one line
// per value of the second, each with a band from the smallest to the largest
// coverage, with labelled axes, a title and a legend. Uses Qt's painter on an
// image; starts an offscreen QGuiApplication when the process has none.
// Returns width x height pixels as 0xFFRRGGBB, row by row.
std::vector<TColor> PaintSweepPlot(const TSweepSummary& summary, int width, int height);
