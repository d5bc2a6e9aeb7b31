/*
 * Turns the results of a sweep's runs into the points, labels and title of a plot. SweepPlotAxes
 * picks the settings for the x axis and the series from the lists; SummarizeSweep calls it, lays
 * out a grid of points, adds each finished run to one of them and then works out the means and the
 * title. Runs that differ only in other settings or in seed meet in the same point.
 */
#include "sweep/sweep_summary.h"

#include <algorithm>

#include "platform/counted.h"
#include "simulation/csv_columns.h"

// Takes the first two settings with at least two values, in kSweptSettings order, and passes over
// further ones. When a heat map lacks its second setting, xName is still set.
bool SweepPlotAxes(const TSweepOptions& options, std::string& xName, std::string& seriesName,
                   std::string& error) {
  xName.clear();
  seriesName.clear();
  for (const TSweptSetting& setting : kSweptSettings) {
    if (options.Lists[setting.Id].size() < 2) continue;
    if (xName.empty())
      xName = setting.Name;
    else if (seriesName.empty())
      seriesName = setting.Name;
  }
  if (xName.empty()) {
    error = "--plot: nothing to plot against: give ";
    // With three options this reads "A, B or C".
    for (size_t n = 0; n < kSweptSettings.size(); ++n)
      error += std::string(n == 0 ? "" : n + 1 == kSweptSettings.size() ? " or " : ", ") + kSweptSettings[n].Option;
    error += " more than one value";
    return false;
  }
  if (options.HeatPlot && seriesName.empty()) {
    error = "--plot-kind heat: a heat map needs two swept settings; only " + xName + " has more than one value";
    return false;
  }
  return true;
}

TSweepSummary SummarizeSweep(const TSweepOptions& options, const std::vector<TSweepRun>& runs,
                             const std::vector<TSweepResult>& results, const std::vector<bool>& finished) {
  TSweepSummary summary;
  summary.Steps = options.Settings[TSettingId::Steps];
  std::string error;
  // A false return needs no handling here: below, an empty name leads to the first swept setting
  // for x and to a single series.
  SweepPlotAxes(options, summary.XName, summary.SeriesName, error);

  summary.Heat = options.HeatPlot;
  const TSweptSetting& x = summary.XName.empty() ? kSweptSettings.front() : *SweptSettingNamed(summary.XName);
  const TSweptSetting* s = summary.SeriesName.empty() ? nullptr : SweptSettingNamed(summary.SeriesName);
  summary.XTitle = x.AxisTitle;
  // Numbers ascend along the axes; selections keep the order they were given.
  std::vector<int32_t> xs = options.Lists[x.Id];
  summary.XNumeric = !x.Named;
  if (summary.XNumeric) std::sort(xs.begin(), xs.end());
  for (size_t i = 0; i < xs.size(); ++i) {
    summary.XValues.push_back(summary.XNumeric ? xs[i] : static_cast<double>(i));
    summary.XLabels.push_back(SweptValueText(x, xs[i]));
  }
  // Without a series setting this one dummy entry gives the grid a single row; its 0 is never
  // looked up.
  std::vector<int32_t> series{0};
  if (s) {
    summary.SeriesTitle = s->AxisTitle;
    series = options.Lists[s->Id];
    if (!s->Named) std::sort(series.begin(), series.end());
    for (int32_t value : series) summary.SeriesLabels.push_back(SweptValueText(*s, value));
  }
  // Comparing addresses works since x and s both refer into kSweptSettings.
  for (const TSweptSetting& setting : kSweptSettings)
    if (options.Lists[setting.Id].size() > 1 && &setting != &x && &setting != s)
      summary.PooledNames.push_back(setting.Name);

  summary.Points.assign(series.size(), std::vector<TSweepPoint>(xs.size()));
  std::vector<std::vector<double>> sums(series.size(), std::vector<double>(xs.size(), 0.0));
  for (size_t n = 0; n < runs.size(); ++n) {
    if (!finished[n]) continue;
    const TSweepRun& run = runs[n];
    // The value must be in the list: for a missing one this gives xs.size(), a column past the
    // end.
    const size_t column = std::find(xs.begin(), xs.end(), run.Settings[x.Id]) - xs.begin();
    const size_t line = s ? std::find(series.begin(), series.end(), run.Settings[s->Id]) - series.begin() : 0;
    const double coverage = Coverage(results[n].VisitedCells, results[n].Cells);
    TSweepPoint& point = summary.Points[line][column];
    // The first run sets both bounds; starting from the default 0.0, Min could not rise above 0.
    point.Min = point.Runs == 0 ? coverage : std::min(point.Min, coverage);
    point.Max = point.Runs == 0 ? coverage : std::max(point.Max, coverage);
    sums[line][column] += coverage;
    ++point.Runs;
  }
  // -1 marks that no point has been seen yet. Points without runs count too, so counts of 0 and 3
  // give "0 to 3 runs".
  int64_t fewest = -1, most = 0;
  for (size_t line = 0; line < series.size(); ++line) {
    for (size_t column = 0; column < xs.size(); ++column) {
      TSweepPoint& point = summary.Points[line][column];
      if (point.Runs > 0) point.Mean = sums[line][column] / point.Runs;
      fewest = fewest < 0 ? point.Runs : std::min(fewest, point.Runs);
      most = std::max(most, point.Runs);
    }
  }
  const std::string runCount =
      fewest == most ? Counted(most, "run") : std::to_string(fewest) + " to " + Counted(most, "run");
  summary.Title = summary.Heat ? "Mean coverage after " + Counted(options.Settings[TSettingId::Steps], "step") + ", " + runCount +
                                     " per cell"
                               : "Coverage after " + Counted(options.Settings[TSettingId::Steps], "step") + ": mean of " + runCount +
                                     ", band from min to max";
  if (!summary.PooledNames.empty()) {
    summary.Title += " (pooled over";
    for (const std::string& name : summary.PooledNames) summary.Title += " " + name;
    summary.Title += ")";
  }
  return summary;
}

