/*
 * Rows gather in text_, and Write() hands them to a single stdio stream, empties the buffer
 * whatever came of it and notes the outcome in writeOk_. Open() has to succeed first, because it
 * picks that stream. Commit() or CommitPartial() ends the sweep, and both write what is still
 * buffered before they look at writeOk_.
 */
#include "sweep/sweep_csv_sink.h"

#include "sweep/sweep_csv.h"

bool TSweepCsvSink::Open(const std::string& path, std::FILE* out, std::string& error) {
  path_ = path;
  toStandardOutput_ = path.empty() || path == "-";
  if (!toStandardOutput_ && !file_.Open(path, error)) return false;
  stream_ = toStandardOutput_ ? out : file_.Stream();
  text_ = SweepCsvHeader();
  return true;
}

void TSweepCsvSink::Add(const TSweepRun& run, const TSweepResult& result) { AppendSweepRow(text_, run, result); }

void TSweepCsvSink::Write() {
  if (text_.empty()) return;
  // With writeOk_ last, the write is tried even after an earlier failure, yet a later success
  // never turns false back into true.
  writeOk_ = std::fwrite(text_.data(), 1, text_.size(), stream_) == text_.size() && writeOk_;
  // Rows to standard output are flushed as they come, so a pipe sees each
  // finished run without waiting for a buffer to fill.
  if (toStandardOutput_) writeOk_ = std::fflush(stream_) == 0 && writeOk_;
  text_.clear();
}

bool TSweepCsvSink::Commit(std::string& error) {
  Write();
  if (toStandardOutput_) {
    if (writeOk_ && std::fflush(stream_) == 0) return true;
    error = "could not write to standard output";
    return false;
  }
  if (writeOk_ && file_.Commit(error)) return true;
  // After a failed write the file's Commit() is not called.
  if (!writeOk_) error = path_ + ": write failed";
  file_.Discard();
  return false;
}

bool TSweepCsvSink::CommitPartial(bool rowsOfRuns, std::string& kept, std::string& error) {
  Write();
  kept = toStandardOutput_ ? "standard output" : path_;
  if (!Direct() && !rowsOfRuns) {
    file_.Discard();
    kept.clear();
    return true;
  }
  if (toStandardOutput_ || (writeOk_ && file_.CommitWithSuffix(".partial", kept, error))) return true;
  if (!writeOk_) error = path_ + ".partial: write failed";
  file_.Discard();
  kept.clear();
  return false;
}
