// Writes the manual page path-system(1) from the program's own tables: the
// option rows that give --help, the run record's writer, the exit statuses
// and the field kernels' names. The build runs it, so the page says what
// the program it ships with does.
//   path-system-man-page VERSION DOCDIR OUTPUT
// DOCDIR is where the README and the licence are installed.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "headless/options.h"
#include "run/run_record.h"
#include "sweep/sweep_options.h"
#include "platform/exit_status.h"
#include "platform/option_table.h"
#include "simulation/field_kernels.h"
#include "ui/window_main.h"

namespace {

// Text as roff reads it literally: backslashes and hyphens escaped (an
// option's "--" must stay two hyphen-minus signs), and no line taken for a
// request.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  std::string guarded;
  size_t start = 0;
  while (start <= out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) guarded += "\\&";
    guarded += line;
    if (end < out.size()) guarded += '\n';
    start = end + 1;
  }
  return guarded;
}

// One tagged paragraph per row: the option (and its alias) in bold, its
// value in italics, then the row's help as the paragraph.
template <typename Options>
std::string OptionRowsPage(const std::vector<TOptionRow<Options>>& rows) {
  std::string page;
  for (const TOptionRow<Options>& row : rows) {
    page += ".TP\n";
    std::string tag = row.Alias ? "\\fB" + Roff(row.Alias) + "\\fR, " : "";
    tag += "\\fB" + Roff(row.Name) + "\\fR";
    if (row.Value) tag += " \\fI" + Roff(row.Value) + "\\fR";
    page += tag + "\n" + Roff(row.Help) + "\n";
  }
  return page;
}

// A sample of the run record, written by the record's own writer: seed 7,
// the default setup, saved at step 8000, with a change of each of the
// first two step settings in numbers (their values kept in range).
std::string SampleRunRecord() {
  TRunRecord record;
  record.Settings.Seed = 7;
  record.Steps = 8000;
  struct TSampleChange {
    int64_t Step;
    int32_t Value;
  };
  constexpr TSampleChange kChanges[] = {{3000, 90}, {5200, 20}};
  size_t n = 0;
  for (const TSetting& setting : kSettings) {
    if (setting.Reach != TSettingReach::Step || setting.Kind != TSettingKind::Number || n == std::size(kChanges))
      continue;
    RecordChange(record, kChanges[n].Step, setting.Id,
                 std::clamp(kChanges[n].Value, SettingMin(setting.Id), SettingMax(setting.Id)));
    ++n;
  }
  return RunRecordText(record);
}

// The record's keys as RunRecordHelp lists them: a first line, then rows
// of a key and its meaning from the help column on, continued below it.
std::string RunRecordKeysPage() {
  const std::string help = RunRecordHelp();
  std::string page;
  size_t start = 0;
  bool first = true;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    std::string line = help.substr(start, end - start);
    start = end + 1;
    const size_t text = line.find_first_not_of(' ');
    if (text == std::string::npos) continue;
    if (first) {
      page += ".PP\n" + Roff(line.substr(text)) + "\n";
      first = false;
    } else if (text >= kOptionHelpColumn) {
      page += Roff(line.substr(text)) + "\n";
    } else {
      const std::string key = line.substr(text, line.size() >= kOptionHelpColumn ? kOptionHelpColumn - text : std::string::npos);
      page += ".TP\n\\fB" + Roff(key.substr(0, key.find_last_not_of(' ') + 1)) + "\\fR\n";
      if (line.size() > kOptionHelpColumn) page += Roff(line.substr(kOptionHelpColumn)) + "\n";
    }
  }
  return page;
}

std::string Page(const std::string& version, const std::string& docDir) {
  std::string page;
  page += ".\\\" Made by path-system-man-page from the program's tables; do not edit.\n";
  page += ".TH PATH\\-SYSTEM 1 \"\" \"path system " + Roff(version) + "\" \"User Commands\"\n.nh\n";
  page += ".SH NAME\npath\\-system \\- agents walking over a toroidal grid of cells, sensing a chemical field\n";
  page += ".SH SYNOPSIS\n"
          ".B path\\-system\n[\\fIwindow options\\fR]\n.br\n"
          ".B path\\-system \\-\\-headless\n[\\fIoptions\\fR]\n.br\n"
          ".B path\\-system \\-\\-sweep\n[\\fIoptions\\fR]\n.br\n"
          ".B path\\-system \\-\\-help\n";
  page += ".SH DESCRIPTION\n"
          "Agents walk over a toroidal grid of cells, one cell per step, sensing a\n"
          "\"chemical\" field that the lead agent's walk lays down.\n"
          ".PP\n"
          "Without \\fB\\-\\-headless\\fR or \\fB\\-\\-sweep\\fR, \\fBpath\\-system\\fR opens its window:\n"
          "the world on the left, its controls on the right; it starts running at once.\n"
          "With \\fB\\-\\-headless\\fR the same world runs without a window and writes what it\n"
          "is asked for: a trace, a snapshot, frames. With \\fB\\-\\-sweep\\fR it runs many\n"
          "headless runs over a grid of settings and writes one CSV row per run.\n"
          "The same seed and settings give the same walk and the same picture in every mode\n"
          "and on every x86\\-64 machine.\n";
  page += ".SH WINDOW OPTIONS\n" + OptionRowsPage(WindowOptionRows());
  page += ".SH HEADLESS OPTIONS\nThese follow \\fB\\-\\-headless\\fR.\n" + OptionRowsPage(HeadlessOptionRows());
  page += ".SH SWEEP OPTIONS\nThese follow \\fB\\-\\-sweep\\fR.\n" + OptionRowsPage(SweepOptionRows());
  page += ".SH RUN RECORDS\n"
          "The window's \\fBsave run\\fR writes a run record, \\fBopen run\\fR and \\fB\\-\\-replay\\fR\n"
          "read one: a small text file with the seed, the setup, the step count when it was\n"
          "saved, the step settings in force at the first step and every later change of a\n"
          "step setting with the step from which it holds. Lines starting with # and empty\n"
          "lines are ignored.\n" +
          RunRecordKeysPage() + ".PP\nFor example:\n.PP\n.RS\n.nf\n" + Roff(SampleRunRecord()) + ".fi\n.RE\n";
  page += ".SH EXIT STATUS\n";
  for (const TExitStatusRow& row : kExitStatusRows)
    page += ".TP\n.B " + std::to_string(row.Status) + "\n" + Roff(row.Meaning) + "\n";
  std::string kernels;
  for (const std::string& name : FieldKernelNames()) kernels += (kernels.empty() ? "" : ", ") + ("\\fB" + Roff(name) + "\\fR");
  page += ".SH ENVIRONMENT\n"
          ".TP\n.B PATH_SYSTEM_KERNEL\n"
          "The field kernel every world uses, one of " + kernels + ".\n"
          "Unset or empty: the widest this processor runs. Every kernel gives the same bits;\n"
          "naming one this processor cannot run is refused with exit status 2.\n"
          ".TP\n.BR DISPLAY \", \" WAYLAND_DISPLAY \", \" QT_QPA_PLATFORM\n"
          "Where the window opens, as for every Qt program. When no X server answers at\n"
          "DISPLAY and no Wayland display or drawing platform is set, the window is refused\n"
          "with exit status 2; \\fB\\-\\-headless\\fR and \\fB\\-\\-sweep\\fR need none.\n";
  page += ".SH FILES\n"
          ".TP\n.I path\\-system\\-SEED\\-step\\-COUNT.run\n"
          "the name \\fBsave run\\fR proposes for a run record (see RUN RECORDS)\n"
          ".TP\n.I path\\-system\\-SEED\\-step\\-COUNT.png\n"
          "the name \\fBsave image\\fR proposes for the picture\n"
          ".TP\n.I FILE.partial\n"
          "the finished runs of a sweep with \\fB\\-\\-csv\\fR \\fIFILE\\fR that was interrupted; "
          "\\fB\\-\\-resume\\fR goes on from it\n"
          ".TP\n.I " + Roff(docDir) + "/README.md\n"
          "the guide: the window, the runner, sweeps, the Python module\n"
          ".PP\n"
          "Every file is written whole: to a temporary file beside it, renamed into place\n"
          "when complete, so an interrupted or failed run never leaves half a file under the\n"
          "name asked for (a device or a pipe is written directly).\n";
  page += ".SH EXAMPLES\n"
          ".nf\n"
          "path\\-system \\-\\-seed 7\n"
          "path\\-system \\-\\-headless \\-\\-seed 7 \\-\\-steps 3000 \\-\\-snapshot walk.png\n"
          "path\\-system \\-\\-sweep \\-\\-angle 0:180:20 \\-\\-runs 10 \\-\\-steps 2000 \\-\\-seed 1 \\-\\-csv sweep.csv\n"
          ".fi\n";
  page += ".SH SEE ALSO\n"
          "The guide in \\fI" + Roff(docDir) + "/\\fR.\n";
  page += ".SH COPYRIGHT\n"
          "Copyright the path system developers. MIT licence: see\n"
          "\\fI" + Roff(docDir) + "/LICENSE\\fR.\n";
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: path-system-man-page VERSION DOCDIR OUTPUT\n");
    return kExitBadInput;
  }
  const std::string page = Page(argv[1], argv[2]);
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) {
    std::perror(argv[3]);
    return kExitFailed;
  }
  const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "%s: could not be written\n", argv[3]);
    return kExitFailed;
  }
  return kExitOk;
}
