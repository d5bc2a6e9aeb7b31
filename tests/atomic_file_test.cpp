#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/png_writer.h"
#include "support/process.h"
#include "support/test_folder.h"

namespace {

using Names = std::set<std::string>;

bool WriteAll(TAtomicFile& file, const std::string& content) {
  return std::fwrite(content.data(), 1, content.size(), file.Stream()) == content.size();
}

TEST(AtomicFile, CommitPutsTheWholeContentUnderTheFinalNameAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    bool existing;
    std::string content;
  };
  const Case cases[] = {
      {"new empty file", false, ""},
      {"new small file", false, "step,agent\n1,0\n"},
      {"new file of several MiB", false, std::string(3 << 20, 'x') + "end"},
      {"existing longer file replaced by a shorter one", true, "short"},
      {"existing file replaced by a longer one", true, std::string(100000, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestFolder folder;
    const std::string path = folder.File("out.csv");
    if (c.existing) WriteWholeFile(path, std::string(200000, 'o'));
    TAtomicFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, error)) << error;
    ASSERT_TRUE(WriteAll(file, c.content));
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadWholeFile(path), c.content);
    EXPECT_EQ(folder.Names(), Names{"out.csv"});
  }
}

TEST(AtomicFile, FinalNameIsUntouchedUntilCommitAndDiscardRemovesTheTemporaryFile) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "no file before");
    TTestFolder folder;
    const std::string path = folder.File("snapshot.png");
    const std::string old = "the old, complete picture";
    if (existing) WriteWholeFile(path, old);
    const Names before = folder.Names();
    {
      TAtomicFile file;
      std::string error;
      ASSERT_TRUE(file.Open(path, error)) << error;
      ASSERT_TRUE(WriteAll(file, std::string(50000, 'n')));
      ASSERT_EQ(std::fflush(file.Stream()), 0);
      // Mid-write: the temporary file sits beside the final name, hidden.
      const Names during = folder.Names();
      ASSERT_EQ(during.size(), before.size() + 1);
      for (const std::string& name : during) {
        if (!before.count(name)) {
          EXPECT_EQ(name.rfind(".snapshot.png.tmp-", 0), 0u) << name;
        }
      }
      EXPECT_EQ(std::filesystem::exists(path), existing);
      if (existing) {
        EXPECT_EQ(ReadWholeFile(path), old);
      }
      if (!existing) {
        file.Discard();
        EXPECT_FALSE(file.IsOpen());
      }
      // With an existing file the destructor discards instead.
    }
    EXPECT_EQ(folder.Names(), before);
    if (existing) {
      EXPECT_EQ(ReadWholeFile(path), old);
    }
  }
}

TEST(AtomicFile, OpenRefusesPathsThatCannotBeWrittenAndCreatesNothing) {
  TTestFolder folder;
  WriteWholeFile(folder.File("plain"), "a file, not a folder");
  std::filesystem::create_directory(folder.File("sub"));
  const std::string locked = folder.File("locked");
  std::filesystem::create_directory(locked);
  chmod(locked.c_str(), 0555);
  // Root writes into a read-only folder anyway; then a folder of the
  // kernel's own that refuses every new file stands in for it.
  std::string unwritable = locked;
  if (access(locked.c_str(), W_OK) == 0) unwritable = access("/sys", W_OK) == 0 ? "" : "/sys";

  struct Case {
    const char* name;
    std::string path;
  };
  std::vector<Case> cases = {
      {"missing folder", folder.File("missing/out.csv")},
      {"the path is a folder", folder.File("sub")},
      {"a file used as a folder", folder.File("plain/out.csv")},
  };
  if (!unwritable.empty()) cases.push_back({"unwritable folder", unwritable + "/out.csv"});
  const Names before = folder.Names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAtomicFile file;
    std::string error;
    EXPECT_FALSE(file.Open(c.path, error));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    std::string commitError;
    EXPECT_FALSE(file.Commit(commitError));
    EXPECT_FALSE(commitError.empty());
    EXPECT_FALSE(WriteFileAtomically(c.path, "content", error));
    EXPECT_FALSE(WritePng(c.path, 1, 1, {0xFF000000u}, error));
  }
  EXPECT_EQ(folder.Names(), before);
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("sub")));
  EXPECT_TRUE(std::filesystem::is_empty(locked));
}

// A write that fails part-way (here: the file size limit, as a full disk
// would) must leave the existing file exactly as it was.
TEST(AtomicFile, FailedWriteKeepsTheExistingFileAndRemovesTheTemporaryFile) {
  TTestFolder folder;
  const std::string path = folder.File("trace.csv");
  const std::string old = "step,agent\n1,0\n";
  WriteWholeFile(path, old);

  rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  std::string error;
  const bool written = WriteFileAtomically(path, std::string(1 << 20, 'z'), error);
  TAtomicFile file;
  std::string streamError;
  const bool opened = file.Open(path, streamError);
  if (opened) WriteAll(file, std::string(1 << 20, 'z'));
  const bool committed = opened && file.Commit(streamError);

  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);

  EXPECT_FALSE(written);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_TRUE(opened) << streamError;
  EXPECT_FALSE(committed);
  EXPECT_FALSE(streamError.empty());
  EXPECT_EQ(ReadWholeFile(path), old);
  EXPECT_EQ(folder.Names(), Names{"trace.csv"});
}

TEST(AtomicFile, FailedRenameKeepsWhatIsUnderTheFinalNameAndRemovesTheTemporaryFile) {
  TTestFolder folder;
  const std::string path = folder.File("out.png");
  TAtomicFile file;
  std::string error;
  ASSERT_TRUE(file.Open(path, error)) << error;
  ASSERT_TRUE(WriteAll(file, "picture"));
  // Someone puts a non-empty folder under the name while the file is written.
  std::filesystem::create_directory(path);
  WriteWholeFile(path + "/keep", "kept");
  EXPECT_FALSE(file.Commit(error));
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(folder.Names(), Names{"out.png"});
  EXPECT_EQ(ReadWholeFile(path + "/keep"), "kept");
}

TEST(AtomicFile, CommittedFileGetsTheUsualPermissionsNotThoseOfATemporaryFile) {
  TTestFolder folder;
  const std::string path = folder.File("out.csv");
  const mode_t saved = umask(022);
  std::string error;
  const bool written = WriteFileAtomically(path, "x", error);
  umask(saved);
  ASSERT_TRUE(written) << error;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A symbolic link stays a link (its file is replaced), and a pipe or device
// (/dev/null, /dev/stdout, a FIFO; a FIFO here, as a regression must not
// replace the machine's /dev/null) is written, never replaced by a file.
TEST(AtomicFile, WritesThroughSymbolicLinksAndIntoPipesWithoutReplacingThem) {
  TTestFolder folder;
  std::filesystem::create_directory(folder.File("data"));
  WriteWholeFile(folder.File("data/real.csv"), "old");
  std::filesystem::create_symlink("data/real.csv", folder.File("link.csv"));
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(folder.File("link.csv"), "new", error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.csv")));
  EXPECT_EQ(ReadWholeFile(folder.File("data/real.csv")), "new");
  EXPECT_EQ(folder.Names(), (Names{"data", "link.csv"}));
  EXPECT_EQ(std::filesystem::directory_iterator(folder.File("data"))->path().filename(), "real.csv");

  const std::string fifo = folder.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string content(200000, 'p');
  // A second name for the pipe, so that the reader can be released even when
  // the write went elsewhere.
  TTestFolder other;
  ASSERT_EQ(link(fifo.c_str(), other.File("pipe").c_str()), 0);
  std::string received;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    received = ReadWholeFile(fifo);
    done = true;
  });
  const bool written = WriteFileAtomically(fifo, content, error);
  for (int tries = 0; !done && tries < 1000; ++tries) {
    const int release = open(other.File("pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  EXPECT_TRUE(written) << error;
  EXPECT_EQ(received.size(), content.size());
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(folder.Names(), (Names{"data", "link.csv", "pipe"}));
}

// Two outputs that end up in one file lose the first one written; two
// names for one device or pipe, or for two files, are fine.
TEST(AtomicFile, NameTheSameFileSeesOneFileUnderTwoNames) {
  TTestFolder folder;
  std::filesystem::create_directory(folder.File("data"));
  WriteWholeFile(folder.File("data/real.csv"), "old");
  WriteWholeFile(folder.File("other.csv"), "other");
  std::filesystem::create_symlink("data/real.csv", folder.File("link.csv"));
  std::filesystem::create_symlink("data", folder.File("linked-folder"));
  ASSERT_EQ(link(folder.File("data/real.csv").c_str(), folder.File("hard.csv").c_str()), 0);
  ASSERT_EQ(mkfifo(folder.File("pipe").c_str(), 0600), 0);
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {folder.File("data/real.csv"), folder.File("data/real.csv"), true},
      {folder.File("data/real.csv"), folder.File("data/../data/./real.csv"), true},
      {folder.File("link.csv"), folder.File("data/real.csv"), true},
      {folder.File("hard.csv"), folder.File("data/real.csv"), true},
      {folder.File("new.png"), folder.File("./new.png"), true},
      {folder.File("linked-folder/new.png"), folder.File("data/new.png"), true},
      {folder.File("data/real.csv"), folder.File("other.csv"), false},
      {folder.File("new.png"), folder.File("new.csv"), false},
      {folder.File("new.png"), folder.File("data/new.png"), false},
      {folder.File("data/real.csv"), folder.File("data/real.csv.png"), false},
      {folder.File("pipe"), folder.File("./pipe"), false},
      {"/dev/null", "/dev/null", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameTheSameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(NameTheSameFile(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  // A relative name and the absolute one.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.File("data"));
  EXPECT_TRUE(NameTheSameFile("real.csv", folder.File("data/real.csv")));
  EXPECT_TRUE(NameTheSameFile("fresh.csv", folder.File("data/fresh.csv")));
  std::filesystem::current_path(before);
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissions) {
  TTestFolder folder;
  const std::string path = folder.File("out.csv");
  WriteWholeFile(path, "old");
  chmod(path.c_str(), 0640);
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, "new", error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace

namespace {

// Runs check() in a child process as an unprivileged user (nobody) when
// the tests run as root, who may write every file; its exit status is the
// number of failed expectations there, 255 when it could not switch.
int AsUnprivilegedUser(const std::function<int()>& check) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!BecomeUnprivilegedUser()) _exit(255);
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

}  // namespace

// A symbolic link whose file does not exist yet is written through like a
// live one: the file it points to is made and the link stays a link. When
// the folder it points into is missing, nothing is made at all.
TEST(AtomicFile, WritesThroughDanglingLinksIntoExistingFoldersOnly) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
    std::string written;   // the link to write
    std::string target;    // the file that must get the content; empty: refused
  };
  const Case cases[] = {
      {"dangling link", {{"link.png", "data/new.png"}}, "link.png", "data/new.png"},
      {"dangling absolute link", {{"link.png", "@/data/new.png"}}, "link.png", "data/new.png"},
      {"chain of links", {{"a.png", "b.png"}, {"b.png", "data/new.png"}}, "a.png", "data/new.png"},
      {"link in a folder, relative to it", {{"data/link.png", "../new.png"}}, "data/link.png", "new.png"},
      {"dangling link into a missing folder", {{"link.png", "gone/new.png"}}, "link.png", ""},
      {"loop of links", {{"a.png", "b.png"}, {"b.png", "a.png"}}, "a.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestFolder folder;
    std::filesystem::create_directory(folder.File("data"));
    for (const auto& [name, to] : c.links)
      std::filesystem::create_symlink(to[0] == '@' ? folder.Path() + to.substr(1) : to, folder.File(name));
    const Names before = folder.Names();
    std::string error;
    const bool written = WriteFileAtomically(folder.File(c.written), "content", error);
    for (const auto& [name, to] : c.links) EXPECT_TRUE(std::filesystem::is_symlink(folder.File(name))) << name;
    if (c.target.empty()) {
      EXPECT_FALSE(written);
      EXPECT_NE(error.find(folder.File(c.written)), std::string::npos) << error;
      EXPECT_EQ(folder.Names(), before);
      EXPECT_TRUE(std::filesystem::is_empty(folder.File("data")));
      continue;
    }
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(ReadWholeFile(folder.File(c.target)), "content");
    EXPECT_TRUE(NameTheSameFile(folder.File(c.written), folder.File(c.target)));
    // Nothing but the target beside the links.
    Names after = before;
    if (c.target.find('/') == std::string::npos) after.insert(c.target);
    EXPECT_EQ(folder.Names(), after);
  }
}

// A file its user may not write (mode 0444) is refused, though the folder
// would let a rename replace it; it keeps its content and no temporary file
// is left. Checked as an unprivileged user: root may write any file.
TEST(AtomicFile, ReadOnlyFileIsRefusedAndKept) {
  TTestFolder folder;
  chmod(folder.Path().c_str(), 0777);
  const std::string path = folder.File("ro.png");
  WriteWholeFile(path, "old");
  chmod(path.c_str(), 0444);
  const int failed = AsUnprivilegedUser([&] {
    int failures = 0;
    TAtomicFile file;
    std::string error;
    if (file.Open(path, error)) ++failures;
    if (error != path + ": Permission denied") ++failures;
    if (WriteFileAtomically(path, "new", error)) ++failures;
    // A writable file beside it is still replaced.
    if (!WriteFileAtomically(folder.File("rw.png"), "new", error)) ++failures;
    return failures;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_EQ(folder.Names(), (Names{"ro.png", "rw.png"}));
}
