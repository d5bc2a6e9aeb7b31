// path_system._core: the world, its steps, its pictures and the sweep's runs
// for Python, on the very core the window and the headless runner run.
// Every setting arrives as the text the command line would carry and goes
// through the command line's own parsers, so a bad one raises ValueError
// with the command line's message. The package path_system wraps this with
// keyword arguments and pandas.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "headless/options.h"
#include "run/run_record.h"
#include "run/run_session.h"
#include "sweep/sweep.h"
#include "platform/random.h"
#include "simulation/field_kernels.h"
#include "simulation/field_threads.h"
#include "simulation/csv_columns.h"
#include "simulation/picture.h"
#include "simulation/settings_table.h"
#include "simulation/trace.h"
#include "simulation/world.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// Steps between two looks at a pending Ctrl-C, as the headless runner
// checks for an interrupt.
constexpr int64_t kStepsBetweenChecks = 1024;

using TArgs = std::vector<std::string>;

// The options given over those of start.
THeadlessOptions HeadlessOptionsOf(const TArgs& args, THeadlessOptions start = {}) {
  THeadlessOptions options = std::move(start);
  std::string error;
  if (!ParseHeadlessOptions(args, options, error)) throw py::value_error(error);
  return options;
}

TSweepOptions SweepOptionsOf(const TArgs& args) {
  TSweepOptions options;
  std::string error;
  if (!ParseSweepOptions(args, options, error)) throw py::value_error(error);
  return options;
}


// The trace as a numpy structured array: one field per column of the
// trace's table (TraceColumns), named as its header names them, each at
// its natural alignment, one record per agent and step.
struct TTraceLayout {
  std::vector<size_t> Offsets;
  size_t ItemSize = 0;
};

size_t ColumnBytes(TColumnType type) { return type == TColumnType::Int32 ? 4 : 8; }

const TTraceLayout& TraceLayout() {
  static const TTraceLayout layout = [] {
    TTraceLayout made;
    size_t end = 0, widest = 1;
    for (const TTraceColumn& column : TraceColumns()) {
      const size_t bytes = ColumnBytes(column.Type);
      end = (end + bytes - 1) / bytes * bytes;
      made.Offsets.push_back(end);
      end += bytes;
      widest = std::max(widest, bytes);
    }
    made.ItemSize = (end + widest - 1) / widest * widest;
    return made;
  }();
  return layout;
}

py::dtype TraceDtype() {
  py::list names, formats, offsets;
  const std::span<const TTraceColumn> columns = TraceColumns();
  for (size_t n = 0; n < columns.size(); ++n) {
    names.append(columns[n].Name);
    formats.append(columns[n].Type == TColumnType::Real    ? "<f8"
                   : columns[n].Type == TColumnType::Int32 ? "<i4"
                                                            : "<i8");
    offsets.append(TraceLayout().Offsets[n]);
  }
  return py::dtype(names, formats, offsets, static_cast<py::ssize_t>(TraceLayout().ItemSize));
}

// Appends the trace records of the world's last step.
void AppendTraceRecords(std::vector<uint8_t>& bytes, const TWorld& world) {
  const TTraceLayout& layout = TraceLayout();
  const std::span<const TTraceColumn> columns = TraceColumns();
  for (size_t agent = 0; agent < world.Agents.size(); ++agent) {
    const size_t start = bytes.size();
    bytes.resize(start + layout.ItemSize, 0);
    for (size_t n = 0; n < columns.size(); ++n) {
      uint8_t* at = bytes.data() + start + layout.Offsets[n];
      const TColumnValue value = columns[n].Value(world, agent);
      if (columns[n].Type == TColumnType::Real) {
        const double real = std::get<double>(value);
        std::memcpy(at, &real, sizeof real);
      } else if (columns[n].Type == TColumnType::Int32) {
        const int32_t whole = static_cast<int32_t>(std::get<int64_t>(value));
        std::memcpy(at, &whole, sizeof whole);
      } else {
        const int64_t whole = std::get<int64_t>(value);
        std::memcpy(at, &whole, sizeof whole);
      }
    }
  }
}

struct TAgentRow {
  int32_t column;
  int32_t row;
  int32_t heading;
};

// One world with its step settings. The world sits behind a shared pointer
// that every numpy view holds as well: a view keeps the world it shows
// alive, and a new setup builds a new world rather than changing the one
// older views point into. A step runs with the GIL released, under the
// mutex; everything else that reads or changes the world takes the mutex
// too, releasing the GIL while it waits.
class TPythonWorld {
 public:
  explicit TPythonWorld(const TArgs& args) { Setup(args); }

  // A new world: the given options over the present settings and threads.
  // The seed comes from the clock unless given.
  void Setup(const TArgs& args) {
    THeadlessOptions present;
    if (auto lock = Lock(); world_) {
      present.Settings = settings_;
      present.Settings.Seed.reset();
      present.Threads = threads_;
    }
    const THeadlessOptions options = HeadlessOptionsOf(args, present);
    const uint64_t seed = GivenOrClockSeed(options.Settings.Seed);
    auto world = std::make_shared<TWorld>();
    {
      py::gil_scoped_release released;
      try {
        SetupWorld(*world, SetupOf(options.Settings), seed);
      } catch (const std::runtime_error& e) {
        py::gil_scoped_acquire gil;
        throw py::value_error(e.what());
      }
    }
    auto lock = Lock();
    world_ = std::move(world);
    settings_ = options.Settings;
    threads_ = options.Threads;
    record_ = NewRunRecord(*world_, StepSettingsOf(settings_));
  }

  // The world a run record gives (the text of record()), replayed to its
  // step count by the run layer, as the window's and the runner's replays
  // do: copies and pickles of a world are made this way. Stepped in blocks
  // with the GIL released, as Step does; Ctrl-C stops it between them.
  static std::unique_ptr<TPythonWorld> Replayed(const std::string& recordText, int32_t threads) {
    TRunRecord record;
    std::string error;
    if (!ParseRunRecord(recordText, record, error)) throw py::value_error("a run record: " + error);
    auto replayed = std::unique_ptr<TPythonWorld>(new TPythonWorld());
    replayed->threads_ = threads;
    TRunSession session(0);  // no copies kept: it never goes back
    {
      py::gil_scoped_release released;
      try {
        session.StartReplay(record, TSetupTexts(), "");
      } catch (const std::runtime_error& e) {
        py::gil_scoped_acquire gil;
        throw py::value_error(e.what());
      }
    }
    const auto field = replayed->FieldThreads(session.World, record.Steps);
    while (session.World.StepCount < record.Steps) {
      {
        py::gil_scoped_release released;
        session.Step(std::min(record.Steps - session.World.StepCount, kStepsBetweenChecks));
      }
      if (session.World.StepCount < record.Steps && PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    replayed->world_ = std::make_shared<TWorld>(std::move(session.World));
    replayed->settings_ = SettingValuesOf(*replayed->world_, session.Settings);
    replayed->record_ = session.Record;
    return replayed;
  }

  // The run since the setup as a run record: the setup, the step settings
  // at the first step, every change with the step it took effect at, and
  // the step count of now.
  std::string RecordText() {
    auto lock = Lock();
    TRunRecord record = record_;
    record.Steps = world_->StepCount;
    return RunRecordText(record);
  }

  // Runs the steps in blocks, each under the world's lock with the GIL
  // released. Between blocks the lock is let go before Python's signal
  // handlers run, so a handler may read or step this very world (it would
  // wait for the lock for good otherwise). The steps go to the world and
  // with the settings of the call's start, whatever a handler changes.
  void Step(const std::string& stepsText) {
    const int64_t steps = HeadlessOptionsOf({"--steps", stepsText}).Settings[TSettingId::Steps];
    auto [world, step] = Current();
    const auto threads = FieldThreads(*world, steps);
    for (int64_t done = 0; done < steps;) {
      const int64_t now = std::min(steps - done, kStepsBetweenChecks);
      {
        auto lock = Lock();
        py::gil_scoped_release released;
        SimulationStep(*world, step, now);
      }
      done += now;
      if (done < steps && PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
  }

  py::array Trace(const std::string& stepsText) {
    const int64_t steps = HeadlessOptionsOf({"--steps", stepsText}).Settings[TSettingId::Steps];
    auto [world, step] = Current();
    const auto threads = FieldThreads(*world, steps);
    std::vector<uint8_t> rows;
    rows.reserve(static_cast<size_t>(std::min<int64_t>(steps, kStepsBetweenChecks)) * world->Agents.size() *
                 TraceLayout().ItemSize);
    for (int64_t done = 0; done < steps;) {
      const int64_t now = std::min(steps - done, kStepsBetweenChecks);
      {
        auto lock = Lock();
        py::gil_scoped_release released;
        // A trace row needs the bounds of its own step: one step a pass.
        for (int64_t n = 0; n < now; ++n) {
          SimulationStep(*world, step, 1);
          AppendTraceRecords(rows, *world);
        }
      }
      done += now;
      if (done < steps && PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(rows.size() / TraceLayout().ItemSize)};
    py::array out(TraceDtype(), shape);
    if (!rows.empty()) std::memcpy(out.mutable_data(), rows.data(), rows.size());
    return out;
  }

  // The composed picture as the panel shows it: height x width x 3 bytes.
  py::array Picture() {
    std::vector<TColor> pixels;
    int32_t width = 0, height = 0;
    {
      auto lock = Lock();
      py::gil_scoped_release released;
      pixels = ComposedPicture(*world_);
      width = world_->PanelWidth;
      height = world_->PanelHeight;
    }
    py::array_t<uint8_t> out({height, width, 3});
    uint8_t* bytes = out.mutable_data();
    for (const TColor color : pixels) {
      *bytes++ = static_cast<uint8_t>(color >> 16);
      *bytes++ = static_cast<uint8_t>(color >> 8);
      *bytes++ = static_cast<uint8_t>(color);
    }
    return out;
  }

  // Read-only views of the field and the visited flags, rows x columns,
  // without a copy. Each holds the world it was taken from.
  py::array Field() { return View(py::dtype::of<double>(), [](TWorld& w) -> void* { return w.Chemical.data(); }); }
  py::array Visited() { return View(py::dtype::of<bool>(), [](TWorld& w) -> void* { return w.Visited.data(); }); }

  py::array Agents() {
    auto lock = Lock();
    py::array_t<TAgentRow> out(static_cast<py::ssize_t>(world_->Agents.size()));
    TAgentRow* rows = out.mutable_data();
    for (const TAgent& agent : world_->Agents) *rows++ = {agent.Column, agent.Row, agent.Heading};
    return out;
  }

  template <typename Value>
  Value Read(Value (*get)(const TWorld&)) {
    auto lock = Lock();
    return get(*world_);
  }

  // The step settings, read and changed between steps; a change takes
  // effect at the next step.
  int32_t StepSetting(TSettingId id) {
    auto lock = Lock();
    return settings_[id];
  }
  void SetStepSetting(TSettingId id, const std::string& text) {
    const TSetting& setting = SettingOf(id);
    int32_t value = 0;
    std::string error;
    if (!ParseSettingValue(setting, OptionName(setting), text, value, error)) throw py::value_error(error);
    auto lock = Lock();
    settings_[id] = value;
    RecordChange(record_, world_->StepCount + 1, id, value);
  }

  int32_t Threads() {
    auto lock = Lock();
    return threads_;
  }

 private:
  // The second thread over the field for the steps of one call, as the
  // headless runner's --threads 2 makes it; none where it would not be used.
  std::unique_ptr<TFieldPassThreads> FieldThreads(const TWorld& world, int64_t steps) {
    if (threads_ < 2 || steps == 0 || static_cast<int64_t>(world.CellCount()) < kSplitFieldCells) return nullptr;
    return std::make_unique<TFieldPassThreads>(threads_);
  }

  // The world and the step settings of this moment.
  std::pair<std::shared_ptr<TWorld>, TStepSettings> Current() {
    auto lock = Lock();
    return {world_, StepSettingsOf(settings_)};
  }

  std::unique_lock<std::mutex> Lock() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      py::gil_scoped_release released;
      lock.lock();
    }
    return lock;
  }

  py::array View(const py::dtype& type, void* (*data)(TWorld&)) {
    auto lock = Lock();
    auto* keep = new std::shared_ptr<TWorld>(world_);
    const py::capsule owner(keep, [](void* p) { delete static_cast<std::shared_ptr<TWorld>*>(p); });
    const py::ssize_t item = type.itemsize();
    py::array view(type, {static_cast<py::ssize_t>(world_->Rows), static_cast<py::ssize_t>(world_->Columns)},
                   {world_->Columns * item, item}, data(*world_), owner);
    // With a capsule beneath rather than a writable buffer, numpy refuses
    // to make it writable again.
    view.attr("flags").attr("writeable") = false;
    return view;
  }

  TPythonWorld() = default;

  std::mutex mutex_;
  std::shared_ptr<TWorld> world_;
  TSettingValues settings_;  // of the setup and the steps; the seed is the world's
  int32_t threads_ = 1;
  // The run since the setup, from which a copy is made again.
  TRunRecord record_;
};

// ---- sweeps ----

// A value of a sweep column as Python gives it (the rows of sweep_run):
// whole numbers, doubles, and a choice by name.
using TValue = std::variant<int64_t, uint64_t, double, std::string>;
std::string ValueTypeName(const TValue& value) {
  if (std::holds_alternative<std::string>(value)) return "a text";
  if (std::holds_alternative<double>(value)) return "a fraction";
  return "a whole number";
}
template <typename Field>
Field As(const TValue& value, const char* name) {
  if (const auto* i = std::get_if<int64_t>(&value)) {
    if (std::in_range<Field>(*i)) return static_cast<Field>(*i);
    throw py::value_error(std::string(name) + ": " + std::to_string(*i) + " is out of range (" +
                          std::to_string(std::numeric_limits<Field>::min()) + " to " +
                          std::to_string(std::numeric_limits<Field>::max()) + ")");
  }
  if (const auto* u = std::get_if<uint64_t>(&value)) {
    if (std::in_range<Field>(*u)) return static_cast<Field>(*u);
    throw py::value_error(std::string(name) + ": " + std::to_string(*u) + " is out of range (" +
                          std::to_string(std::numeric_limits<Field>::min()) + " to " +
                          std::to_string(std::numeric_limits<Field>::max()) + ")");
  }
  throw py::type_error(std::string(name) + ": a whole number, not " + ValueTypeName(value));
}
double AsDouble(const TValue& value, const char* name) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<uint64_t>(&value)) return static_cast<double>(*u);
  throw py::type_error(std::string(name) + ": a number, not " + ValueTypeName(value));
}
// A choice by one of its names ('hill' or 'roulette' for the selection).
int32_t AsChoice(const TSetting& setting, const TValue& value, const char* name) {
  const auto* text = std::get_if<std::string>(&value);
  if (!text) {
    std::string names;
    for (const TSettingChoice& choice : setting.Choices)
      names += (names.empty() ? "'" : choice.Name == setting.Choices.back().Name ? " or '" : ", '") +
               std::string(choice.Name) + "'";
    throw py::type_error(std::string(name) + ": " + names + ", not " + ValueTypeName(value));
  }
  int32_t choice = 0;
  std::string error;
  if (!ParseSettingValue(setting, name, *text, choice, error)) throw py::value_error(error);
  return choice;
}
// The value as the column holds it; a whole number the run's field cannot
// hold is refused, never cut to its low bits.
TColumnValue ColumnValueOf(const TSweepCsvColumn& column, const TValue& value) {
  const char* name = column.Name.c_str();
  switch (column.Type) {
    case TColumnType::Real: return AsDouble(value, name);
    case TColumnType::UInt64: return As<uint64_t>(value, name);
    case TColumnType::Int32: return int64_t{As<int32_t>(value, name)};
    case TColumnType::Choice: return int64_t{AsChoice(*column.Setting, value, name)};
    case TColumnType::Int64:
    case TColumnType::Step: break;
  }
  return As<int64_t>(value, name);
}

// Runs every run of the plan on the command line's threads (each run on its
// own world) with the GIL released; the calling thread looks for a Ctrl-C
// (Python runs signal handlers in the main thread alone) every 50 ms.
// Threads the system will not start are done without, with a warning, as
// the command line says so; when none starts, RuntimeError.
// progress, when not None, is called with the runs done and the runs in
// all as runs finish (at most every 50 ms, and once at the end); what it
// raises stops the sweep and is raised.
void RunAll(TSweepPlan& plan, const py::object& progress) {
  bool interrupted = false;
  int64_t shown = -1;
  const auto total = static_cast<int64_t>(plan.Runs.size());
  std::string threadsMissing;
  TSweepJobsOutcome outcome;
  {
    py::gil_scoped_release released;
    TSweepJobsHooks hooks;
    hooks.Jobs = plan.Options.Jobs;
    hooks.Period = std::chrono::milliseconds(50);
    hooks.Started = [&](int64_t started, int64_t asked, const std::string& why) {
      if (started == 0 && asked > 0)
        threadsMissing = "jobs: no thread could be started (" + why + "); the sweep did not run";
      else if (started < asked)
        threadsMissing = "jobs: only " + std::to_string(started) + " of " + std::to_string(asked) +
                         " threads could be started (" + why + "); running on " + std::to_string(started);
    };
    hooks.Wait = [&](int64_t done, bool) {
      py::gil_scoped_acquire gil;
      if (!interrupted && PyErr_CheckSignals() != 0) interrupted = true;
      if (!interrupted && !progress.is_none() && done != shown) {
        shown = done;
        if (PyObject* result = PyObject_CallFunction(progress.ptr(), "LL", static_cast<long long>(done),
                                                     static_cast<long long>(total)))
          Py_DECREF(result);
        else
          interrupted = true;  // the callback's exception stays set and is raised below
      }
      return !interrupted;
    };
    outcome = RunSweepJobs(plan, hooks);
  }
  if (interrupted) throw py::error_already_set();
  if (outcome.Started == 0 && outcome.Asked > 0) throw std::runtime_error(threadsMissing);
  if (outcome.Failure) std::rethrow_exception(outcome.Failure);
  if (!threadsMissing.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, threadsMissing.c_str(), 1) != 0)
    throw py::error_already_set();
}

py::dict ColumnsOf(const std::vector<TSweepRun>& runs, const std::vector<TSweepResult>& results) {
  py::dict columns;
  const size_t count = runs.size();
  // One array per column of the CSV's table, of the column's type: a
  // choice's names as objects, first_full_coverage_step -1 for none.
  for (const TSweepCsvColumn& column : SweepCsvColumns()) {
    auto value = [&](size_t n) { return column.Get(column, runs[n], results[n]); };
    py::object array;
    if (column.Type == TColumnType::Choice) {
      py::list names;
      for (size_t n = 0; n < count; ++n)
        names.append(ChoiceName(*column.Setting, static_cast<int32_t>(std::get<int64_t>(value(n)))));
      array = py::module_::import("numpy").attr("array")(names, "dtype"_a = "object");
    } else if (column.Type == TColumnType::Real) {
      py::array_t<double> values(static_cast<py::ssize_t>(count));
      for (size_t n = 0; n < count; ++n) values.mutable_data()[n] = std::get<double>(value(n));
      array = values;
    } else if (column.Type == TColumnType::UInt64) {
      py::array_t<uint64_t> values(static_cast<py::ssize_t>(count));
      for (size_t n = 0; n < count; ++n) values.mutable_data()[n] = std::get<uint64_t>(value(n));
      array = values;
    } else {
      py::array_t<int64_t> values(static_cast<py::ssize_t>(count));
      for (size_t n = 0; n < count; ++n) values.mutable_data()[n] = std::get<int64_t>(value(n));
      array = values;
    }
    columns[column.Name.c_str()] = array;
  }
  return columns;
}

py::dict Sweep(const TArgs& args, const py::object& progress) {
  const TSweepOptions options = SweepOptionsOf(args);
  TSweepPlan plan = PlanSweep(options, GivenOrClockSeed(options.Settings.Seed));
  RunAll(plan, progress);
  return ColumnsOf(plan.Runs, plan.Results);
}

py::dict SweepRun(const TArgs& args, int64_t index) {
  const TSweepOptions options = SweepOptionsOf(args);
  const int64_t count = SweepRunCount(options);
  if (index < 0 || index >= count)
    throw py::index_error("run " + std::to_string(index) + " is not in the sweep (0 to " +
                          std::to_string(count - 1) + ")");
  std::vector<TSweepRun> runs{SweepRunAt(options, GivenOrClockSeed(options.Settings.Seed), index)};
  std::vector<TSweepResult> results(1);
  {
    py::gil_scoped_release released;
    TWorld world;
    RunSweepPoint(world, runs[0], results[0], nullptr);
  }
  return ColumnsOf(runs, results);
}

// Rows given as dicts of the sweep's columns (as sweep_run gives them),
// back into runs and results, ordered by run.
void RunsOfRows(const py::list& rows, std::vector<TSweepRun>& runs, std::vector<TSweepResult>& results) {
  std::vector<std::pair<TSweepRun, TSweepResult>> read;
  for (const py::handle row : rows) {
    TSweepCsvRow read1;
    // A column that follows from others (coverage) is not taken from a row.
    for (const TSweepCsvColumn& column : SweepCsvColumns())
      if (!column.Derived) column.Set(column, read1, ColumnValueOf(column, row[column.Name.c_str()].cast<TValue>()));
    read.emplace_back(read1.Run, read1.Result);
  }
  std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first.Index < b.first.Index; });
  for (const auto& [run, result] : read) {
    runs.push_back(run);
    results.push_back(result);
  }
}

py::dict SweepRows(const py::list& rows) {
  std::vector<TSweepRun> runs;
  std::vector<TSweepResult> results;
  RunsOfRows(rows, runs, results);
  return ColumnsOf(runs, results);
}

// The CSV text of rows, written by the sweep's own writer.
std::string SweepCsv(const py::list& rows) {
  std::vector<TSweepRun> runs;
  std::vector<TSweepResult> results;
  RunsOfRows(rows, runs, results);
  std::string out = SweepCsvHeader();
  for (size_t n = 0; n < runs.size(); ++n) AppendSweepRow(out, runs[n], results[n]);
  // Only what the sweep's own reader takes back: no row that no sweep writes.
  std::vector<TSweepCsvRow> check;
  std::string error;
  if (!ParseSweepCsv(out, check, error)) throw py::value_error("sweep_csv: the CSV's " + error);
  return out;
}

}  // namespace

void BindWorld(py::module_& m) {
  py::class_<TPythonWorld> world(m, "World");
  world
      .def(py::init<const TArgs&>())
      .def("setup", &TPythonWorld::Setup)
      .def("step", &TPythonWorld::Step)
      .def("trace", &TPythonWorld::Trace)
      .def("picture", &TPythonWorld::Picture)
      .def("record", &TPythonWorld::RecordText)
      .def_static("replayed", &TPythonWorld::Replayed)
      .def_property_readonly("field", &TPythonWorld::Field)
      .def_property_readonly("visited", &TPythonWorld::Visited)
      .def_property_readonly("agents", &TPythonWorld::Agents)
      .def_property_readonly("step_count", [](TPythonWorld& w) { return w.Read<int64_t>([](const TWorld& x) { return x.StepCount; }); })
      .def_property_readonly("visited_cells", [](TPythonWorld& w) { return w.Read<int64_t>([](const TWorld& x) { return x.VisitedCells; }); })
      .def_property_readonly("first_full_coverage_step",
                             [](TPythonWorld& w) { return w.Read<int64_t>([](const TWorld& x) { return x.FirstFullCoverageStep; }); })
      .def_property_readonly("field_max", [](TPythonWorld& w) { return w.Read<double>([](const TWorld& x) { return x.FieldMax; }); })
      .def_property_readonly("field_min", [](TPythonWorld& w) { return w.Read<double>([](const TWorld& x) { return x.FieldMin; }); })
      .def_property_readonly("seed", [](TPythonWorld& w) { return w.Read<uint64_t>([](const TWorld& x) { return x.Seed; }); })
      .def_property_readonly("cell_size", [](TPythonWorld& w) { return w.Read<int32_t>([](const TWorld& x) { return x.CellSize; }); })
      .def_property_readonly("columns", [](TPythonWorld& w) { return w.Read<int32_t>([](const TWorld& x) { return x.Columns; }); })
      .def_property_readonly("rows", [](TPythonWorld& w) { return w.Read<int32_t>([](const TWorld& x) { return x.Rows; }); })
      .def_property_readonly("cells", [](TPythonWorld& w) { return w.Read<int64_t>([](const TWorld& x) { return static_cast<int64_t>(x.CellCount()); }); })
      .def_property_readonly("coverage", [](TPythonWorld& w) {
        return w.Read<double>([](const TWorld& x) { return Coverage(x.VisitedCells, static_cast<int64_t>(x.CellCount())); });
      })
      .def_property_readonly("threads", &TPythonWorld::Threads)
      .def_property_readonly("agent_count",
                             [](TPythonWorld& w) { return w.Read<int64_t>([](const TWorld& x) { return static_cast<int64_t>(x.Agents.size()); }); })
;
  // The step settings, one property each, read and changed between steps:
  // a number, or a choice by name.
  for (const TSetting& setting : kSettings) {
    if (setting.Reach != TSettingReach::Step) continue;
    const TSettingId id = setting.Id;
    world.def_property(
        setting.Name,
        [id](TPythonWorld& w) -> py::object {
          const TSetting& row = SettingOf(id);
          const int32_t value = w.StepSetting(id);
          if (row.Kind == TSettingKind::Choice) return py::str(ChoiceName(row, value));
          return py::int_(value);
        },
        [id](TPythonWorld& w, const py::object& value) { w.SetStepSetting(id, py::str(value)); },
        py::doc(setting.Help));
  }
}

PYBIND11_MODULE(_core, m) {
  // A kernel forced by name that is not there is refused, as the program
  // refuses it, rather than the best one taken in silence.
  if (std::string error; !CheckKernelEnvironment(error)) throw py::import_error(error);
  PYBIND11_NUMPY_DTYPE(TAgentRow, column, row, heading);

  BindWorld(m);
  m.def("sweep", &Sweep, py::arg("args"), py::arg("progress") = py::none());
  m.def("sweep_run", &SweepRun);
  m.def("sweep_run_count", [](const TArgs& args) { return SweepRunCount(SweepOptionsOf(args)); });
  m.def("sweep_rows", &SweepRows);
  m.def("sweep_csv", &SweepCsv);
  m.attr("TRACE_HEADER") = TraceHeader();
  m.attr("SWEEP_CSV_HEADER") = SweepCsvHeader();
  // The settings table, as other front ends read it: the package's keyword
  // defaults and docstrings follow from it.
  m.def("settings_json", &SettingsJson);
}
