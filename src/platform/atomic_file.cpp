#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool TAtomicFile::Open(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = path + ": is a folder";
    return false;
  }
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "." + name + ".tmp-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp creates the file 0600; give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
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
  const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fileno(stream_)) == 0;
  const int savedErrno = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    error = path_ + ": " + std::strerror(written ? errno : savedErrno);
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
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
