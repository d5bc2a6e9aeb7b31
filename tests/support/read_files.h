#pragma once
#include "run/run_record.h"
#include "sweep/sweep_csv.h"
#include "platform/capped_file.h"

// Every file of the user's that the program reads, who reads it, and the
// caps it is read under (past a cap the file is refused with one line and
// exit status 2). docs/reliability.md lists this table.
struct TReadFileRow {
  const char* File;
  const char* ReadBy;
  TFileCaps Caps;
};
inline constexpr TReadFileRow kReadFileRows[] = {
    {"a sweep CSV", "`--merge`, `--resume`, `--from-csv` (`-` is standard input)", kSweepCsvCaps},
    {"a run record", "`--replay` (window and runner), the window's and the browser page's \"open run\"", kRunRecordCaps},
};
