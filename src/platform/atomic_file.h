#pragma once
#include <cstdio>
#include <string>

// Writes a file under a temporary name in the same folder and renames it
// into place only on Commit, so an interrupted run never leaves a truncated
// file under the final name and an existing file is replaced only by a
// complete one. Without Commit the temporary file is removed. Through a
// symbolic link, even one whose target does not exist yet, the file it
// points to is written; a device or pipe (/dev/null, a FIFO) is written
// directly, as it cannot be replaced. An existing file this process may not
// write is refused, though renaming over it would work.
class TAtomicFile {
 public:
  TAtomicFile() = default;
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;
  ~TAtomicFile() { Discard(); }

  // Creates the temporary file; false with a reason in error when the folder
  // is missing or not writable, or the file itself is not writable.
  bool Open(const std::string& path, std::string& error);
  std::FILE* Stream() { return stream_; }
  bool IsOpen() const { return stream_ != nullptr; }
  // Flushes, closes and renames into place; false with a reason on failure.
  bool Commit(std::string& error);
  // The same, but renames to the final name with `suffix` appended (in the
  // same folder), leaving the final name as it was; that name in `written`.
  // A device or pipe was written directly and keeps what it got.
  bool CommitWithSuffix(const std::string& suffix, std::string& written, std::string& error);
  // Whether the stream goes straight to a device or pipe (no renaming).
  bool IsDirect() const { return stream_ != nullptr && tempPath_.empty(); }
  void Discard();

  const std::string& Path() const { return path_; }

 private:
  bool CommitTo(const std::string& target, std::string& error);

  std::string path_;
  std::string targetPath_;  // path_, or the file a symbolic link points to
  std::string tempPath_;    // empty while writing directly to a device or pipe
  std::FILE* stream_ = nullptr;
};

// Follows a chain of symbolic links from path to the name that writing
// through it creates or replaces; path itself when it is no link. The
// target need not exist. False (error set) on a loop of links.
bool ResolveSymbolicLinks(const std::string& path, std::string& target, std::string& error);

// Writes the whole content through a TAtomicFile.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

// Whether two paths lead to the same regular file, or would both create the
// same new one ("out.csv" and "./out.csv", a link and what it points to):
// then writing the two would keep only the one written last. Devices and
// pipes, which are written directly, never count.
bool NameTheSameFile(const std::string& a, const std::string& b);
