// Where the lines of a source file start, noted at every kStride-th line while the file is read
// once by the reading the grid shows (SourceLines.h: the window's rules or a spreadsheet's, a
// header row taken off), so that a reader of a window of lines can go straight to any line of a
// large file. Built in a thread of its own while the window shows the first lines; the index is
// read while it grows, under its mutex. Memory grows with the file by one start per kStride
// lines (4,000 for 1,000,000 lines).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Mutex.h"
#include "import/reading/SourceReading.h"

namespace quorvane {

class LineIndex {
 public:
  static constexpr int64_t kStride = 256;

  // Where a line begins: its byte and the physical line of the file it begins on.
  struct Start {
    int64_t offset = 0;
    int64_t sourceLine = 1;
  };

  // Reads the file to its end (or until stop turns true) and notes its line starts. A failure of
  // the reading (the file gone, a read error, a quote never closed, a line that memory cannot
  // hold) ends the index where it stands and is kept as its message. Called once, on the
  // indexing thread.
  void Build(const std::string& path, const SourceReading& reading, const std::atomic<bool>& stop);

  struct State {
    int64_t lines = 0;      // lines read so far
    int maxColumns = 0;     // the most columns of a line so far
    bool complete = false;  // the whole file is read
    std::string failure;    // why the reading stopped early ("" when it did not)
  };
  State Now() const;

  // The start the index knows at or before line (from 0), and that line.
  // Requires: line < Now().lines.
  Start Nearest(int64_t line, int64_t* startLine) const;
  // The line (from 0) of the last noted start that begins at or before sourceLine, and its start;
  // false when none is noted yet.
  bool BeforeSourceLine(int64_t sourceLine, int64_t* startLine, Start* start) const;

 private:
  mutable engine::Mutex mutex_;
  std::vector<Start> starts_ GUARDED_BY(mutex_);  // the start of line i * kStride
  State state_ GUARDED_BY(mutex_);
};

}  // namespace quorvane
