/*
 * Reads a source file once and notes where every 256th line starts, so that a reader can jump
 * close to a line and read on from there. Build gathers starts in a local list and moves them
 * under the mutex together with the line count, so a line below Now().lines has a start at or
 * before it. The lookups take the same mutex and may run while Build does.
 */
#include "assistant/LineIndex.h"

#include <algorithm>
#include <exception>

#include "import/reading/SourceLines.h"
#include "platform/Exceptions.h"

namespace quorvane {

void LineIndex::Build(const std::string& path, const SourceReading& reading,
                      const std::atomic<bool>& stop) {
  // Published in batches, so that the window's reads seldom wait for the mutex.
  constexpr int64_t kBatch = 4096;
  std::vector<Start> starts;
  int64_t lines = 0;
  int maxColumns = 0;
  auto publish = [&](bool complete, const std::string& failure) {
    engine::MutexLock lock(&mutex_);
    starts_.insert(starts_.end(), starts.begin(), starts.end());
    starts.clear();
    state_.lines = lines;
    state_.maxColumns = std::max(state_.maxColumns, maxColumns);
    state_.complete = complete;
    state_.failure = failure;
  };
  try {
    SourceLines source(reading);
    source.Open(path);
    std::string line;
    FieldList fields;
    while (!source.AtEnd()) {
      // Lines read since the last batch are not published on a stop, and complete stays false.
      if (stop.load(std::memory_order_relaxed)) return;
      // The offset must be taken before ReadLine moves past the line; the physical line number is
      // asked for afterwards, once the line has been read.
      const int64_t offset = source.reader().Offset();
      source.ReadLine(line, fields);
      if (lines % kStride == 0) starts.push_back({offset, source.reader().FirstSourceLine()});
      maxColumns = std::max(maxColumns, static_cast<int>(fields.size()));
      ++lines;
      if (lines % kBatch == 0) publish(false, "");
    }
    publish(true, "");
  } catch (const std::exception& error) {
    // Publishes the lines read before the failure too, so they stay reachable.
    publish(false, MessageOf(error));
  }
}

LineIndex::State LineIndex::Now() const {
  engine::MutexLock lock(&mutex_);
  return state_;
}

LineIndex::Start LineIndex::Nearest(int64_t line, int64_t* startLine) const {
  engine::MutexLock lock(&mutex_);
  const size_t at = std::min(static_cast<size_t>(line / kStride), starts_.size() - 1);
  *startLine = static_cast<int64_t>(at) * kStride;
  return starts_[at];
}

bool LineIndex::BeforeSourceLine(int64_t sourceLine, int64_t* startLine, Start* start) const {
  engine::MutexLock lock(&mutex_);
  const auto after =
      std::upper_bound(starts_.begin(), starts_.end(), sourceLine,
                       [](int64_t line, const Start& each) { return line < each.sourceLine; });
  if (after == starts_.begin()) return false;
  const size_t at = static_cast<size_t>(after - starts_.begin()) - 1;
  *startLine = static_cast<int64_t>(at) * kStride;
  *start = starts_[at];
  return true;
}

}  // namespace quorvane
