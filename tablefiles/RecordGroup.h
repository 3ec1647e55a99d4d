// A group of appended records waiting to be written, flat and in their stored forms: one cell
// per field, the texts and bytes of every record in one buffer. Adding a record costs no
// allocation once the buffers have grown to the group's usual size, and the writer's statement
// reads the cells where they lie, without copying them (GroupRows.h).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Value.h"
#include "engine/ValueForm.h"
#include "tablefiles/KeySorter.h"

namespace quorvane::tablefiles {

class RecordGroup {
 public:
  // The storage class of each field's values that are not empty (StoredKindOf), in record order:
  // what Add takes for the fields.
  static std::vector<engine::StoredKind> KindsOf(const std::vector<engine::FieldDef>& fields);

  // Adds one record: one value per field, in record order; `kinds` is KindsOf the fields.
  // Requires: record.size() == kinds.size(), and every value passes CheckValueForm.
  // Throws std::bad_alloc when memory runs out, and then leaves the group as it was.
  void Add(const std::vector<engine::StoredKind>& kinds, const std::vector<engine::Value>& record);

  size_t size() const { return records_; }
  bool empty() const { return records_ == 0; }
  // About the memory the group's values take.
  size_t bytes() const { return cells_.size() * sizeof(Cell) + buffer_.size(); }
  void clear();
  void swap(RecordGroup& other) noexcept;

  // The value of field `field` of record `record` (0-based) as a key of `recordNumber`; its
  // bytes stay valid while the group is unchanged.
  SortedKey Key(size_t record, size_t field, int64_t recordNumber) const;
  // Gives field `field` of record `record` an integer (an auto-increment field's number).
  void SetInteger(size_t record, size_t field, int64_t value);
  // Gives the value as the result of a function or virtual table column, without copying it.
  // Requires: the group stays unchanged until the statement has been reset.
  void Result(sqlite3_context* context, size_t record, size_t field) const;

 private:
  // One value in 16 bytes: its kind says which member of the union it holds.
  struct Cell {
    engine::StoredKind kind;
    uint32_t length;  // text and bytes: their size, and their place in buffer_ below
    union {
      uint64_t offset;
      int64_t integer;
      double real;
    };
  };
  static_assert(sizeof(Cell) == 16);
  void AddCells(const std::vector<engine::StoredKind>& kinds,
                const std::vector<engine::Value>& record);
  const Cell& At(size_t record, size_t field) const { return cells_[record * fields_ + field]; }

  std::vector<Cell> cells_;
  std::string buffer_;
  size_t fields_ = 0;
  size_t records_ = 0;
};

}  // namespace quorvane::tablefiles
