#pragma once
#include <cstdio>
#include <string>

// Writes a file under a temporary name in the same folder and renames it
// into place only on Commit, so an interrupted run never leaves a truncated
// file under the final name and an existing file is replaced only by a
// complete one. Without Commit the temporary file is removed. Through a
// symbolic link the file it points to is replaced; a device or pipe
// (/dev/null, a FIFO) is written directly, as it cannot be replaced.
class TAtomicFile {
 public:
  TAtomicFile() = default;
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;
  ~TAtomicFile() { Discard(); }

  // Creates the temporary file; false with a reason in error when the folder
  // is missing or not writable.
  bool Open(const std::string& path, std::string& error);
  std::FILE* Stream() { return stream_; }
  bool IsOpen() const { return stream_ != nullptr; }
  // Flushes, closes and renames into place; false with a reason on failure.
  bool Commit(std::string& error);
  void Discard();

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string targetPath_;  // path_, or the file a symbolic link points to
  std::string tempPath_;    // empty while writing directly to a device or pipe
  std::FILE* stream_ = nullptr;
};

// Writes the whole content through a TAtomicFile.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error);

// Whether two paths lead to the same regular file, or would both create the
// same new one ("out.csv" and "./out.csv", a link and what it points to):
// then writing the two would keep only the one written last. Devices and
// pipes, which are written directly, never count.
bool NameTheSameFile(const std::string& a, const std::string& b);
