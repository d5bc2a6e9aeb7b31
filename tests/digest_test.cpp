// Whole runs against digests recorded from the plain cell-by-cell
// implementation of the step: any change in a number the trace shows, in a
// pixel of the composed picture or in a field of a cell or agent fails here.
// The cases cover every cell size, both selection methods, narrow and wide
// angle windows, wiggle and several agents.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "simulation/field_kernels.h"
#include "simulation/trace.h"
#include "simulation/picture.h"
#include "simulation/world.h"
#include "support/reference_world.h"
#include "support/process.h"

namespace {

// 64-bit FNV-1a.
class TDigest {
 public:
  constexpr void Add(unsigned char byte) {
    hash_ ^= byte;
    hash_ *= 0x100000001B3ull;
  }
  void Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t n = 0; n < size; ++n) Add(bytes[n]);
  }
  template <typename T>
  void Add(T value) {
    static_assert(std::is_arithmetic_v<T>);
    Add(&value, sizeof value);
  }
  // Each value in turn, as its own type.
  template <typename... T>
  void AddEach(T... values) {
    (Add(values), ...);
  }
  constexpr uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

constexpr uint64_t DigestOf(std::string_view text) {
  TDigest digest;
  for (const char c : text) digest.Add(static_cast<unsigned char>(c));
  return digest.Value();
}
// The published FNV-1a values: the digest is the real hash, so the
// recordings below tell apart whatever differs in a byte.
static_assert(DigestOf("") == 0xCBF29CE484222325ull);
static_assert(DigestOf("a") == 0xAF63DC4C8601EC8Cull);
static_assert(DigestOf("foobar") == 0x85944171F73967E8ull);

struct TRunCase {
  const char* Name;
  uint64_t Seed;
  int32_t CellSize;
  int32_t Angle;
  int32_t Wiggle;
  int32_t SelectionMode;
  int32_t Agents;
  int32_t Steps;
  uint64_t Trace;    // the CSV trace as the headless runner writes it
  uint64_t Picture;  // the composed pixels after the last step
  uint64_t State;    // every field of every cell and agent, and the world's counters
};

struct TRunDigests {
  uint64_t Trace;
  uint64_t Picture;
  uint64_t State;
};

uint64_t StateDigest(const TWorld& world) {
  TDigest digest;
  digest.AddEach(world.StepCount, world.VisitedCells, world.FieldMax, world.FieldMin);
  // Every field of every cell, as a TCell shows it; int32_t{0}: a colour
  // the cells once carried, always 0, which the recorded digests count.
  for (const TCell& cell : AllCells(world))
    digest.AddEach(cell.Distance, cell.Visited, cell.Shade, cell.Chemical, cell.ScaleMax, cell.ScaleMin,
                   cell.PositionX, cell.PositionY, cell.Size, int32_t{0}, cell.State);
  for (const TAgent& agent : world.Agents) {
    digest.AddEach(agent.Column, agent.Row, agent.Kind, agent.CenterX, agent.CenterY, agent.Radius, agent.Heading,
                   agent.StepX, agent.StepY);
    for (const TDirection& d : agent.Candidates) digest.AddEach(d.dx, d.dy);
    for (double share : agent.Shares) digest.Add(share);
    digest.Add(agent.ScentSum);
  }
  return digest.Value();
}

// A run step by step with its trace, or (traced false) all its steps in
// one call, several to a pass over the field, with no trace.
TRunDigests RunCase(const TRunCase& run, bool traced = true) {
  const TSetupTexts setup{std::to_string(run.CellSize), std::to_string(run.Agents)};
  const TStepSettings step{run.Angle, run.Wiggle, run.SelectionMode};

  TWorld world;
  SetupWorld(world, setup, run.Seed);
  std::string trace = TraceHeader();
  if (traced) {
    for (int32_t n = 0; n < run.Steps; ++n) {
      ReferenceStep(world, step);
      AppendTraceRows(trace, world);
    }
  } else {
    SimulationStep(world, step, run.Steps);
  }
  TDigest traceDigest;
  traceDigest.Add(trace.data(), trace.size());
  const std::vector<TColor> picture = ComposedPicture(world);
  TDigest pictureDigest;
  pictureDigest.Add(picture.data(), picture.size() * sizeof(TColor));
  return {traceDigest.Value(), pictureDigest.Value(), StateDigest(world)};
}

constexpr int32_t kHill = kHillClimbing;
constexpr int32_t kRoulette = kRouletteWheel;

// Recorded from the reference implementation. When a deliberate change of
// behaviour makes them wrong, the failure message prints the new row. (The
// pictures at cell size 1 were recorded again when empty squares became
// their centre pixels, and at cell size 2 when a visited cell's centre
// pixel turned green; traces and states stayed.)
const TRunCase kCases[] = {
    // name, seed, cell size, angle, wiggle, selection, agents, steps, trace, picture, state
    {"size1_default", 1, 1, 157, 0, kHill, 1, 400,
     0xAB98AFDCE95F2B43ull, 0x0AFDDC760CF70653ull, 0x39D9705FC79B6261ull},
    {"size1_roulette_3agents", 12345, 1, 30, 60, kRoulette, 3, 300,
     0x1A9E7703B9CFBC5Bull, 0xD69187F2C556C974ull, 0x678278617073A2C6ull},
    {"size2_roulette_3agents", 2, 2, 90, 15, kRoulette, 3, 600,
     0xDBD13FCBDD9BF5E1ull, 0x48D653147CD9F8CDull, 0x7D4B1B6F24B1F3A2ull},
    {"size3_overlap_default", 3, 3, 157, 0, kHill, 1, 1500,
     0x1B568B15FA138723ull, 0x9E3EBB8B478FD16Cull, 0xF18592964A6573BFull},
    {"size3_overlap_wide_wiggle", 33, 3, 45, 180, kRoulette, 3, 800,
     0x9784E2711E691ADFull, 0x3E659D74B96BDC20ull, 0x70416D520B17DBB8ull},
    {"size4_default", 4, 4, 157, 0, kHill, 1, 1000,
     0x051747BD8530FEFDull, 0x691D13C86B8E3904ull, 0x040464AA68B130CDull},
    {"size4_angle180_3agents", 0, 4, 180, 0, kHill, 3, 1200,
     0xC445069B99E57F4Aull, 0xFD63A7B2EAB88F13ull, 0x55E0C34BC0AD6296ull},
    {"size5_seams_angle0", 5, 5, 0, 30, kHill, 1, 900,
     0x1B0758CB7DFAC14Bull, 0x7D767A14D7A9A058ull, 0xBA1933BB035BEFAEull},
    {"size6_roulette", 6, 6, 120, 5, kRoulette, 1, 700,
     0x5386D0EE97E22294ull, 0x6EA1CA41C2F676E2ull, 0x587E94AE96DFD83Cull},
    {"size7_overlap_3agents", 7, 7, 157, 0, kHill, 3, 1500,
     0x875214028F6BD5CFull, 0x1BD8F724FA47B620ull, 0xCE73D1E581514F34ull},
    {"size7_overlap_roulette", 77, 7, 10, 90, kRoulette, 1, 500,
     0xBCAEDFCA41CB1614ull, 0xD3B732F1BA3721A7ull, 0x7EF5ECC8C6A1C69Dull},
    {"size8_small_grid", 8, 8, 157, 0, kHill, 1, 1000,
     0xC5A2EFFBA7DCE850ull, 0xF4720C04A135623Bull, 0x66DC3197CE6C22B5ull},
    {"size9_seams_3agents", 9, 9, 60, 0, kRoulette, 3, 1100,
     0xE90DBB592012896Bull, 0x47460FCE94B4590Aull, 0x39A1ACBF51D200D1ull},
    {"size10_wiggle180", 10, 10, 157, 180, kHill, 1, 1500,
     0x0048E4055358D55Bull, 0xD6B23474D97AA0EAull, 0x9900D1EC82785818ull},
    {"size10_angle0_3agents", 18446744073709551615ull, 10, 0, 0, kHill, 3, 300,
     0xE826FE443F13FA67ull, 0xEB524F42CAE633C5ull, 0xD3CB1F2FE81B040Full},
};

void PrintTo(const TRunCase& run, std::ostream* os) { *os << run.Name; }

class RecordedRun : public testing::TestWithParam<TRunCase> {};

// With every field kernel this processor has, step by step with the trace
// and in passes of several steps without it.
TEST_P(RecordedRun, TracePictureAndStateMatchTheRecording) {
  const TRunCase& run = GetParam();
  const std::string active = ActiveFieldKernel().Name;
  std::string error;
  for (const TFieldKernel& kernel : AvailableFieldKernels()) {
    SCOPED_TRACE(kernel.Name);
    ASSERT_TRUE(SelectFieldKernel(kernel.Name, error)) << error;
    const TRunDigests got = RunCase(run);
    EXPECT_EQ(got.Trace, run.Trace) << "trace differs";
    EXPECT_EQ(got.Picture, run.Picture) << "picture differs";
    EXPECT_EQ(got.State, run.State) << "cell or agent state differs";
    if (got.Trace != run.Trace || got.Picture != run.Picture || got.State != run.State) {
      char row[160];
      std::snprintf(row, sizeof row, "0x%016" PRIX64 "ull, 0x%016" PRIX64 "ull, 0x%016" PRIX64 "ull",
                    got.Trace, got.Picture, got.State);
      ADD_FAILURE() << "digests of " << run.Name << " now: " << row;
    }
    const TRunDigests batched = RunCase(run, false);
    EXPECT_EQ(batched.Picture, run.Picture) << "picture differs when steps share passes";
    EXPECT_EQ(batched.State, run.State) << "cell or agent state differs when steps share passes";
  }
  ASSERT_TRUE(SelectFieldKernel(active, error)) << error;
}

INSTANTIATE_TEST_SUITE_P(AllCellSizes, RecordedRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TRunCase>& info) { return info.param.Name; });

// The runner's own trace, written by the whole process, matches the recording.
TEST(RecordedRunProcess, HeadlessTraceOnStandardOutputMatchesTheRecording) {
  const TRunCase& run = kCases[5];
  const TProcessResult process = RunProcess(
      {.Args = {"--headless", "--seed", std::to_string(run.Seed), "--cell-size", std::to_string(run.CellSize),
                "--angle", std::to_string(run.Angle), "--wiggle", std::to_string(run.Wiggle), "--selection",
                run.SelectionMode == kRoulette ? "roulette" : "hill", "--agents", std::to_string(run.Agents),
                "--steps", std::to_string(run.Steps), "--trace", "-"},
       .Err = TStreamTo::Null});
  EXPECT_EQ(process.Status, 0);
  TDigest digest;
  digest.Add(process.Out.data(), process.Out.size());
  EXPECT_EQ(digest.Value(), run.Trace);
}

}  // namespace
