#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sweep/sweep_settings.h"

// What a plot of a sweep shows: mean, smallest and largest coverage per
// point. The x axis is the first swept setting with more than one value,
// one line (or, in a heat map, one row of cells) per value of the second;
// settings swept beyond those two are pooled into each point.
struct TSweepPoint {
  double Mean = 0.0;
  double Min = 0.0;
  double Max = 0.0;
  int64_t Runs = 0;  // 0: no finished run, nothing to draw
};
struct TSweepSummary {
  std::string XName;
  std::string XTitle;               // the axis title
  std::vector<double> XValues;      // ascending; selections as 0, 1, ...
  std::vector<std::string> XLabels;
  bool XNumeric = true;             // false: categories (selection)
  std::string SeriesName;           // empty: one line
  std::string SeriesTitle;
  std::vector<std::string> SeriesLabels;
  std::vector<std::string> PooledNames;
  std::vector<std::vector<TSweepPoint>> Points;  // [series][x]
  int32_t Steps = 0;
  std::string Title;
  bool Heat = false;  // a heat map: x across, the series up, colour the mean
};
// Which settings would be plotted: false with an error when none varies
// (or, for a heat map, fewer than two).
bool SweepPlotAxes(const TSweepOptions& options, std::string& xName, std::string& seriesName,
                   std::string& error);
TSweepSummary SummarizeSweep(const TSweepOptions& options, const std::vector<TSweepRun>& runs,
                             const std::vector<TSweepResult>& results, const std::vector<bool>& finished);
