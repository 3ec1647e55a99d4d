// Puts the keys of one index tag in key order with bounded memory: keys are held in memory up to
// a budget, then sorted and written as one run to a temporary file beside the index file (made
// unnamed, so that nothing is left behind by a killed process); Drain merges the runs and the
// keys still in memory and hands every key over in key order.
//
// Key order is the order the index file keeps: empty fields first, by record; then the values,
// numbers before texts before bytes, numbers by value, texts and bytes byte by byte (a shorter
// one first when one is the start of the other), equal values by record. It is SQLite's own
// order for these values, so keys handed over in this order go to the end of its tree.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Mutex.h"
#include "engine/Status.h"
#include "engine/ThreadAnnotations.h"
#include "engine/Value.h"

namespace quorvane::tablefiles {

// One key as Drain hands it over; `bytes` is valid only during the call.
struct SortedKey {
  enum class Kind : uint8_t { kNull, kInteger, kReal, kText, kBlob };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string_view bytes;
  int64_t record = 0;

  // The key of a stored value; `bytes` points into the value.
  static SortedKey Of(const engine::Value& value, int64_t record);
  // The same value of the same kind, of the same record.
  bool SameAs(const SortedKey& other) const;
};

// Gives the key's value (NULL for an empty one) as the result of a function or virtual table
// column, without copying its bytes. Requires: the bytes stay until the statement has been reset.
void ResultKeyValue(sqlite3_context* context, const SortedKey& key);

class KeySorter {
 public:
  // Runs go to an unnamed file in `directory`; keys in memory are written out as a run when
  // they take `memoryBudget` bytes.
  KeySorter(std::string directory, size_t memoryBudget);
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Adds the key of one record. Runs are written by a thread of the sorter's own while keys go
  // on into memory; a run that could not be written shows at the next one or at Drain, where
  // the call fails and the sorter holds nothing and refuses every later key until Clear. Memory
  // that runs out fails it the same way; where no thread can be started, the run is written by
  // the caller. No exception leaves the sorter or its threads.
  engine::Status Add(const engine::Value& key, int64_t record);
  engine::Status Add(const SortedKey& key);

  // Hands every key to `visit` in key order and empties the sorter; stops at the first failure
  // of visit or of reading a run, and gives it.
  engine::Status Drain(const std::function<engine::Status(const SortedKey&)>& visit);
  // The same, handing the keys over in batches of up to batchSize (each key's bytes valid during
  // its batch's call), while a thread of the sorter's own merges the next batch.
  // Requires: batchSize > 0.
  engine::Status DrainInBatches(
      size_t batchSize, const std::function<engine::Status(const std::vector<SortedKey>&)>& visit);

  // Forgets every key (and a failure of Add).
  void Clear();

  const std::string& directory() const { return directory_; }
  size_t count() const { return count_; }
  bool failed() const { return failed_; }
  // The lowest and highest record added since the last Clear or Drain (0 when none).
  int64_t lowestRecord() const { return lowest_; }
  int64_t highestRecord() const { return highest_; }

 private:
  struct Entry {
    int64_t record;
    int64_t integer;  // the integer, the real's bits, or the first 8 bytes of a text or bytes
    uint32_t offset;  // text and bytes: where they are in arena_
    uint32_t length;
    SortedKey::Kind kind;
  };
  // A key's place in the order while a buffer is sorted: its first 8 bytes (or, for an empty
  // field, its record) and where its entry is in the buffer.
  struct Place {
    uint64_t order;
    size_t at;
  };
  // What one key in memory costs out of the budget: its entry and its place while sorting, twice
  // (the places are sorted from one buffer into another and back).
  static constexpr size_t kKeyCost = sizeof(Entry) + 2 * sizeof(Place);
  struct Run {
    int64_t begin;
    int64_t end;
  };
  class RunReader;

  // The run file (runs_, fd_, fileEnd_) and the buffer being written as a run (spillEntries_,
  // spillArena_, spillStatus_) belong to the spilling thread while it runs, and to the sorter's
  // caller once that thread is joined: they are GUARDED_BY the role runFile_, so that the
  // compiler checks that they are touched only where it is held (RunFileHeld).
  //
  // Who holds the run file: the spilling thread itself, or another once it is joined.
  enum class Holder { kSpiller, kAfterJoin };
  // Holds the run file for its lifetime; for kAfterJoin it first waits for the spilling thread,
  // where one runs.
  class SCOPED_CAPABILITY RunFileHeld {
   public:
    RunFileHeld(KeySorter* sorter, Holder holder) ACQUIRE(sorter->runFile_) : sorter_(sorter) {
      if (holder == Holder::kAfterJoin && sorter_->spiller_.joinable()) sorter_->spiller_.join();
      sorter_->runFile_.Take();
    }
    ~RunFileHeld() RELEASE() { sorter_->runFile_.GiveBack(); }
    RunFileHeld(const RunFileHeld&) = delete;
    RunFileHeld& operator=(const RunFileHeld&) = delete;

   private:
    KeySorter* const sorter_;
  };

  engine::Status AddKey(const SortedKey& key);
  SortedKey KeyOf(const Entry& entry) const;
  static SortedKey KeyOf(const Entry& entry, const std::string& arena);
  static bool Less(const Entry& a, const Entry& b, const std::string& arena);
  // Puts the entries in key order, in their own buffer.
  void Sort(std::vector<Entry>& entries, const std::string& arena) REQUIRES(runFile_);
  // Puts places in the order of their `order`, and places of the same order in that of their
  // entries (`at`). Requires: places of the same order are in the order of their entries (the
  // radix sort keeps them as they are).
  void SortPlaces(Place* places, size_t count) REQUIRES(runFile_);
  // Puts in key order the places [from, to) of texts or bytes, which are in the order of their
  // first `pieces` 8-byte pieces and, where those are the same, of their entries: each run of
  // the same pieces is sorted by its next piece, and so on.
  void OrderTies(const std::vector<Entry>& entries, const std::string& arena, size_t from,
                 size_t to, size_t pieces) REQUIRES(runFile_);
  // Sorts the keys and writes them as one run at the end of the run file (made if need be).
  engine::Status WriteRun(std::vector<Entry>& entries, const std::string& arena) REQUIRES(runFile_);
  // Hands the keys in memory to the spilling thread (after waiting for the run before).
  engine::Status Spill();
  // Waits for the spilling thread; its failure makes the sorter fail (failed()).
  engine::Status FinishSpill();
  engine::Status OpenSpillFile() REQUIRES(runFile_);
  // Drain's work, with the run file held.
  engine::Status DrainHeld(const std::function<engine::Status(const SortedKey&)>& visit)
      REQUIRES(runFile_);
  // Clear's work, with the run file held.
  void ClearHeld() REQUIRES(runFile_);

  std::string directory_;
  size_t budget_;
  std::vector<Entry> entries_;
  std::string arena_;
  engine::Role runFile_;
  std::vector<Run> runs_ GUARDED_BY(runFile_);
  std::vector<Entry> spillEntries_ GUARDED_BY(runFile_);
  std::vector<Place> places_ GUARDED_BY(runFile_);        // Sort's, kept for the next buffer
  std::vector<Place> sortedPlaces_ GUARDED_BY(runFile_);  // SortPlaces' other buffer
  std::string spillArena_ GUARDED_BY(runFile_);
  engine::Status spillStatus_ GUARDED_BY(runFile_);  // how the last run's writing went
  std::thread spiller_;                              // the spilling thread, while a run is written
  int fd_ GUARDED_BY(runFile_) = -1;
  int64_t fileEnd_ GUARDED_BY(runFile_) = 0;
  size_t count_ = 0;
  int64_t lowest_ = 0;
  int64_t highest_ = 0;
  bool failed_ = false;
};

// The order of two keys (negative, zero, positive) as the index file keeps it.
int CompareKeys(const SortedKey& a, const SortedKey& b);

}  // namespace quorvane::tablefiles
