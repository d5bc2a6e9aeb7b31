#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// How much of a user's file a reader takes before it refuses the file as
// not of its kind. A cap of 0 is no cap; every reader sets at least one, so
// that an endless input (/dev/zero, a pipe that never ends) is refused as
// the bytes come rather than read until memory runs out.
struct TFileCaps {
  size_t MaxBytes = 0;      // the whole file
  size_t MaxLineBytes = 0;  // one line, without its '\n'
  int64_t MaxLines = 0;     // lines ended by '\n'
  bool DashIsStandardInput = false;  // "-" reads standard input
};

enum class TFileFault {
  None,
  Open,          // could not be opened: SystemError says why
  Folder,        // the path is a folder
  Read,          // a read failed: SystemError says why
  TooLarge,      // past MaxBytes
  LineTooLong,   // line Line is past MaxLineBytes
  TooManyLines,  // line Line is past MaxLines
};

// The text of a file read whole, or why it was not: the fault, the line it
// concerns, and the system's words for a failed open or read. The caller
// words the refusal.
struct TCappedFile {
  TFileFault Fault = TFileFault::None;
  std::string Text;  // everything read, also up to the fault
  int64_t Line = 0;  // 1-based, for LineTooLong and TooManyLines
  std::string SystemError;
};

// Reads path (or standard input for "-" where the caps say so) whole,
// checking the caps as the bytes come.
TCappedFile ReadCappedFile(const std::string& path, const TFileCaps& caps);

// Why a file could not be opened or read, as every reader words it after
// the file's name: the system's reason ("No such file or directory",
// "Input/output error") or "is a folder". Empty for no fault and for the
// caps' faults, which each reader words for its kind of file.
std::string FileAccessFaultText(const TCappedFile& file);

// The caps in words, as docs/reliability.md lists them: "67,108,864 bytes",
// "lines of 1,024 bytes, 10,010,000 lines".
std::string FileCapsText(const TFileCaps& caps);
