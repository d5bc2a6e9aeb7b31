#pragma once

// Ctrl-C (SIGINT) and SIGTERM set a flag instead of ending the process, so
// long runs can stop between steps and clean up their files. Installing
// clears a flag left from an earlier run in the same process.
void InstallInterruptHandler();
bool InterruptRequested();
