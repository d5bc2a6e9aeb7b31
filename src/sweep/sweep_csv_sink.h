#pragma once
#include <cstdio>
#include <string>

#include "sweep/sweep_settings.h"
#include "platform/atomic_file.h"

// Where a sweep's rows go, in run order: standard output, where each row is
// flushed as it comes, or a file claimed before any run, which keeps what it
// held until the sweep is complete.
class TSweepCsvSink {
 public:
  // Claims the file at path, or takes `out` for an empty path or "-"; the
  // header is the first thing written. False with the reason.
  bool Open(const std::string& path, std::FILE* out, std::string& error);

  bool ToStandardOutput() const { return toStandardOutput_; }
  // Rows reach their reader as they are written: standard output, a device.
  bool Direct() const { return toStandardOutput_ || file_.IsDirect(); }

  // Adds a row; Write() sends the rows added so far on their way.
  void Add(const TSweepRun& run, const TSweepResult& result);
  void Write();

  // The sweep complete: the file renamed into place, standard output
  // flushed. False with the reason ("FILE: write failed", ...); the file's
  // name then keeps what it held.
  bool Commit(std::string& error);
  // The sweep stopped early: the rows written go beside the file as
  // FILE.partial, named in `kept` (standard output: "standard output"; no
  // rows of runs, rowsOfRuns false: nothing is kept and kept is empty).
  // False with the reason when the .partial file could not be completed.
  bool CommitPartial(bool rowsOfRuns, std::string& kept, std::string& error);

 private:
  std::string path_;
  TAtomicFile file_;
  std::FILE* stream_ = nullptr;
  bool toStandardOutput_ = false;
  bool writeOk_ = true;
  std::string text_;
};
