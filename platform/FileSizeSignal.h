// The file-size limit (RLIMIT_FSIZE, `ulimit -f`): by default the system ends a process with
// SIGXFSZ when it writes past the limit, with no message and whatever it was writing left half
// done (a temporary copy of a table, for instance). Our programs ignore the signal instead, so
// such a write fails with EFBIG like any other failed write: the engine reports it as the error
// of the operation that wrote, the import ends with that message and cleans up as after any
// failed write.
#pragma once

namespace quorvane {

// Ignores SIGXFSZ for the rest of the process's life. Call it first thing in main, before any
// file is written. Programs started from ours inherit the ignored signal.
void IgnoreFileSizeSignal();

}  // namespace quorvane
