// The key sorter's sort of the keys held in memory (KeySorter.h): a radix sort of their first
// bytes, ties ordered by the rest of the key and the record.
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

}  // namespace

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

}  // namespace quorvane::tablefiles
