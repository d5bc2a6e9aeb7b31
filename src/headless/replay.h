#pragma once
#include <cstdio>
#include <string>

#include "headless/options.h"
#include "run/run_record.h"

// Puts the record into the runner's options: seed, cell size, agents, the
// starting settings and the changes; the record's steps unless --steps was
// given. False with one line in error when a count does not fit the runner.
bool ApplyRunRecord(const TRunRecord& record, THeadlessOptions& options, std::string& error);

// --replay FILE (options.ReplayPath): reads the record and runs it, or with
// --print-command prints its command line. A record that cannot be read is
// refused with one line naming the line of the file, and exit status 2.
int ReplayMain(THeadlessOptions options, std::FILE* out, std::FILE* err);

// --print-command: on out the plain headless command line of the first
// steps steps of the record when no setting changes during them (exit 0);
// otherwise the replay command, with a line on err that says from which
// step the plain command no longer holds and gives the plain command up to
// there.
int PrintReplayCommand(const std::string& path, const TRunRecord& record, int64_t steps, bool stepsGiven,
                       std::FILE* out, std::FILE* err);
