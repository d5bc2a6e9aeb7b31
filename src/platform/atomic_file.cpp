#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/random.h"

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a new file beside `target` with a name no one else uses, mode
// `mode` less the process's umask (applied by the system, so the mask is
// never changed: other threads may be creating files meanwhile).
int CreateTemporary(const std::string& target, mode_t mode, std::string& name) {
  static std::atomic<uint64_t> counter{0};
  const size_t slash = target.find_last_of('/');
  const std::string prefix =
      FolderOf(target) + "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp-";
  const uint64_t clock = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  TRandom random(clock ^ (static_cast<uint64_t>(getpid()) << 32));
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t bits = random.Next() ^ counter.fetch_add(1);
    name = prefix;
    for (int n = 0; n < 6; ++n, bits /= 62) name += kLetters[bits % 62];
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool ResolveSymbolicLinks(const std::string& path, std::string& target, std::string& error) {
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    if (hops == 40) {
      error = path + ": " + std::strerror(ELOOP);
      return false;
    }
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(target.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<size_t>(length) >= link.size()) {
      error = path + ": " + std::strerror(length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    link.resize(static_cast<size_t>(length));
    target = link.front() == '/' ? link : FolderOf(target) + link;
  }
}

bool TAtomicFile::Open(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  // Through a symbolic link, live or dangling, write the file it points to,
  // so the link stays a link.
  if (!ResolveSymbolicLinks(path, targetPath_, error)) return false;
  struct stat info {};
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
  // A file we may not write is not ours to replace, though its folder
  // would let us rename over it.
  if (exists && faccessat(AT_FDCWD, targetPath_.c_str(), W_OK, AT_EACCESS) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // A replacement gets the permissions of the file it replaces; a new file
  // the usual ones (0666 less the umask).
  std::string temporary;
  const int fd = CreateTemporary(targetPath_, exists ? 0600 : 0666, temporary);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (exists) fchmod(fd, info.st_mode & 07777);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    error = path + ": " + std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  tempPath_ = temporary;
  return true;
}

bool TAtomicFile::Commit(std::string& error) { return CommitTo(targetPath_, error); }

bool TAtomicFile::CommitWithSuffix(const std::string& suffix, std::string& written, std::string& error) {
  written = IsDirect() ? path_ : targetPath_ + suffix;
  return CommitTo(written, error);
}

bool TAtomicFile::CommitTo(const std::string& target, std::string& error) {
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
  if (std::rename(tempPath_.c_str(), target.c_str()) != 0) {
    error = (target == targetPath_ ? path_ : target) + ": " + std::strerror(errno);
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

bool NameTheSameFile(const std::string& givenA, const std::string& givenB) {
  namespace fs = std::filesystem;
  if (givenA.empty() || givenB.empty()) return false;
  // A dangling link names the file it would create.
  std::string a, b, ignored;
  if (!ResolveSymbolicLinks(givenA, a, ignored) || !ResolveSymbolicLinks(givenB, b, ignored)) return false;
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
