// The matcher of an update's keys for a table file (engine/KeyMatches.h): the file's keys are
// sorted (KeySorter, bounded memory and runs on disk), then merged in key order against the index's
// `ordered` rows of the key field's tag, read in their order: one sequential pass over both
// instead of a lookup per line (a key far ahead is sought in the order rather than stepped to).
// Records the index does not hold in its order yet (above the tag's merged mark), or every
// record for a field without a tag, are put once into a map in the reading connection's own
// temporary store and merged the same way. The matches, sorted back into line order, are kept in
// an unnamed file beside the index file and read from there line by line.
//
// Used by the one thread that uses the table; the reading connection (the table file with its
// index file attached as "ix", in a read transaction) is used only during Match.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/KeyMatches.h"
#include "tablefiles/KeySorter.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

// Where a key field's records are found by key.
struct KeyPlaces {
  std::string column;  // the key field, quoted for SQL
  int64_t tag = 0;     // its index tag (0: none)
  int64_t upto = 0;    // the tag's merged mark: `ordered` holds the keys of records up to it
  int64_t high = 0;    // the highest record now: records above upto up to it are mapped
};

class FileKeyMatches : public engine::KeyMatches {
 public:
  // placesOf puts the reading connection in a read transaction and gives where the records are
  // found in it, at the start of Match. Requires: reader outlives this.
  FileKeyMatches(sqlite::Connection* reader, std::string path, std::string directory,
                 std::function<engine::Status(KeyPlaces*)> placesOf);
  ~FileKeyMatches() override;
  FileKeyMatches(const FileKeyMatches&) = delete;
  FileKeyMatches& operator=(const FileKeyMatches&) = delete;

  engine::Status Add(const engine::Value& key, int64_t line) override;
  engine::Status Match() override;
  engine::Status Next(engine::LineMatch* match, bool* more) override;
  engine::Status Rewind() override;

 private:
  // Writes one (line, record) pair of the matches (record < 0: the earlier line, negated).
  engine::Status Put(int64_t line, int64_t record);
  engine::Status FlushOut();
  // Reads the next pair; *got false at the end.
  engine::Status Get(int64_t* line, int64_t* record, bool* got);
  engine::Status Failed(int code, const std::string& what) const;

  sqlite::Connection& reader_;
  const std::string path_;
  const std::string directory_;
  const std::function<engine::Status(KeyPlaces*)> placesOf_;
  KeySorter keys_;     // the file's keys, each with its line
  KeySorter matches_;  // the matches by line: (line, record) pairs
  int fd_ = -1;        // the matches in line order
  std::string buffer_;
  size_t bufferAt_ = 0;
  int64_t fileEnd_ = 0;
  int64_t readAt_ = 0;
  bool pending_ = false;  // a pair read ahead: pendingLine_, pendingRecord_
  int64_t pendingLine_ = 0;
  int64_t pendingRecord_ = 0;
};

}  // namespace quorvane::tablefiles
