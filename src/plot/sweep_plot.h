#pragma once
#include <string>
#include <vector>

#include "sweep/sweep.h"
#include "platform/raster.h"

// Draws a sweep's mean coverage against its first swept setting, one line
// per value of the second, each with a band from the smallest to the largest
// coverage, with labelled axes, a title and a legend. Uses Qt's painter on an
// image; starts an offscreen QGuiApplication when the process has none.
// Returns width x height pixels as 0xFFRRGGBB, row by row.
std::vector<TColor> PaintSweepPlot(const TSweepSummary& summary, int width, int height);

// The same picture (or, for a summary marked Heat, the heat map: one cell
// per pair of values of the first two settings, coloured by mean coverage,
// with a colour bar) as the bytes of a PNG file, saved by QImage.
std::string SweepPlotPng(const TSweepSummary& summary, int width, int height);
