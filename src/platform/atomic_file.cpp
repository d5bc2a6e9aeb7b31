#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

bool TAtomicFile::Open(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  // Through a symbolic link, write beside the file it points to, so the
  // link stays a link.
  targetPath_ = path;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
      targetPath_ = resolved;
      std::free(resolved);
    }
  }
  const bool exists = stat(targetPath_.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = path + ": is a folder";
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device, pipe or socket (/dev/null, /dev/stdout, a FIFO) cannot be
    // replaced by renaming, and must not be: write to it directly.
    stream_ = std::fopen(targetPath_.c_str(), "wb");
    if (!stream_) {
      error = path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  const size_t slash = targetPath_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : targetPath_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? targetPath_ : targetPath_.substr(slash + 1);
  std::string pattern = folder + "." + name + ".tmp-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp creates the file 0600: give it the permissions of the file it
  // replaces, or the usual ones for a new file.
  mode_t mode = info.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    unlink(pattern.c_str());
    return false;
  }
  tempPath_ = pattern;
  return true;
}

bool TAtomicFile::Commit(std::string& error) {
  if (!stream_) {
    error = path_ + ": not open";
    return false;
  }
  const bool direct = tempPath_.empty();
  const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) && (direct || fsync(fileno(stream_)) == 0);
  const int savedErrno = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    error = path_ + ": " + std::strerror(written ? errno : savedErrno);
    if (!direct) unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  if (direct) return true;
  if (std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
    error = path_ + ": " + std::strerror(errno);
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  tempPath_.clear();
  return true;
}

void TAtomicFile::Discard() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
  TAtomicFile file;
  if (!file.Open(path, error)) return false;
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), file.Stream()) != content.size()) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return file.Commit(error);
}

bool NameTheSameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  if (a.empty() || b.empty()) return false;
  std::error_code error;
  const fs::file_status statusA = fs::status(a, error);
  const fs::file_status statusB = fs::status(b, error);
  const bool existsA = fs::exists(statusA), existsB = fs::exists(statusB);
  if (existsA && existsB) return fs::is_regular_file(statusA) && fs::equivalent(a, b, error) && !error;
  if (existsA || existsB) return false;
  // Neither exists yet: the same name once "." and ".." and the links of
  // the folders on the way are resolved.
  auto resolved = [](const std::string& path, fs::path& result) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return false;
    result = fs::weakly_canonical(absolute, error);
    return !error;
  };
  fs::path pathA, pathB;
  return resolved(a, pathA) && resolved(b, pathB) && pathA == pathB;
}
