#include "storage/KeySorter.h"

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

#include "storage/ExceptionStatus.h"
#include "storage/Mutex.h"
#include "storage/ThreadAnnotations.h"

namespace quorvane::storage {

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
// A run is written in pieces of this size.
constexpr size_t kWriteChunk = 64 * 1024;
// What a reader has read of its run is given back to the disk (a hole punched into the run file)
// in pieces of at least this size, so that the runs and the index they are merged into do not
// take the disk twice over.
constexpr int64_t kReleaseBytes = 64 * 1024;

// The first 8 bytes, big-endian and padded with zeros: two texts whose first bytes differ order
// as these numbers do (where one text has run out, its padding is below or equal to the other's
// byte).
uint64_t FirstBytes(std::string_view bytes) {
  uint64_t first = 0;
  for (size_t i = 0; i < 8; ++i) {
    first = (first << 8) | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
  }
  return first;
}

// The order of the kinds: empty, then numbers, texts, bytes.
int KindRank(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return 0;
    case Kind::kInteger:
    case Kind::kReal:
      return 1;
    case Kind::kText:
      return 2;
    case Kind::kBlob:
      return 3;
  }
  return 4;
}

template <typename T>
int Order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareNumbers(const SortedKey& a, const SortedKey& b) {
  if (a.kind == Kind::kInteger && b.kind == Kind::kInteger) return Order(a.integer, b.integer);
  if (a.kind == Kind::kReal && b.kind == Kind::kReal) return Order(a.real, b.real);
  // An integer against a real: a long double holds every 64-bit integer exactly.
  const long double x = a.kind == Kind::kInteger ? static_cast<long double>(a.integer) : a.real;
  const long double y = b.kind == Kind::kInteger ? static_cast<long double>(b.integer) : b.real;
  return Order(x, y);
}

std::string SystemText(const char* what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

bool WriteAll(int fd, const char* data, size_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
    offset += written;
  }
  return true;
}

// A number in 7-bit groups, lowest first, the high bit set on all groups but the last.
void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void PutBytes(std::string& out, const void* data, size_t size) {
  out.append(static_cast<const char*>(data), size);
}

// The hand-over of key batches between the merging thread of DrainInBatches and its caller: the
// merger fills one batch while the caller works through the other, so at most two are filled.
class BatchHandover {
 public:
  // The merger: one more batch is filled; waits until fewer than two are, or the caller stopped.
  // False when the caller stopped.
  bool HandOver() EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    ++filled_;
    changed_.SignalAll();
    while (!(filled_ < 2 || stop_)) changed_.Wait(&mutex_);
    return !stop_;
  }
  // The merger: the merge is over, and ended so.
  void Finish(Status result) EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    mergeResult_ = std::move(result);
    done_ = true;
    changed_.SignalAll();
  }
  // The caller: waits for a batch; false when the merge is over and no batch is left.
  bool Await() EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    while (!(filled_ > 0 || done_)) changed_.Wait(&mutex_);
    return filled_ > 0;
  }
  // The caller: a batch is worked through; when `failed`, the merge is to stop.
  void Release(bool failed) EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    --filled_;
    if (failed) stop_ = true;
    changed_.SignalAll();
  }
  // How the merge ended. Requires: Finish called.
  Status TakeMergeResult() EXCLUDES(mutex_) {
    MutexLock lock(&mutex_);
    return std::move(mergeResult_);
  }

 private:
  Mutex mutex_;
  CondVar changed_;
  int filled_ GUARDED_BY(mutex_) = 0;     // batches handed to the caller and not yet worked through
  bool done_ GUARDED_BY(mutex_) = false;  // the merge is over (mergeResult_ holds how it ended)
  bool stop_ GUARDED_BY(mutex_) = false;  // the caller failed: the merge is to stop
  Status mergeResult_ GUARDED_BY(mutex_);
};

}  // namespace

int CompareKeys(const SortedKey& a, const SortedKey& b) {
  const int rankA = KindRank(a.kind);
  const int rankB = KindRank(b.kind);
  int order = Order(rankA, rankB);
  if (order == 0) {
    switch (rankA) {
      case 1:
        order = CompareNumbers(a, b);
        break;
      case 2:
      case 3:
        order = a.bytes.compare(b.bytes);
        order = order < 0 ? -1 : (order > 0 ? 1 : 0);
        break;
      default:
        break;
    }
  }
  return order != 0 ? order : Order(a.record, b.record);
}

SortedKey SortedKey::Of(const Value& value, int64_t record) {
  SortedKey key;
  key.record = record;
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    key.kind = Kind::kInteger;
    key.integer = *integer;
  } else if (const auto* real = std::get_if<double>(&value)) {
    key.kind = Kind::kReal;
    key.real = *real;
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    key.kind = Kind::kText;
    key.bytes = *text;
  } else if (const auto* data = std::get_if<Bytes>(&value)) {
    key.kind = Kind::kBlob;
    key.bytes = data->data;
  }
  return key;
}

void ResultKeyValue(sqlite3_context* context, const SortedKey& key) {
  switch (key.kind) {
    case Kind::kNull:
      sqlite3_result_null(context);
      return;
    case Kind::kInteger:
      sqlite3_result_int64(context, key.integer);
      return;
    case Kind::kReal:
      sqlite3_result_double(context, key.real);
      return;
    case Kind::kText:
      sqlite3_result_text64(context, key.bytes.data(), key.bytes.size(), SQLITE_STATIC,
                            SQLITE_UTF8);
      return;
    case Kind::kBlob:
      // A zero-length blob needs a pointer that is not null to stay a blob rather than NULL.
      sqlite3_result_blob64(context, key.bytes.empty() ? "" : key.bytes.data(), key.bytes.size(),
                            SQLITE_STATIC);
      return;
  }
}

bool SortedKey::SameAs(const SortedKey& other) const {
  return kind == other.kind && CompareKeys(*this, other) == 0;
}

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
  const Status& error() const { return error_; }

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
        error_ = Status::Error(StatusCode::kIoError, SystemText("cannot read the keys being sorted",
                                                                got < 0 ? errno : EIO));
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
      error_ = Status::Error(StatusCode::kIoError,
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
  Status error_;
};

// Two buffers of keys share the budget: one filling while the other is sorted and written.
KeySorter::KeySorter(std::string directory, size_t memoryBudget)
    : directory_(std::move(directory)), budget_(std::max<size_t>(memoryBudget / 2, 1)) {}

KeySorter::~KeySorter() {
  RunFileHeld held(this, Holder::kAfterJoin);
  if (fd_ >= 0) ::close(fd_);
}

SortedKey KeySorter::KeyOf(const Entry& entry) const { return KeyOf(entry, arena_); }

SortedKey KeySorter::KeyOf(const Entry& entry, const std::string& arena) {
  SortedKey key;
  key.kind = entry.kind;
  key.record = entry.record;
  if (entry.kind == Kind::kInteger) key.integer = entry.integer;
  if (entry.kind == Kind::kReal) std::memcpy(&key.real, &entry.integer, 8);
  if (entry.kind == Kind::kText || entry.kind == Kind::kBlob) {
    key.bytes = std::string_view(arena.data() + entry.offset, entry.length);
  }
  return key;
}

Status KeySorter::Add(const Value& key, int64_t record) { return Add(SortedKey::Of(key, record)); }

Status KeySorter::Add(const SortedKey& given) {
  // Memory that runs out fails the sorter like a run that could not be written: its keys are
  // then taken from the records.
  Status status =
      Guarded("cannot sort the keys in the directory", directory_, [&] { return AddKey(given); });
  if (!status.ok() && !failed_) {
    Clear();
    failed_ = true;
  }
  return status;
}

Status KeySorter::AddKey(const SortedKey& given) {
  const int64_t record = given.record;
  if (failed_) {
    return Status::Error(StatusCode::kIoError, "cannot sort keys: an earlier run was not written");
  }
  if (entries_.capacity() == 0) {
    // Room for as many keys as the budget could hold, had at once rather than by growing the
    // buffer and copying it each time; pages that are never written take no memory.
    entries_.reserve(budget_ / kKeyCost + 1);
    arena_.reserve(budget_);
  }
  Entry entry{record, given.integer, 0, 0, given.kind};
  if (given.kind == Kind::kReal) std::memcpy(&entry.integer, &given.real, 8);
  const std::string_view bytes = given.bytes;
  if (entry.kind == Kind::kText || entry.kind == Kind::kBlob) {
    // A key longer than the arena may address goes to a run of its own.
    if (arena_.size() + bytes.size() > UINT32_MAX) {
      if (Status s = Spill(); !s.ok()) return s;
    }
    if (bytes.size() > UINT32_MAX) {
      return Status::Error(StatusCode::kArgument, "cannot sort a key of more than 4 GB");
    }
    // The first bytes decide most comparisons of two texts.
    entry.integer = static_cast<int64_t>(FirstBytes(bytes));
    entry.offset = static_cast<uint32_t>(arena_.size());
    entry.length = static_cast<uint32_t>(bytes.size());
    arena_.append(bytes);
  }
  entries_.push_back(entry);
  if (count_ == 0 || record < lowest_) lowest_ = record;
  if (count_ == 0 || record > highest_) highest_ = record;
  ++count_;
  if (entries_.size() * kKeyCost + arena_.size() >= budget_) return Spill();
  return Status::Ok();
}

bool KeySorter::Less(const Entry& a, const Entry& b, const std::string& arena) {
  const bool texts = a.kind == b.kind && (a.kind == Kind::kText || a.kind == Kind::kBlob);
  if (!texts) return CompareKeys(KeyOf(a, arena), KeyOf(b, arena)) < 0;
  // Different first bytes order the two as their whole bytes would: where one has run out, its
  // padding (0) is below or equal to the other's byte.
  if (a.integer != b.integer)
    return static_cast<uint64_t>(a.integer) < static_cast<uint64_t>(b.integer);
  const int order = std::string_view(arena.data() + a.offset, a.length)
                        .compare(std::string_view(arena.data() + b.offset, b.length));
  if (order != 0) return order < 0;
  return a.record < b.record;
}

void KeySorter::SortPlaces(Place* places, size_t count) {
  // A few places are put in order by comparing them; more are sorted one byte of their order at
  // a time, from the lowest byte up, each pass keeping the order of the one before (a radix
  // sort, which takes a fixed number of steps a place where comparing takes more the more places
  // there are); a byte that every place has the same is passed over.
  constexpr size_t kComparedPlaces = 256;
  if (count < kComparedPlaces) {
    std::sort(places, places + count, [](const Place& a, const Place& b) {
      return a.order != b.order ? a.order < b.order : a.at < b.at;
    });
    return;
  }
  constexpr int kBytes = 8;
  size_t counts[kBytes][256] = {};
  for (size_t i = 0; i < count; ++i) {
    const uint64_t order = places[i].order;
    for (int byte = 0; byte < kBytes; ++byte) ++counts[byte][(order >> (8 * byte)) & 0xff];
  }
  sortedPlaces_.resize(count);
  Place* from = places;
  Place* to = sortedPlaces_.data();
  for (int byte = 0; byte < kBytes; ++byte) {
    const int shift = 8 * byte;
    size_t* next = counts[byte];
    if (next[(from[0].order >> shift) & 0xff] == count) continue;
    size_t start = 0;
    for (size_t value = 0; value < 256; ++value) {
      const size_t withValue = next[value];
      next[value] = start;
      start += withValue;
    }
    for (size_t i = 0; i < count; ++i) to[next[(from[i].order >> shift) & 0xff]++] = from[i];
    std::swap(from, to);
  }
  if (from != places) std::copy(from, from + count, places);
}

void KeySorter::OrderTies(const std::vector<Entry>& entries, const std::string& arena, size_t from,
                          size_t to, size_t pieces) {
  // Beyond this many pieces the keys of a run are compared whole, so that a run of long keys
  // that are alike costs no more than comparing them.
  constexpr size_t kMostPieces = 8;
  for (size_t begin = from; begin < to;) {
    size_t end = begin + 1;
    while (end < to && places_[end].order == places_[begin].order) ++end;
    if (end - begin > 1) {
      bool longer = false;  // a key with bytes beyond the pieces ordered so far
      for (size_t i = begin; i < end && !longer; ++i) {
        longer = entries[places_[i].at].length > 8 * pieces;
      }
      if (longer && pieces < kMostPieces) {
        for (size_t i = begin; i < end; ++i) {
          const Entry& entry = entries[places_[i].at];
          const std::string_view bytes(arena.data() + entry.offset, entry.length);
          places_[i].order = FirstBytes(bytes.substr(std::min(bytes.size(), 8 * pieces)));
        }
        SortPlaces(places_.data() + begin, end - begin);
        OrderTies(entries, arena, begin, end, pieces + 1);
      } else {
        // The same bytes as far as they go (or too many pieces of them): the keys are compared
        // whole, which orders the shorter first and then the lower record.
        std::sort(places_.begin() + static_cast<ptrdiff_t>(begin),
                  places_.begin() + static_cast<ptrdiff_t>(end),
                  [&](const Place& a, const Place& b) {
                    return Less(entries[a.at], entries[b.at], arena);
                  });
      }
    }
    begin = end;
  }
}

void KeySorter::Sort(std::vector<Entry>& entries, const std::string& arena) {
  const auto less = [&arena](const Entry& a, const Entry& b) { return Less(a, b, arena); };
  // The keys of one field are texts (or bytes), some of them perhaps empty fields: their places
  // are put in order, the empty fields' by record and the others' by their first 8 bytes, then
  // those with the same 8 bytes by the next 8 (OrderTies), which moves 16 bytes a step instead
  // of a whole entry and leaves the arena alone. Numbers, and keys of two kinds that are not
  // empty, take the general order.
  Kind bytesKind = Kind::kNull;
  size_t empties = 0;
  for (const Entry& entry : entries) {
    if (entry.kind == Kind::kNull) ++empties;
    if (entry.kind == Kind::kNull || entry.kind == bytesKind) continue;
    if (bytesKind != Kind::kNull || (entry.kind != Kind::kText && entry.kind != Kind::kBlob)) {
      std::sort(entries.begin(), entries.end(), less);
      return;
    }
    bytesKind = entry.kind;
  }
  places_.resize(entries.size());
  size_t nextEmpty = 0;
  size_t nextPresent = empties;
  for (size_t at = 0; at < entries.size(); ++at) {
    const Entry& entry = entries[at];
    // Record numbers are positive, so that they order as unsigned numbers too.
    places_[entry.kind == Kind::kNull ? nextEmpty++ : nextPresent++] = {
        static_cast<uint64_t>(entry.kind == Kind::kNull ? entry.record : entry.integer), at};
  }
  // The places were made in the order of their entries, which breaks ties of the same order.
  SortPlaces(places_.data(), empties);
  SortPlaces(places_.data() + empties, places_.size() - empties);
  OrderTies(entries, arena, empties, places_.size(), 1);
  // The other buffer of the places is given back: the merge at the close, when memory is at its
  // highest, does not need it.
  std::vector<Place>().swap(sortedPlaces_);
  // The entries moved to their places in the same buffer, one cycle of the permutation at a
  // time; a place done points at itself.
  for (size_t start = 0; start < places_.size(); ++start) {
    if (places_[start].at == start) continue;
    const Entry held = entries[start];
    size_t to = start;
    for (;;) {
      const size_t from = places_[to].at;
      places_[to].at = to;
      if (from == start) {
        entries[to] = held;
        break;
      }
      entries[to] = entries[from];
      to = from;
    }
  }
}

Status KeySorter::OpenSpillFile() {
  const std::string directory = directory_.empty() ? "." : directory_;
  fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return Status::Ok();
  // File systems without unnamed files: a named one, removed at once.
  std::string name = directory + "/.quorvane-sort-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    return Status::Error(
        StatusCode::kIoError,
        SystemText(("cannot make a file to sort keys in " + directory).c_str(), errno));
  }
  ::unlink(name.c_str());
  return Status::Ok();
}

Status KeySorter::WriteRun(std::vector<Entry>& entries, const std::string& arena) {
  if (fd_ < 0) {
    if (Status s = OpenSpillFile(); !s.ok()) return s;
  }
  Sort(entries, arena);
  const int64_t begin = fileEnd_;
  std::string out;
  out.reserve(kWriteChunk + 64);
  // A key in a run: its kind (one byte), its record (a varint), then an integer's or a real's
  // 8 bytes, or a text's or bytes': how many of its first bytes it shares with the text or bytes
  // before it in the run, how many follow (two varints), and those. Keys in order share much of
  // their start, so that a run takes about half of the disk of the keys written whole.
  std::string_view before;  // the text or bytes of the key before, in this run
  for (const Entry& entry : entries) {
    out.push_back(static_cast<char>(entry.kind));
    PutVarint(out, static_cast<uint64_t>(entry.record));
    if (entry.kind == Kind::kInteger || entry.kind == Kind::kReal) {
      PutBytes(out, &entry.integer, 8);
    } else if (entry.kind == Kind::kText || entry.kind == Kind::kBlob) {
      const std::string_view bytes(arena.data() + entry.offset, entry.length);
      size_t shared = 0;
      const size_t most = std::min(before.size(), bytes.size());
      while (shared < most && before[shared] == bytes[shared]) ++shared;
      PutVarint(out, shared);
      PutVarint(out, bytes.size() - shared);
      out.append(bytes.substr(shared));
      before = bytes;
    }
    if (out.size() >= kWriteChunk) {
      if (!WriteAll(fd_, out.data(), out.size(), fileEnd_)) {
        return Status::Error(StatusCode::kIoError,
                             SystemText("cannot write the keys being sorted", errno));
      }
      fileEnd_ += static_cast<int64_t>(out.size());
      out.clear();
    }
  }
  if (!out.empty() && !WriteAll(fd_, out.data(), out.size(), fileEnd_)) {
    return Status::Error(StatusCode::kIoError,
                         SystemText("cannot write the keys being sorted", errno));
  }
  fileEnd_ += static_cast<int64_t>(out.size());
  runs_.push_back({begin, fileEnd_});
  return Status::Ok();
}

Status KeySorter::Spill() {
  if (entries_.empty()) return Status::Ok();
  if (Status s = FinishSpill(); !s.ok()) return s;
  {
    RunFileHeld held(this, Holder::kAfterJoin);  // the spilling thread is joined already
    // The full buffer is sorted and written by a thread while keys go on into the other.
    entries_.swap(spillEntries_);
    arena_.swap(spillArena_);
  }
  entries_.clear();
  arena_.clear();
  const auto writeRun = [this]() noexcept {
    Status status = Guarded("cannot sort the keys in the directory", directory_, [this] {
      RunFileHeld held(this, Holder::kSpiller);
      return WriteRun(spillEntries_, spillArena_);
    });
    RunFileHeld held(this, Holder::kSpiller);
    spillStatus_ = std::move(status);
  };
  try {
    spiller_ = std::thread(writeRun);
  } catch (const std::system_error&) {
    // No thread to be had: the run is written here, and the caller waits for it.
    writeRun();
  }
  return Status::Ok();
}

Status KeySorter::FinishSpill() {
  Status status;
  {
    RunFileHeld held(this, Holder::kAfterJoin);
    status = std::move(spillStatus_);
    spillStatus_ = Status::Ok();
  }
  if (!status.ok()) {
    Clear();
    failed_ = true;
  }
  return status;
}

Status KeySorter::Drain(const std::function<Status(const SortedKey&)>& visit) {
  if (Status s = FinishSpill(); failed_) {
    Clear();
    return s.ok() ? Status::Error(StatusCode::kIoError, "cannot sort keys: a run was not written")
                  : s;
  }
  RunFileHeld held(this, Holder::kAfterJoin);  // the spilling thread is joined already
  return DrainHeld(visit);
}

Status KeySorter::DrainHeld(const std::function<Status(const SortedKey&)>& visit) {
  Sort(entries_, arena_);
  Status result;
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
  const auto advance = [&](size_t source) -> Status {
    if (source == memorySource) {
      if (memoryNext < entries_.size()) {
        heads[source] = KeyOf(entries_[memoryNext++]);
        queue.push(source);
      }
      return Status::Ok();
    }
    if (readers[source]->Next()) {
      heads[source] = readers[source]->key();
      queue.push(source);
      return Status::Ok();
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

Status KeySorter::DrainInBatches(
    size_t batchSize, const std::function<Status(const std::vector<SortedKey>&)>& visit) {
  assert(batchSize > 0);
  // Two batches: the merging thread fills one while the caller works through the other.
  struct Batch {
    std::vector<SortedKey> keys;
    std::vector<std::pair<size_t, size_t>> spans;  // each key's bytes: start and size in `bytes`
    std::string bytes;
  };
  Batch batches[2];
  BatchHandover handover;
  const Status stopped = Status::Error(StatusCode::kArgument, "stopped");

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
    Status result = Guarded("cannot sort the keys in the directory", directory_, [&] {
      return Drain([&](const SortedKey& key) -> Status {
        Batch& batch = batches[next];
        SortedKey copy = key;
        copy.bytes = {};  // set at the hand-over, once the batch's bytes stay where they are
        batch.spans.emplace_back(batch.bytes.size(), key.bytes.size());
        batch.bytes.append(key.bytes);
        batch.keys.push_back(copy);
        if (batch.keys.size() == batchSize && !handOver()) return stopped;
        return Status::Ok();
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

  Status result;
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

void KeySorter::Clear() {
  RunFileHeld held(this, Holder::kAfterJoin);
  ClearHeld();
}

void KeySorter::ClearHeld() {
  spillStatus_ = Status::Ok();
  entries_.clear();
  arena_.clear();
  runs_.clear();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  fileEnd_ = 0;
  count_ = 0;
  lowest_ = 0;
  highest_ = 0;
  failed_ = false;
}

}  // namespace quorvane::storage
