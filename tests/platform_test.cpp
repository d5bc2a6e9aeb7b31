// The run-time services the world relies on: rounding, the random
// generator, integer parsing and whole files read under caps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/test_folder.h"

#include "platform/capped_file.h"
#include "platform/int_parse.h"
#include "platform/option_table.h"
#include "platform/printable_text.h"
#include "platform/random.h"
#include "platform/rounding.h"

namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// Ties go to the even neighbour, so 0.5 gives 0 and 1.5 gives 2; always rounding halves up would
// drift upwards over many values.
TEST(RoundHalfEven, RoundsToNearestWithTiesToEven) {
  struct Case {
    double value;
    int32_t expected;
  };
  // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 and taking the floor would
  // give 1 for it, because the sum itself rounds to 1.0. Near the limits, -2147483647.5 is a tie
  // whose even neighbour is the smallest int32, so it still fits.
  const Case cases[] = {
      {0.0, 0},      {0.5, 0},       {1.5, 2},     {2.5, 2},          {3.5, 4},
      {50.5, 50},    {51.5, 52},     {-0.5, 0},    {-1.5, -2},        {-2.5, -2},
      {0.49999999999999994, 0},      {0.5000000000000001, 1},         {2.4999999, 2},
      {2.5000001, 3}, {-2.5000001, -3}, {127.5, 128}, {-179.5, -180}, {180.5, 180},
      {1e-300, 0},   {-0.0, 0},
      // The last values that still fit, and the first that do not.
      {2147483647.0, kInt32Max},    {2147483647.4, kInt32Max},   {2147483646.5, 2147483646},
      {-2147483648.0, kInt32Min},   {-2147483648.4, kInt32Min},  {-2147483647.5, kInt32Min},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << "value " << c.value;
}

// In C++, converting a NaN or a double outside the target's range to an integer is undefined, so
// these inputs need an answer of their own. 2147483647.5 is the nearest case: its even neighbour
// is 2147483648, one past the largest int32, and the result stays at the limit.
TEST(RoundHalfEven, SaturatesOutsideTheIntegerRangeAndMapsNaNToZero) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int32_t expected;
  };
  const Case cases[] = {
      {2147483647.5, kInt32Max}, {2147483648.0, kInt32Max}, {1e18, kInt32Max}, {1e300, kInt32Max},
      {inf, kInt32Max},          {-2147483649.0, kInt32Min}, {-1e300, kInt32Min}, {-inf, kInt32Min},
      {std::nan(""), 0},         {-std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << "value " << c.value;
}

// Reference outputs of SplitMix64, computed outside this code base with
// Python's arbitrary-precision integers.
TEST(TRandom, FirstOutputsMatchTheReferenceSequence) {
  // SplitMix64 adds a constant to its state before mixing, so seed 0 is as good as any other, and
  // the largest seed makes that addition wrap around at once.
  struct Case {
    uint64_t seed;
    uint64_t outputs[3];
  };
  const Case cases[] = {
      {0, {0xe220a8397b1dcdafull, 0x6e789e6aa1b965f4ull, 0x06c45d188009454full}},
      {1, {0x910a2dec89025cc1ull, 0xbeeb8da1658eec67ull, 0xf893a2eefb32555eull}},
      {12345, {0x22118258a9d111a0ull, 0x346edce5f713f8edull, 0x1e9a57bc80e6721dull}},
      {UINT64_MAX, {0xe4d971771b652c20ull, 0xe99ff867dbf682c9ull, 0x382ff84cb27281e9ull}},
  };
  for (const Case& c : cases) {
    TRandom random(c.seed);
    for (uint64_t expected : c.outputs) EXPECT_EQ(random.Next(), expected) << "seed " << c.seed;
  }
}

TEST(TRandom, RandomIntScalesTheHighHalfOfEachOutput) {
  // Seed 1, one draw each with n = 2, 360, 100, 181, 1, 2^31 - 1.
  TRandom random(1);
  // The upper 32 bits of an output are taken as a fraction of 2^32 and multiplied by n. The first
  // output starts with 0x910a2dec, about 0.567 of the range, and twice that is 1.13, hence 1. The
  // calls can't be reordered, since each uses up the next output.
  EXPECT_EQ(random.RandomInt(2), 1);
  EXPECT_EQ(random.RandomInt(360), 268);
  EXPECT_EQ(random.RandomInt(100), 97);
  EXPECT_EQ(random.RandomInt(181), 80);
  EXPECT_EQ(random.RandomInt(1), 0);
  EXPECT_EQ(random.RandomInt(kInt32Max), 1638303230);
}

// With 200 draws per value, each value is expected about 200 times, so one that never appears
// points to a flaw in the scaling and not to bad luck. The seeds are fixed, so a result repeats
// from run to run.
TEST(TRandom, RandomIntStaysInRangeAndReachesEveryValue) {
  for (int32_t n : {1, 2, 3, 7, 100, 181, 360}) {
    TRandom random(977 + n);
    std::vector<int> hits(n, 0);
    for (int k = 0; k < 200 * n; ++k) {
      const int32_t value = random.RandomInt(n);
      // These two checks end the test before a value outside the range could index past the end of
      // hits.
      ASSERT_GE(value, 0) << "n " << n;
      ASSERT_LT(value, n) << "n " << n;
      ++hits[value];
    }
    for (int32_t v = 0; v < n; ++v) EXPECT_GT(hits[v], 0) << "n " << n << " never gave " << v;
  }
  // The largest n has too many values to count hits for, so only the range is checked. Here the
  // product of the 32-bit half and n needs nearly 63 bits.
  TRandom random(5);
  for (int k = 0; k < 10000; ++k) {
    const int32_t value = random.RandomInt(kInt32Max);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, kInt32Max);
  }
}

// Two outputs are compared because the second also depends on the state the first left behind.
TEST(TRandom, ReseedRestartsTheSequence) {
  TRandom random(77);
  const uint64_t first = random.Next();
  const uint64_t second = random.Next();
  random.Reseed(77);
  EXPECT_EQ(random.Next(), first);
  EXPECT_EQ(random.Next(), second);
}

TEST(IntegerParsing, AcceptsAnOptionalSignAndDigitsWithin32Bits) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // The range applies to the value and not to the length of the text: 22 digits with leading zeros
  // still parse as 42. The smallest int32 has no positive counterpart in 32 bits, so a parser that
  // built the digits as an int32 and negated them afterwards would overflow.
  const Case cases[] = {
      {"0", 0},           {"4", 4},           {"007", 7},     {"-3", -3},   {"+5", 5},
      {"-0", 0},          {"10", 10},         {"2147483647", kInt32Max},   {"-2147483648", kInt32Min},
      {"00000000000000000000042", 42},
  };
  for (const Case& c : cases) {
    // Comparing against a filled optional keeps a parsed 0 apart from a refusal.
    EXPECT_EQ(TryStrToInt(c.text), std::optional<int32_t>(c.expected)) << "text '" << c.text << "'";
    EXPECT_EQ(StrToInt(c.text), c.expected) << "text '" << c.text << "'";
  }
}

TEST(IntegerParsing, RefusesEverythingElseWithTheConversionMessage) {
  // 2147483648 and -2147483649 are each one past the range, while the twenty nines are too large
  // even for 64 bits. Blanks are refused on either side, with no trimming.
  const char* texts[] = {"",     "-",          "+",           "4a",          " 4",
                         "4 ",   "--4",        "+-4",         "2147483648",  "-2147483649",
                         "99999999999999999999",  "0x10",     "1e3",         "4.0",
                         "\t7",  "1,000"};
  for (const char* text : texts) {
    EXPECT_EQ(TryStrToInt(text), std::nullopt) << "text '" << text << "'";
    try {
      StrToInt(text);
      // This is reached only if StrToInt returned. It records the failure without leaving the
      // loop, so the remaining texts are still tried.
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const ConvertError& error) {
      EXPECT_EQ(std::string(error.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

// The texts ending in 5 and 6 differ only in their last digit, and the second is 2^64, so the
// overflow check has to take that digit into account. Unlike the signed parser, this one refuses a
// plus sign too.
TEST(IntegerParsing, UnsignedSeedTakesDigitsOnlyUpTo64Bits) {
  EXPECT_EQ(TryStrToUInt64("0"), std::optional<uint64_t>(0));
  EXPECT_EQ(TryStrToUInt64("007"), std::optional<uint64_t>(7));
  EXPECT_EQ(TryStrToUInt64("18446744073709551615"), std::optional<uint64_t>(UINT64_MAX));
  EXPECT_EQ(TryStrToUInt64("18446744073709551610"), std::optional<uint64_t>(UINT64_MAX - 5));
  for (const char* text : {"", "18446744073709551616", "99999999999999999999", "-1", "+1", " 1", "1x"})
    EXPECT_EQ(TryStrToUInt64(text), std::nullopt) << "text '" << text << "'";
}

}  // namespace

TEST(PrintableText, ControlBytesAndBrokenUtf8BecomeQuestionMarks) {
  // Each refused byte becomes one question mark, so the shown text keeps its length in bytes:
  // U+009B is two bytes in UTF-8 and gives two marks.
  struct TCase {
    const char* name;
    std::string text;
    std::string shown;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows; "\x07b"
  // would be a single character. The text with a NUL is given its length, as the constructor would
  // otherwise stop at the NUL.
  const TCase cases[] = {
      {"plain ASCII", "run 7, angle 157", "run 7, angle 157"},
      {"a title sequence", "a\x1b]0;title\x07" "b", "a?]0;title?b"},
      {"a line end, a carriage return, a tab", "1\n2\r3\t4", "1?2?3?4"},
      {"NUL and DEL", std::string("x\0y\x7f", 4), "x?y?"},
      {"letters of other scripts", "gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x90\x9c",
       "gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x90\x9c"},
      {"the 8-bit CSI written in UTF-8", "\xc2\x9b" "2J", "??2J"},
      {"the first printable of its block", "\xc2\xa0", "\xc2\xa0"},
      {"the 8-bit CSI as a bare byte", "\x9b" "2J", "?2J"},
      {"a sequence cut short", "ab\xe2\x82", "ab??"},
      {"an overlong slash", "\xc0\xaf", "??"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "???"},
      {"a surrogate", "\xed\xa0\x80", "???"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"a lead byte never used", "\xf5\x80\x80\x80", "????"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintableText(c.text), c.shown);
  }
}

// Whole files read under caps: each cap refuses at the first byte past it,
// naming the line, also when the line spans two reads; a file exactly at a
// cap passes.
TEST(CappedFile, EachCapRefusesAtTheFirstLinePastIt) {
  TTestFolder folder;
  // A line of 1,000 bytes across the boundary of the reader's 64 KiB reads.
  const std::string spanning = std::string(65000, '\n') + std::string(1000, 'x') + "\n";
  struct TCase {
    const char* name;
    std::string text;
    // A cap left out of the braces sets no limit, so each row tests just the caps it names.
    TFileCaps caps;
    TFileFault fault;
    int64_t line;
  };
  // A line's length leaves out its line end, so "ab" passes a cap of 2. A final line end doesn't
  // open another line, but a last line without one counts in full: "a\nb" and "ab\ncd\n" both have
  // two lines.
  const TCase cases[] = {
      {"within every cap", "ab\ncd\n", {.MaxBytes = 6, .MaxLineBytes = 2, .MaxLines = 2}, TFileFault::None, 0},
      {"one byte past the size", "ab\ncd\ne", {.MaxBytes = 6}, TFileFault::TooLarge, 0},
      {"a line one byte too long", "ab\nabc\n", {.MaxLineBytes = 2}, TFileFault::LineTooLong, 2},
      {"a last line too long without its end", "ab\nabc", {.MaxLineBytes = 2}, TFileFault::LineTooLong, 2},
      {"a line too long across two reads", spanning, {.MaxLineBytes = 999}, TFileFault::LineTooLong, 65001},
      {"that line at its cap", spanning, {.MaxLineBytes = 1000}, TFileFault::None, 0},
      {"one line too many", "a\nb\nc\n", {.MaxLines = 2}, TFileFault::TooManyLines, 3},
      {"one line too many without its end", "a\nb\nc", {.MaxLines = 2}, TFileFault::TooManyLines, 3},
      {"lines at their cap", "a\nb", {.MaxLines = 2}, TFileFault::None, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File("file");
    WriteWholeFile(path, c.text);
    const TCappedFile file = ReadCappedFile(path, c.caps);
    EXPECT_EQ(file.Fault, c.fault);
    // The line is 0 when nothing is wrong and also when the whole file is too large, as that fault
    // belongs to no single line.
    EXPECT_EQ(file.Line, c.line);
    if (c.fault == TFileFault::None) {
      EXPECT_EQ(file.Text, c.text);
    }
  }
}

// What cannot be read says why; an endless input stops at its cap.
TEST(CappedFile, RefusesWhatCannotBeReadAndEndlessInputs) {
  TTestFolder folder;
  struct TCase {
    const char* name;
    std::string path;
    TFileCaps caps;
    TFileFault fault;
    std::string systemError;
  };
  // /dev/zero never ends and holds no line end, so the two endless rows finish only if the caps
  // are checked while reading. A folder has a fault of its own and therefore carries no system
  // text.
  const TCase cases[] = {
      {"missing", folder.File("none"), {.MaxBytes = 10}, TFileFault::Open, "No such file or directory"},
      {"a folder", folder.Path(), {.MaxBytes = 10}, TFileFault::Folder, ""},
      {"endless, by size", "/dev/zero", {.MaxBytes = 100000}, TFileFault::TooLarge, ""},
      {"endless, by line", "/dev/zero", {.MaxLineBytes = 1024}, TFileFault::LineTooLong, ""},
      {"a dash is a file's name unless the caps say otherwise", "-", {.MaxBytes = 10}, TFileFault::Open,
       "No such file or directory"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCappedFile file = ReadCappedFile(c.path, c.caps);
    EXPECT_EQ(file.Fault, c.fault);
    EXPECT_EQ(file.SystemError, c.systemError);
    // A refused input may have been read past its cap, but by no more than one read of 65536
    // bytes; 100000 is the largest cap in the table.
    EXPECT_LE(file.Text.size(), 65536u + 100000u);
  }
}

// Caps that aren't set are left out, and the others come in a fixed order: size, line length,
// lines. The numbers cover a leading group of one, two and three digits, and 999 next to 1,000
// shows where the first comma appears.
TEST(CappedFile, CapsInWords) {
  EXPECT_EQ(FileCapsText({.MaxBytes = 64 << 20}), "67,108,864 bytes");
  EXPECT_EQ(FileCapsText({.MaxLineBytes = 1024, .MaxLines = 10010000}), "lines of 1,024 bytes, 10,010,000 lines");
  EXPECT_EQ(FileCapsText({.MaxBytes = 999, .MaxLines = 1000}), "999 bytes, 1,000 lines");
  EXPECT_EQ(FileCapsText({.MaxBytes = 123456, .MaxLineBytes = 1234567}), "123,456 bytes, lines of 1,234,567 bytes");
}

// A help made from a table is broken between words as the written helps
// are: no line past kOptionHelpWidth, each as full as the next word allows.
TEST(WrapOptionHelp, BreaksBetweenWordsAtTheHelpWidth) {
  // With " b" this makes 62 characters, exactly the width, and with " bc" it makes 63, so the two
  // rows fix the limit from both sides.
  const std::string sixty(60, 'a');
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Wrapped;
  };
  // The space at a break is replaced by the line end, so no line starts or ends with a blank. A
  // word too long for the width is kept whole, and the word after it goes on a new line. In the
  // movie help the first line stops at 58 characters because "(FFV1)" would bring it to 65.
  const TCase cases[] = {
      {"short text stays one line", "one two three", "one two three"},
      {"a line exactly at the width", sixty + " b", sixty + " b"},
      {"one past the width breaks before the word", sixty + " bc", sixty + "\nbc"},
      {"a word longer than the width stands alone", "a " + std::string(70, 'x') + " b",
       "a\n" + std::string(70, 'x') + "\nb"},
      {"the movie help", "the frames as a lossless movie: FILE.mp4 (H.264), FILE.mkv (FFV1) or FILE.webm (VP9); "
                         "frame n as with --frames",
       "the frames as a lossless movie: FILE.mp4 (H.264), FILE.mkv\n(FFV1) or FILE.webm (VP9); frame n as with "
       "--frames"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(WrapOptionHelp(c.Text), c.Wrapped);
  }
}
