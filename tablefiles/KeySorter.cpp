// The key sorter: the keys and their order, adding keys and handing them over (Drain), and
// clearing; its sort, spill and merge are KeySorterSort.cpp, KeySorterSpill.cpp and
// KeySorterMerge.cpp.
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

SortedKey SortedKey::Of(const engine::Value& value, int64_t record) {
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
  } else if (const auto* data = std::get_if<engine::Bytes>(&value)) {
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

engine::Status KeySorter::Add(const engine::Value& key, int64_t record) {
  return Add(SortedKey::Of(key, record));
}

engine::Status KeySorter::Add(const SortedKey& given) {
  // Memory that runs out fails the sorter like a run that could not be written: its keys are
  // then taken from the records.
  engine::Status status = engine::Guarded("cannot sort the keys in the directory", directory_,
                                          [&] { return AddKey(given); });
  if (!status.ok() && !failed_) {
    Clear();
    failed_ = true;
  }
  return status;
}

engine::Status KeySorter::AddKey(const SortedKey& given) {
  const int64_t record = given.record;
  if (failed_) {
    return engine::Status::Error(engine::StatusCode::kIoError,
                                 "cannot sort keys: an earlier run was not written");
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
      if (engine::Status s = Spill(); !s.ok()) return s;
    }
    if (bytes.size() > UINT32_MAX) {
      return engine::Status::Error(engine::StatusCode::kArgument,
                                   "cannot sort a key of more than 4 GB");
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
  return engine::Status::Ok();
}

engine::Status KeySorter::Drain(const std::function<engine::Status(const SortedKey&)>& visit) {
  if (engine::Status s = FinishSpill(); failed_) {
    Clear();
    return s.ok() ? engine::Status::Error(engine::StatusCode::kIoError,
                                          "cannot sort keys: a run was not written")
                  : s;
  }
  RunFileHeld held(this, Holder::kAfterJoin);  // the spilling thread is joined already
  return DrainHeld(visit);
}

void KeySorter::Clear() {
  RunFileHeld held(this, Holder::kAfterJoin);
  ClearHeld();
}

void KeySorter::ClearHeld() {
  spillStatus_ = engine::Status::Ok();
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

}  // namespace quorvane::tablefiles
