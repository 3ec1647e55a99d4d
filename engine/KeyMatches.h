// The keys of an update by key matched against a table's records, all at once instead of one
// lookup per line (Table::MatchKeys): the keys of the file's lines are added in line order, then
// matched in one go, in whatever way the engine does that best (the table files merge them in
// key order against the index's order; a server joins them in batches); the matches then come
// back line by line, in line order, as often as asked (Rewind).
//
// Guarantees: memory does not grow with the number of lines (what is held between the calls is
// kept on disk or by the server); the matches are those of the records committed when Match
// ran; a line's records come in record order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Status.h"
#include "engine/Value.h"

namespace quorvane::engine {

// What one line's key found. A line whose key found nothing and stands on no earlier line is
// not handed over.
struct LineMatch {
  int64_t line = 0;
  // The first line before it with the same key (0: none). Such a line's records are not given
  // (they are its first line's).
  int64_t earlierLine = 0;
  std::vector<int64_t> records;  // the records whose key field holds the key, in record order
};

class KeyMatches {
 public:
  virtual ~KeyMatches() = default;
  // The key of one line. Requires: lines added in increasing order; a key that is not empty.
  virtual Status Add(const Value& key, int64_t line) = 0;
  // Matches every key added against the records. Requires: called once, after the last Add.
  virtual Status Match() = 0;
  // The next line with a match (see LineMatch), in line order; *more false (and *match as it
  // was) when there is none left. Requires: Match done.
  virtual Status Next(LineMatch* match, bool* more) = 0;
  // Starts the lines over at the first.
  virtual Status Rewind() = 0;
};

}  // namespace quorvane::engine
