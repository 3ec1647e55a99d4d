// What a Ctrl-Z hides: after the import's reading of a file has ended, where the Ctrl-Z that
// ended it stands and how many bytes follow it, which the import never reads. The reading gives
// the number of lines and their bytes; the Ctrl-Z then stands within the line ends that follow
// (one or two bytes a line), so only that stretch of the file is read, in blocks: at most the
// number of lines plus two bytes, with memory that does not grow with the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct CtrlZStop {
  int64_t offset = 0;  // of the Ctrl-Z, from 0
  int64_t after = 0;   // bytes of the file after it
};

// Requires: lines and lineBytes are those of a reading of the file by the import's rules that
// ran to its end. Nothing when that reading ended at the physical end of the file, or when the
// file cannot be read again or is no plain file (a pipe is not waited for).
std::optional<CtrlZStop> FindCtrlZStop(const std::string& path, int64_t lines, int64_t lineBytes);

}  // namespace quorvane
