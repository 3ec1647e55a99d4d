// The key sorter's spill (KeySorter.h): a full buffer of keys, sorted, written as one run to the
// unnamed temporary file beside the index, by a thread of its own while the next buffer fills.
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
#include "tablefiles/ScratchFile.h"

namespace quorvane::tablefiles {

using key_sorter::FirstBytes;
using key_sorter::SystemText;

namespace {

using Kind = SortedKey::Kind;

// A run is written in pieces of this size.
constexpr size_t kWriteChunk = 64 * 1024;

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

}  // namespace

engine::Status KeySorter::OpenSpillFile() {
  return OpenScratchFile(directory_.empty() ? "." : directory_, ".quorvane-sort-",
                         "cannot make a file to sort keys in", &fd_);
}

engine::Status KeySorter::WriteRun(std::vector<Entry>& entries, const std::string& arena) {
  if (fd_ < 0) {
    if (engine::Status s = OpenSpillFile(); !s.ok()) return s;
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
      if (!WriteAllAt(fd_, out.data(), out.size(), fileEnd_)) {
        return engine::Status::Error(engine::StatusCode::kIoError,
                                     SystemText("cannot write the keys being sorted", errno));
      }
      fileEnd_ += static_cast<int64_t>(out.size());
      out.clear();
    }
  }
  if (!out.empty() && !WriteAllAt(fd_, out.data(), out.size(), fileEnd_)) {
    return engine::Status::Error(engine::StatusCode::kIoError,
                                 SystemText("cannot write the keys being sorted", errno));
  }
  fileEnd_ += static_cast<int64_t>(out.size());
  runs_.push_back({begin, fileEnd_});
  return engine::Status::Ok();
}

engine::Status KeySorter::Spill() {
  if (entries_.empty()) return engine::Status::Ok();
  if (engine::Status s = FinishSpill(); !s.ok()) return s;
  {
    RunFileHeld held(this, Holder::kAfterJoin);  // the spilling thread is joined already
    // The full buffer is sorted and written by a thread while keys go on into the other.
    entries_.swap(spillEntries_);
    arena_.swap(spillArena_);
  }
  entries_.clear();
  arena_.clear();
  const auto writeRun = [this]() noexcept {
    engine::Status status =
        engine::Guarded("cannot sort the keys in the directory", directory_, [this] {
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
  return engine::Status::Ok();
}

engine::Status KeySorter::FinishSpill() {
  engine::Status status;
  {
    RunFileHeld held(this, Holder::kAfterJoin);
    status = std::move(spillStatus_);
    spillStatus_ = engine::Status::Ok();
  }
  if (!status.ok()) {
    Clear();
    failed_ = true;
  }
  return status;
}

}  // namespace quorvane::tablefiles
