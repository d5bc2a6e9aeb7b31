// The core for the browser page and for Node: one world behind a small
// JavaScript API (embind). The top layer beside the window: it uses the
// simulation and the run layer (the run session, its pacer and coverage
// history), and nothing draws here but the core's own composed picture.
//
// The module: build-wasm/path-system-core.js (the WebAssembly inside it),
// usable by importScripts() in a Web Worker and by require() in Node.
//
//   const ps = await createPathSystem();
//   ps.kernel()                  // the field kernel in use: "simd128" (or "scalar")
//   ps.kernels()                 // the kernels of this build, comma-separated: "scalar,simd128"
//   ps.selectKernel(name)        // "" or a message; every kernel gives the same bits
//   ps.traceHeader()             // the trace's CSV header line (with its "\n")
//   ps.settingsJson()            // the settings table as JSON: each setting's name,
//                                // option, range, default, help and choices
//   ps.pacesJson()               // the paces of the pace control as JSON: the paces,
//                                // the fastest (-1) and the default, and for each
//                                // position of the control its name and caption
//   ps.runRecordCap()            // { maxBytes, text: "67,108,864 bytes", tooLarge:
//                                // "too large for a run record" }: the largest record
//                                // read, and the words of a refusal past it
//
//   const w = new ps.WebWorld(); // no world yet: setup or openRecord makes one
//   w.setup(cellSizeText, agentsText, seedText)
//       // a new world from the texts as typed (seedText "": a seed from the
//       // clock); returns "" or the message the window shows, and then the
//       // world on screen stays as it was
//   w.openRecord(text, toStep)
//       // a run record (the desktop's "save run" format) set up and replayed
//       // to step toStep (-1: to its saved step count); "" or a message
//       // ("line 3: ..."), and then the world stays as it was. Stepping on
//       // follows the record's changes up to its saved step count, as the
//       // window's replay does; a setting changed by hand ends that.
//   w.exists()                   // false until a setup or record succeeded
//   w.step(n)                    // n steps (0 <= n), the same world as n single steps
//   w.stepTraced(n)              // n steps; returns their trace rows (CSV, no header)
//   w.stepCount()                // a Number
//   w.seed()                     // decimal string (a uint64)
//   w.cellSize(), w.columns(), w.rows(), w.agents()
//   w.setStepSetting(name, text) // any setting of the table whose reach is "step",
//                                // by its name, the value as text: from the next
//                                // step on, recorded in the run record at that step;
//                                // "" or a message (out of range, unknown name) and
//                                // nothing changes
//   w.stepSetting(name)          // such a setting's value for the next step as
//                                // text ("157", "hill"); "" for another name
//   w.replaying()                // true while stepping follows an opened record
//   w.replaySteps()              // the step count the record was saved at (where
//                                // its replay ends); -1 when not replaying
//   w.picture()                  // Uint8Array, RGBA, pictureWidth() x pictureHeight()
//       // (404 x 404): exactly the pixels of --headless --snapshot. A view
//       // into the module's memory, valid until the next call on the
//       // module: copy it (e.g. new Uint8ClampedArray(view)) to keep it.
//   w.pictureWidth(), w.pictureHeight()
//   w.visited()                  // cells the lead agent has stood on
//   w.cells()                    // all cells: visited() / cells() is the share
//   w.firstFullCoverageStep()    // -1 until every cell was visited
//   w.coverage()                 // the share of visited cells over the run, as the
//                                // run keeps it: { samples (Float64Array, sample i
//                                // the share after step (i + 1) * stride), stride,
//                                // steps, latest }, a copy
//   w.record()                   // the run since the setup as run record text
//   w.recordFileName()           // the name "save run" proposes
//   w.imageFileName()            // the name "save image" proposes
//   ps.cellSizeField(text)       // the cell-size field as the window keeps it while
//                                // typed: { text } to show ("25" -> "10", "0" -> "1",
//                                // "007" stays) or { error } (not an integer)
//   w.delete()                   // frees the world (embind objects are not collected)
//
//   const p = new ps.Pacer();    // the pace of a running world, as the window's
//   p.setPace(pace)              // one of the paces, or max; the next tick steps
//   p.start()                    // the run starts: the next tick steps at once
//   p.stepsDueAt(nowMs)          // the steps due at nowMs (any clock in ms) since
//                                // the last reading, late ticks as the window has them
//   p.nextSteppingTickMs()       // when the next step is due: the time to wake at
//   p.delete()
//
//   const h = new ps.CoverageHistory(capacity)  // the run's coverage history alone
//   h.recordSteps(steps, share), h.stepsToNextSample(), h.snapshot() (as w.coverage())
//   h.delete()
//
// Counts (steps, cells) are Numbers, exact up to 2^53; the seed is a string.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <string>

#include "run/run_record.h"
#include "platform/capped_file.h"
#include "platform/int_parse.h"
#include "simulation/field_kernels.h"
#include "run/coverage_history.h"
#include "run/pace_table.h"
#include "run/pacer.h"
#include "simulation/settings_table.h"
#include "simulation/trace.h"
#include "web/web_world.h"

namespace {

int64_t Count(double value) {
  if (!(value > 0)) return 0;
  return value >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(value);
}

std::string Setup(TWebWorld& w, const std::string& cellSize, const std::string& agents, const std::string& seed) {
  return w.Setup(cellSize, agents, seed);
}
std::string OpenRecord(TWebWorld& w, const std::string& text, double toStep) {
  return w.OpenRecord(text, toStep < 0 ? -1 : Count(toStep));
}
bool Exists(const TWebWorld& w) { return w.World().Exists; }
void Step(TWebWorld& w, double steps) { w.Step(Count(steps)); }
std::string StepTraced(TWebWorld& w, double steps) { return w.StepTraced(Count(steps)); }
double StepCount(const TWebWorld& w) { return static_cast<double>(w.World().StepCount); }
std::string Seed(const TWebWorld& w) { return std::to_string(w.World().Seed); }
int CellSize(const TWebWorld& w) { return w.World().CellSize; }
int Columns(const TWebWorld& w) { return w.World().Columns; }
int Rows(const TWebWorld& w) { return w.World().Rows; }
int Agents(const TWebWorld& w) { return static_cast<int>(w.World().Agents.size()); }
std::string SetStepSetting(TWebWorld& w, const std::string& name, const std::string& text) {
  return w.SetStepSetting(name, text);
}
std::string StepSetting(const TWebWorld& w, const std::string& name) { return w.StepSettingText(name); }
bool Replaying(const TWebWorld& w) { return w.Replaying(); }
double ReplaySteps(const TWebWorld& w) { return static_cast<double>(w.ReplaySteps()); }
emscripten::val Picture(TWebWorld& w) {
  const std::vector<uint8_t>& bytes = w.Picture();
  return emscripten::val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}
int PictureWidth(const TWebWorld& w) { return w.World().PanelWidth; }
int PictureHeight(const TWebWorld& w) { return w.World().PanelHeight; }
double Visited(const TWebWorld& w) { return static_cast<double>(w.World().VisitedCells); }
double Cells(const TWebWorld& w) { return static_cast<double>(w.World().CellCount()); }
double FirstFullCoverageStep(const TWebWorld& w) { return static_cast<double>(w.World().FirstFullCoverageStep); }
// A copy of a coverage history for JavaScript.
emscripten::val CoverageSnapshot(const TCoverageHistory& history) {
  const std::vector<double>& samples = history.Samples();
  emscripten::val result = emscripten::val::object();
  result.set("samples", emscripten::val::global("Float64Array")
                            .new_(emscripten::typed_memory_view(samples.size(), samples.data())));
  result.set("stride", static_cast<double>(history.Stride()));
  result.set("steps", static_cast<double>(history.Steps()));
  result.set("latest", history.Latest());
  return result;
}
emscripten::val CoverageOf(const TWebWorld& w) { return CoverageSnapshot(w.Coverage()); }
void RecordSteps(TCoverageHistory& h, double steps, double share) { h.RecordSteps(Count(steps), share); }
double StepsToNextSample(const TCoverageHistory& h) { return static_cast<double>(h.StepsToNextSample()); }
std::string Record(const TWebWorld& w) { return w.Record(); }
std::string RecordFileName(const TWebWorld& w) { return RunRecordFileName(w.World().Seed, w.World().StepCount); }
std::string ImageName(const TWebWorld& w) { return ImageFileName(w.World().Seed, w.World().StepCount); }

// The page's clock in milliseconds (performance.now()) as the pacer's.
int64_t Nanoseconds(double ms) { return static_cast<int64_t>(std::floor(ms * 1e6)); }
double StepsDueAt(TPacer& p, double nowMs) { return static_cast<double>(p.StepsDueAt(Nanoseconds(nowMs))); }
double NextSteppingTickMs(const TPacer& p) { return static_cast<double>(p.NextSteppingTickMs()); }

// The cell-size field as the window keeps it: { text } to show, or
// { error } for a text that is not an integer.
emscripten::val CellSizeField(const std::string& text) {
  emscripten::val result = emscripten::val::object();
  try {
    result.set("text", CellSizeFieldText(text));
  } catch (const ConvertError& error) {
    result.set("error", std::string(error.what()));
  }
  return result;
}

emscripten::val RunRecordCap() {
  emscripten::val result = emscripten::val::object();
  result.set("maxBytes", static_cast<double>(kRunRecordCaps.MaxBytes));
  result.set("text", FileCapsText(kRunRecordCaps));
  result.set("tooLarge", std::string(kRunRecordTooLarge));
  return result;
}

std::string KernelName() { return ActiveFieldKernel().Name; }

std::string KernelNames() {
  std::string names;
  for (const TFieldKernel& kernel : AvailableFieldKernels()) names += (names.empty() ? "" : ",") + std::string(kernel.Name);
  return names;
}

std::string SelectKernel(const std::string& name) {
  std::string error;
  return SelectFieldKernel(name, error) ? std::string() : error;
}

}  // namespace

EMSCRIPTEN_BINDINGS(path_system) {
  using emscripten::function;
  function("kernel", &KernelName);
  function("kernels", &KernelNames);
  function("selectKernel", &SelectKernel);
  function("traceHeader", &TraceHeader);
  function("settingsJson", &SettingsJson);
  function("pacesJson", &PacesJson);
  function("runRecordCap", &RunRecordCap);
  emscripten::class_<TWebWorld>("WebWorld")
      .constructor<>()
      .function("setup", &Setup)
      .function("openRecord", &OpenRecord)
      .function("exists", &Exists)
      .function("step", &Step)
      .function("stepTraced", &StepTraced)
      .function("stepCount", &StepCount)
      .function("seed", &Seed)
      .function("cellSize", &CellSize)
      .function("columns", &Columns)
      .function("rows", &Rows)
      .function("agents", &Agents)
      .function("setStepSetting", &SetStepSetting)
      .function("stepSetting", &StepSetting)
      .function("replaying", &Replaying)
      .function("replaySteps", &ReplaySteps)
      .function("picture", &Picture)
      .function("pictureWidth", &PictureWidth)
      .function("pictureHeight", &PictureHeight)
      .function("visited", &Visited)
      .function("cells", &Cells)
      .function("firstFullCoverageStep", &FirstFullCoverageStep)
      .function("coverage", &CoverageOf)
      .function("record", &Record)
      .function("recordFileName", &RecordFileName)
      .function("imageFileName", &ImageName);
  function("cellSizeField", &CellSizeField);
  emscripten::class_<TPacer>("Pacer")
      .constructor<>()
      .function("setPace", &TPacer::SetPace)
      .function("pace", &TPacer::Pace)
      .function("start", &TPacer::Start)
      .function("stepsDueAt", &StepsDueAt)
      .function("nextSteppingTickMs", &NextSteppingTickMs);
  emscripten::class_<TCoverageHistory>("CoverageHistory")
      .constructor<size_t>()
      .function("recordSteps", &RecordSteps)
      .function("stepsToNextSample", &StepsToNextSample)
      .function("snapshot", &CoverageSnapshot);
}
