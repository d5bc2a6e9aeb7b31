/*
 * Reads a whole file or standard input into memory and stops at the first cap it breaks. Each read
 * is appended to the text and tested at once, first against the byte cap and then by a line scan
 * whose position and count carry over to the next read. The result holds either a clean end or one
 * fault, which the text helpers below turn into words for access faults and for the caps.
 */
#include "platform/capped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The first cap the bytes from `from` on break, with the line it concerns;
// lineStart and lines carry the state of the line scan between reads.
TFileFault CheckLines(const std::string& text, size_t from, const TFileCaps& caps, size_t& lineStart,
                      int64_t& lines, int64_t& faultLine) {
  if (caps.MaxLineBytes == 0 && caps.MaxLines == 0) return TFileFault::None;
  for (size_t at = text.find('\n', from);; at = text.find('\n', at + 1)) {
    const size_t end = at == std::string::npos ? text.size() : at;
    // An unfinished line is measured too, from where it began in an earlier read. With a cap of 4,
    // "ab" and then "cde" fails at 5 bytes without waiting for the '\n'.
    if (caps.MaxLineBytes != 0 && end - lineStart > caps.MaxLineBytes) {
      faultLine = lines + 1;
      return TFileFault::LineTooLong;
    }
    if (at == std::string::npos) return TFileFault::None;
    ++lines;
    if (caps.MaxLines != 0 && lines > caps.MaxLines) {
      faultLine = lines;
      return TFileFault::TooManyLines;
    }
    lineStart = at + 1;
  }
}

}  // namespace

TCappedFile ReadCappedFile(const std::string& path, const TFileCaps& caps) {
  TCappedFile file;
  const bool standardInput = caps.DashIsStandardInput && path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.Fault = TFileFault::Open;
    file.SystemError = std::strerror(errno);
    return file;
  }
  struct stat info {};
  // A fault set here skips the read loop but still reaches the close below.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) file.Fault = TFileFault::Folder;
  int64_t lines = 0;
  size_t lineStart = 0;
  char buffer[65536];
  while (file.Fault == TFileFault::None) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.Fault = TFileFault::Read;
      file.SystemError = std::strerror(errno);
      break;
    }
    const size_t before = file.Text.size();
    file.Text.append(buffer, static_cast<size_t>(n));
    // Text can pass the cap by at most one buffer, and a file of exactly MaxBytes is accepted.
    if (caps.MaxBytes != 0 && file.Text.size() > caps.MaxBytes)
      file.Fault = TFileFault::TooLarge;
    else
      file.Fault = CheckLines(file.Text, before, caps, lineStart, lines, file.Line);
  }
  // A last line without its '\n' is a line too.
  if (file.Fault == TFileFault::None && caps.MaxLines != 0 && !file.Text.empty() && file.Text.back() != '\n' &&
      lines + 1 > caps.MaxLines) {
    // With MaxLines 2, "a\nb\nc" leaves lines at 2, so the unended third line is the fault.
    file.Fault = TFileFault::TooManyLines;
    file.Line = lines + 1;
  }
  // Standard input was not opened here, so it stays open for the process.
  if (!standardInput) close(fd);
  return file;
}

std::string FileAccessFaultText(const TCappedFile& file) {
  switch (file.Fault) {
    case TFileFault::Open:
    case TFileFault::Read:
      return file.SystemError;
    case TFileFault::Folder:
      return "is a folder";
    case TFileFault::None:
    case TFileFault::TooLarge:
    case TFileFault::LineTooLong:
    case TFileFault::TooManyLines:
      break;
  }
  return "";
}

namespace {

// 10010000 as "10,010,000".
std::string Grouped(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t n = 0; n < digits.size(); ++n) {
    // A comma goes in where a multiple of three digits remains: the 8 digits of 10010000 get one
    // at n = 2 and n = 5.
    if (n > 0 && (digits.size() - n) % 3 == 0) grouped += ',';
    grouped += digits[n];
  }
  return grouped;
}

}  // namespace

// Caps of 0 are left out, so the text is empty when none is set.
std::string FileCapsText(const TFileCaps& caps) {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (caps.MaxBytes != 0) add(Grouped(caps.MaxBytes) + " bytes");
  if (caps.MaxLineBytes != 0) add("lines of " + Grouped(caps.MaxLineBytes) + " bytes");
  if (caps.MaxLines != 0) add(Grouped(static_cast<uint64_t>(caps.MaxLines)) + " lines");
  return text;
}
