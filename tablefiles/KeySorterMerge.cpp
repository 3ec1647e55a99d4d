// The key sorter's merge (KeySorter.h): the runs read back a chunk at a time and merged with the
// keys still in memory, in key order, handed over one by one or in batches filled by a thread of
// its own.
#include "tablefiles/KeySorter.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <queue>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/ExceptionStatus.h"
#include "engine/Mutex.h"
#include "engine/ThreadAnnotations.h"
#include "tablefiles/KeySorterParts.h"

namespace quorvane::tablefiles {

using key_sorter::FirstBytes;
using key_sorter::SystemText;

namespace {

using Kind = SortedKey::Kind;

// How much of each run is read at a time while runs are merged.
constexpr size_t kReadChunk = 32 * 1024;
// ... and at most this much for all runs together, so that memory does not grow with the number
// of runs; a run is never read in chunks below kMinReadChunk.
constexpr size_t kReadMemory = 512 * 1024;
constexpr size_t kMinReadChunk = 4 * 1024;
// The bytes of a key in a run that a reader's buffer has room for beside a chunk.
constexpr size_t kUsualKeyBytes = 256;
// What a reader has read of its run is given back to the disk (a hole punched into the run file)
// in pieces of at least this size, so that the runs and the index they are merged into do not
// take the disk twice over.
constexpr int64_t kReleaseBytes = 64 * 1024;

// The hand-over of key batches between the merging thread of DrainInBatches and its caller: the
// merger fills one batch while the caller works through the other, so at most two are filled.
class BatchHandover {
 public:
  // The merger: one more batch is filled; waits until fewer than two are, or the caller stopped.
  // False when the caller stopped.
  bool HandOver() EXCLUDES(mutex_) {
    engine::MutexLock lock(&mutex_);
    ++filled_;
    changed_.SignalAll();
    while (!(filled_ < 2 || stop_)) changed_.Wait(&mutex_);
    return !stop_;
  }
  // The merger: the merge is over, and ended so.
  void Finish(engine::Status result) EXCLUDES(mutex_) {
    engine::MutexLock lock(&mutex_);
    mergeResult_ = std::move(result);
    done_ = true;
    changed_.SignalAll();
  }
  // The caller: waits for a batch; false when the merge is over and no batch is left.
  bool Await() EXCLUDES(mutex_) {
    engine::MutexLock lock(&mutex_);
    while (!(filled_ > 0 || done_)) changed_.Wait(&mutex_);
    return filled_ > 0;
  }
  // The caller: a batch is worked through; when `failed`, the merge is to stop.
  void Release(bool failed) EXCLUDES(mutex_) {
    engine::MutexLock lock(&mutex_);
    --filled_;
    if (failed) stop_ = true;
    changed_.SignalAll();
  }
  // How the merge ended. Requires: Finish called.
  engine::Status TakeMergeResult() EXCLUDES(mutex_) {
    engine::MutexLock lock(&mutex_);
    return std::move(mergeResult_);
  }

 private:
  engine::Mutex mutex_;
  engine::CondVar changed_;
  int filled_ GUARDED_BY(mutex_) = 0;     // batches handed to the caller and not yet worked through
  bool done_ GUARDED_BY(mutex_) = false;  // the merge is over (mergeResult_ holds how it ended)
  bool stop_ GUARDED_BY(mutex_) = false;  // the caller failed: the merge is to stop
  engine::Status mergeResult_ GUARDED_BY(mutex_);
};

}  // namespace

// Reads the keys of one run back, in order, a chunk at a time.
class KeySorter::RunReader {
 public:
  RunReader(int fd, const Run& run, size_t chunk)
      : fd_(fd), chunk_(chunk), next_(run.begin), end_(run.end), released_(run.begin) {
    // A chunk and what is left of the key before it, for the usual keys; the buffer grows for a
    // longer one. No more than that: the allocator writes just past the end of what is
    // reserved, so that little of it stays out of memory, read into or not.
    buffer_.reserve(chunk_ + kUsualKeyBytes);
  }

  // Reads the next key into key(); false at the end of the run or on a failure (then error()).
  bool Next() {
    if (!Need(1)) return false;
    key_.kind = static_cast<Kind>(buffer_[pos_]);
    ++pos_;
    uint64_t record = 0;
    if (!Varint(&record)) return Truncated();
    key_.record = static_cast<int64_t>(record);
    switch (key_.kind) {
      case Kind::kNull:
        return true;
      case Kind::kInteger:
      case Kind::kReal: {
        if (!Need(8)) return Truncated();
        int64_t bits = 0;
        std::memcpy(&bits, buffer_.data() + pos_, 8);
        pos_ += 8;
        key_.integer = bits;
        std::memcpy(&key_.real, &bits, 8);
        return true;
      }
      case Kind::kText:
      case Kind::kBlob: {
        // The start it shares with the text or bytes before, then the rest (WriteRun).
        uint64_t shared = 0;
        uint64_t rest = 0;
        if (!Varint(&shared) || !Varint(&rest) || shared > text_.size() ||
            rest > UINT32_MAX - shared || !Need(static_cast<size_t>(rest))) {
          return Truncated();
        }
        text_.resize(static_cast<size_t>(shared));
        text_.append(buffer_.data() + pos_, static_cast<size_t>(rest));
        pos_ += static_cast<size_t>(rest);
        key_.bytes = text_;
        return true;
      }
    }
    return Truncated();
  }
  const SortedKey& key() const { return key_; }
  const engine::Status& error() const { return error_; }

 private:
  // Makes `size` bytes from pos_ available in the buffer; false at the end of the run.
  bool Need(size_t size) {
    if (buffer_.size() - pos_ >= size) return true;
    buffer_.erase(0, pos_);
    pos_ = 0;
    while (buffer_.size() < size && next_ < end_) {
      const size_t want = static_cast<size_t>(
          std::min<int64_t>(end_ - next_, static_cast<int64_t>(std::max(chunk_, size))));
      const size_t had = buffer_.size();
      buffer_.resize(had + want);
      const ssize_t got = ::pread(fd_, buffer_.data() + had, want, next_);
      if (got < 0 && errno == EINTR) {
        buffer_.resize(had);
        continue;
      }
      if (got <= 0) {
        buffer_.resize(had);
        error_ = engine::Status::Error(
            engine::StatusCode::kIoError,
            SystemText("cannot read the keys being sorted", got < 0 ? errno : EIO));
        next_ = end_;
        return false;
      }
      buffer_.resize(had + static_cast<size_t>(got));
      next_ += got;
      if (next_ - released_ >= kReleaseBytes || next_ == end_) Release();
    }
    return buffer_.size() >= size;
  }
  // Gives the whole pages of the run that are read back to the disk; each run is read once. The
  // pages at its ends may hold a neighbour's keys and are kept. Where the file system punches no
  // holes, the space is given back when the run file is closed.
  void Release() {
    constexpr int64_t kPage = 4096;
    const int64_t from = (released_ + kPage - 1) / kPage * kPage;
    const int64_t to = next_ / kPage * kPage;
    if (to <= from) return;
    (void)::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from);
    released_ = to;
  }
  // Reads a varint (WriteRun); false at the end of the run or on a failure.
  bool Varint(uint64_t* value) {
    *value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (!Need(1)) return false;
      const auto byte = static_cast<uint8_t>(buffer_[pos_++]);
      *value |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  bool Truncated() {
    if (error_.ok()) {
      error_ = engine::Status::Error(engine::StatusCode::kIoError,
                                     "cannot read the keys being sorted (a run ends early)");
    }
    return false;
  }

  int fd_;
  size_t chunk_;  // bytes read at a time
  int64_t next_;
  int64_t end_;
  int64_t released_;  // given back up to here
  std::string buffer_;
  size_t pos_ = 0;
  std::string text_;  // the text or bytes of the last key read: key_.bytes while it is the head
  SortedKey key_;
  engine::Status error_;
};

engine::Status KeySorter::DrainHeld(const std::function<engine::Status(const SortedKey&)>& visit) {
  Sort(entries_, arena_);
  engine::Status result;
  if (runs_.empty()) {
    for (const Entry& entry : entries_) {
      result = visit(KeyOf(entry));
      if (!result.ok()) break;
    }
    ClearHeld();
    return result;
  }

  // Source 0 .. runs-1 are the runs, the last one the keys in memory.
  std::vector<std::unique_ptr<RunReader>> readers;
  const size_t chunk = std::clamp(kReadMemory / runs_.size(), kMinReadChunk, kReadChunk);
  for (const Run& run : runs_) readers.push_back(std::make_unique<RunReader>(fd_, run, chunk));
  size_t memoryNext = 0;
  const size_t memorySource = readers.size();
  std::vector<SortedKey> heads(readers.size() + 1);
  const auto later = [&heads](size_t a, size_t b) { return CompareKeys(heads[a], heads[b]) > 0; };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> queue(later);
  const auto advance = [&](size_t source) -> engine::Status {
    if (source == memorySource) {
      if (memoryNext < entries_.size()) {
        heads[source] = KeyOf(entries_[memoryNext++]);
        queue.push(source);
      }
      return engine::Status::Ok();
    }
    if (readers[source]->Next()) {
      heads[source] = readers[source]->key();
      queue.push(source);
      return engine::Status::Ok();
    }
    return readers[source]->error();
  };
  for (size_t source = 0; source <= memorySource && result.ok(); ++source) {
    result = advance(source);
  }
  while (result.ok() && !queue.empty()) {
    const size_t source = queue.top();
    queue.pop();
    result = visit(heads[source]);
    if (result.ok()) result = advance(source);
  }
  ClearHeld();
  return result;
}

engine::Status KeySorter::DrainInBatches(
    size_t batchSize, const std::function<engine::Status(const std::vector<SortedKey>&)>& visit) {
  assert(batchSize > 0);
  // Two batches: the merging thread fills one while the caller works through the other.
  struct Batch {
    std::vector<SortedKey> keys;
    std::vector<std::pair<size_t, size_t>> spans;  // each key's bytes: start and size in `bytes`
    std::string bytes;
  };
  Batch batches[2];
  BatchHandover handover;
  const engine::Status stopped = engine::Status::Error(engine::StatusCode::kArgument, "stopped");

  const auto merge = [&]() noexcept {
    size_t next = 0;
    const auto handOver = [&]() -> bool {
      Batch& batch = batches[next];
      for (size_t i = 0; i < batch.keys.size(); ++i) {
        SortedKey& key = batch.keys[i];
        key.bytes =
            std::string_view(batch.bytes.data() + batch.spans[i].first, batch.spans[i].second);
      }
      const bool going = handover.HandOver();
      next = 1 - next;
      return going;
    };
    engine::Status result =
        engine::Guarded("cannot sort the keys in the directory", directory_, [&] {
          return Drain([&](const SortedKey& key) -> engine::Status {
            Batch& batch = batches[next];
            SortedKey copy = key;
            copy.bytes = {};  // set at the hand-over, once the batch's bytes stay where they are
            batch.spans.emplace_back(batch.bytes.size(), key.bytes.size());
            batch.bytes.append(key.bytes);
            batch.keys.push_back(copy);
            if (batch.keys.size() == batchSize && !handOver()) return stopped;
            return engine::Status::Ok();
          });
        });
    if (result.ok() && !batches[next].keys.empty()) handOver();
    handover.Finish(std::move(result));
  };
  std::thread merger;
  try {
    merger = std::thread(merge);
  } catch (const std::system_error&) {
    // No thread to be had: the keys are handed over one at a time as they are merged.
    std::vector<SortedKey> one(1);
    return Drain([&](const SortedKey& key) {
      one[0] = key;
      return visit(one);
    });
  }

  engine::Status result;
  size_t turn = 0;
  for (;;) {
    if (!handover.Await()) break;
    Batch& batch = batches[turn];
    result = visit(batch.keys);
    batch.keys.clear();
    batch.spans.clear();
    batch.bytes.clear();
    turn = 1 - turn;
    handover.Release(!result.ok());
    if (!result.ok()) break;
  }
  merger.join();
  Clear();
  if (!result.ok()) return result;
  return handover.TakeMergeResult();
}

}  // namespace quorvane::tablefiles
