// Faults of the C libraries underneath, brought about on purpose: this test
// binary defines deflateInit2_ and umask itself, so the program's calls land
// here first and go on to the real functions unless a test says otherwise.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <new>
#include <thread>

#include "headless/headless_runner.h"
#include "platform/atomic_file.h"
#include "platform/png_writer.h"
#include "support/test_folder.h"

namespace {
std::atomic<bool> compressionFails{false};
std::atomic<int> umaskCalls{0};
}  // namespace

extern "C" int deflateInit2_(z_streamp stream, int level, int method, int windowBits, int memLevel, int strategy,
                             const char* version, int streamSize) {
  using TReal = int (*)(z_streamp, int, int, int, int, int, const char*, int);
  static const TReal real = reinterpret_cast<TReal>(dlsym(RTLD_NEXT, "deflateInit2_"));
  if (compressionFails) return Z_MEM_ERROR;
  return real(stream, level, method, windowBits, memLevel, strategy, version, streamSize);
}

extern "C" mode_t umask(mode_t mask) {
  ++umaskCalls;
  return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

using Names = std::set<std::string>;

// zlib out of memory while a picture is packed: no PNG with missing pixels
// is written, the file under the final name stays as it was, and no
// temporary file is left; the error names the file.
TEST(LibraryFaults, FailedCompressionWritesNoPicture) {
  TTestFolder folder;
  const std::string path = folder.File("p.png");
  WriteWholeFile(path, "old");
  compressionFails = true;
  EXPECT_THROW(EncodePng(2, 2, std::vector<TColor>(4, 0xFF000000u)), std::bad_alloc);
  std::string error;
  EXPECT_FALSE(WritePng(path, 2, 2, std::vector<TColor>(4, 0xFF000000u), error));
  EXPECT_EQ(error, path + ": out of memory");
  // The runner's snapshot: the run ends as out of memory does (the program
  // says so and exits 1), its files unwritten.
  EXPECT_THROW(HeadlessMain({"--seed", "1", "--steps", "2", "--cell-size", "10", "--snapshot", path}, stdout, stderr),
               std::bad_alloc);
  compressionFails = false;
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(folder.Names(), Names{"p.png"});
  EXPECT_TRUE(WritePng(path, 2, 2, std::vector<TColor>(4, 0xFF000000u), error)) << error;
}

// The permissions of a new file come from the umask without changing it:
// the mask belongs to the whole process, and another thread may be making
// files at the same time.
TEST(LibraryFaults, NewFilesFollowTheUmaskWithoutChangingIt) {
  TTestFolder folder;
  const mode_t saved = umask(027);
  const int before = umaskCalls;
  std::string error;
  bool written = true;
  for (int n = 0; n < 20; ++n)
    written = WriteFileAtomically(folder.File(std::string("f").append(std::to_string(n))), "x", error) && written;
  const int calls = umaskCalls - before;
  umask(saved);
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(calls, 0);
  struct stat info {};
  ASSERT_EQ(stat(folder.File("f0").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
