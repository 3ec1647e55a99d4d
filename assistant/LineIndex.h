// Where the lines of a source file start, noted at every kStride-th line while the file is read
// once by the import's own line rules (SourceReader.h), so that a reader of a window of lines
// can go straight to any line of a large file. Built in a thread of its own while the window
// shows the first lines; the index is read while it grows, under its mutex. Memory grows with
// the file by one offset per kStride lines (4,000 offsets for 1,000,000 lines).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/Mutex.h"

namespace quorvane {

class LineIndex {
 public:
  static constexpr int64_t kStride = 256;

  // Reads the file to its end (or until stop turns true) and notes its line starts. A failure of
  // the reading (the file gone, a read error, a line that memory cannot hold) ends the index
  // where it stands and is kept as its message. Called once, on the indexing thread.
  void Build(const std::string& path, const std::atomic<bool>& stop);

  struct State {
    int64_t lines = 0;      // lines read so far
    int maxColumns = 0;     // the most columns of a line so far, cut at the delimiter
    bool complete = false;  // the whole file is read
    std::string failure;    // why the reading stopped early ("" when it did not)
  };
  State Now() const;

  // The line start at or before line (from 0) that the index knows, and its line.
  // Requires: line < Now().lines.
  void Nearest(int64_t line, int64_t* startLine, int64_t* offset) const;

  void SetDelimiter(char delimiter) { delimiter_ = delimiter; }

 private:
  char delimiter_ = ',';
  mutable storage::Mutex mutex_;
  std::vector<int64_t> starts_ GUARDED_BY(mutex_);  // the start of line i * kStride
  State state_ GUARDED_BY(mutex_);
};

}  // namespace quorvane
