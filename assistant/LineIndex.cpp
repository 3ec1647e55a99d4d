#include "assistant/LineIndex.h"

#include <algorithm>
#include <exception>

#include "import/SourceReader.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

int ColumnsOf(const std::string& line, char delimiter) {
  return 1 + static_cast<int>(std::count(line.begin(), line.end(), delimiter));
}

}  // namespace

void LineIndex::Build(const std::string& path, const std::atomic<bool>& stop) {
  SourceReader reader;
  std::string line;
  // Published in batches, so that the window's reads seldom wait for the mutex.
  constexpr int64_t kBatch = 4096;
  std::vector<int64_t> starts;
  int64_t lines = 0;
  int maxColumns = 0;
  auto publish = [&](bool complete, const std::string& failure) {
    storage::MutexLock lock(&mutex_);
    starts_.insert(starts_.end(), starts.begin(), starts.end());
    starts.clear();
    state_.lines = lines;
    state_.maxColumns = std::max(state_.maxColumns, maxColumns);
    state_.complete = complete;
    state_.failure = failure;
  };
  try {
    reader.Open(path);
    while (!reader.AtEnd()) {
      if (stop.load(std::memory_order_relaxed)) return;
      if (lines % kStride == 0) starts.push_back(reader.Offset());
      reader.ReadLine(line);
      maxColumns = std::max(maxColumns, ColumnsOf(line, delimiter_));
      ++lines;
      if (lines % kBatch == 0) publish(false, "");
    }
    publish(true, "");
  } catch (const std::exception& error) {
    publish(false, MessageOf(error));
  }
}

LineIndex::State LineIndex::Now() const {
  storage::MutexLock lock(&mutex_);
  return state_;
}

void LineIndex::Nearest(int64_t line, int64_t* startLine, int64_t* offset) const {
  storage::MutexLock lock(&mutex_);
  const size_t at = std::min(static_cast<size_t>(line / kStride), starts_.size() - 1);
  *startLine = static_cast<int64_t>(at) * kStride;
  *offset = starts_[at];
}

}  // namespace quorvane
