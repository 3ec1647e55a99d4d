#include "tablefiles/RecordGroup.h"

#include <cassert>
#include <string_view>
#include <utility>

namespace quorvane::tablefiles {

std::vector<engine::StoredKind> RecordGroup::KindsOf(const std::vector<engine::FieldDef>& fields) {
  std::vector<engine::StoredKind> kinds;
  kinds.reserve(fields.size());
  for (const engine::FieldDef& field : fields) kinds.push_back(engine::StoredKindOf(field));
  return kinds;
}

void RecordGroup::Add(const std::vector<engine::StoredKind>& kinds,
                      const std::vector<engine::Value>& record) {
  assert(record.size() == kinds.size());
  assert(records_ == 0 || fields_ == kinds.size());
  fields_ = kinds.size();
  // A record is added whole or not at all: when memory runs out midway, the group is left as it
  // was, so that the record can be refused and the group still written.
  const size_t cellsBefore = cells_.size();
  const size_t bufferBefore = buffer_.size();
  try {
    AddCells(kinds, record);
  } catch (...) {
    cells_.resize(cellsBefore);
    buffer_.resize(bufferBefore);
    throw;
  }
  ++records_;
}

void RecordGroup::AddCells(const std::vector<engine::StoredKind>& kinds,
                           const std::vector<engine::Value>& record) {
  // Each cell is made whole and then appended: growing the vector by the record's cells first
  // would fill them with zeros only to write them over.
  for (size_t i = 0; i < record.size(); ++i) {
    const engine::Value& value = record[i];
    Cell cell{};
    cell.kind = engine::IsNull(value) ? engine::StoredKind::kNull : kinds[i];
    std::string_view bytes;
    switch (cell.kind) {
      case engine::StoredKind::kNull:
        break;
      case engine::StoredKind::kInteger:
        cell.integer = std::get<int64_t>(value);
        break;
      case engine::StoredKind::kReal:
        cell.real = std::holds_alternative<double>(value)
                        ? std::get<double>(value)
                        : static_cast<double>(std::get<int64_t>(value));
        break;
      case engine::StoredKind::kText:
        bytes = std::get<std::string>(value);
        break;
      case engine::StoredKind::kBlob:
        bytes = std::holds_alternative<engine::Bytes>(value)
                    ? std::string_view(std::get<engine::Bytes>(value).data)
                    : std::string_view(std::get<std::string>(value));
        break;
    }
    if (cell.kind == engine::StoredKind::kText || cell.kind == engine::StoredKind::kBlob) {
      // Requires: a value no longer than a record may hold (the table checks it, below 2 GB).
      assert(bytes.size() <= UINT32_MAX);
      cell.offset = buffer_.size();
      cell.length = static_cast<uint32_t>(bytes.size());
      buffer_.append(bytes);
    }
    cells_.push_back(cell);
  }
}

void RecordGroup::clear() {
  cells_.clear();
  buffer_.clear();
  records_ = 0;
}

void RecordGroup::swap(RecordGroup& other) noexcept {
  cells_.swap(other.cells_);
  buffer_.swap(other.buffer_);
  std::swap(fields_, other.fields_);
  std::swap(records_, other.records_);
}

SortedKey RecordGroup::Key(size_t record, size_t field, int64_t recordNumber) const {
  const Cell& cell = At(record, field);
  SortedKey key;
  key.record = recordNumber;
  switch (cell.kind) {
    case engine::StoredKind::kNull:
      key.kind = SortedKey::Kind::kNull;
      break;
    case engine::StoredKind::kInteger:
      key.kind = SortedKey::Kind::kInteger;
      key.integer = cell.integer;
      break;
    case engine::StoredKind::kReal:
      key.kind = SortedKey::Kind::kReal;
      key.real = cell.real;
      break;
    case engine::StoredKind::kText:
    case engine::StoredKind::kBlob:
      key.kind =
          cell.kind == engine::StoredKind::kText ? SortedKey::Kind::kText : SortedKey::Kind::kBlob;
      key.bytes = std::string_view(buffer_.data() + cell.offset, cell.length);
      break;
  }
  return key;
}

void RecordGroup::SetInteger(size_t record, size_t field, int64_t value) {
  Cell& cell = cells_[record * fields_ + field];
  cell.kind = engine::StoredKind::kInteger;
  cell.integer = value;
}

void RecordGroup::Result(sqlite3_context* context, size_t record, size_t field) const {
  const Cell& cell = At(record, field);
  switch (cell.kind) {
    case engine::StoredKind::kNull:
      sqlite3_result_null(context);
      return;
    case engine::StoredKind::kInteger:
      sqlite3_result_int64(context, cell.integer);
      return;
    case engine::StoredKind::kReal:
      sqlite3_result_double(context, cell.real);
      return;
    // A value is shorter than a record may be (the writer checks it against SQLite's limit, below
    // 2 GB), so its length is an int, and the shorter calls of the int length serve.
    case engine::StoredKind::kText:
      sqlite3_result_text(context, buffer_.data() + cell.offset, static_cast<int>(cell.length),
                          SQLITE_STATIC);
      return;
    case engine::StoredKind::kBlob:
      // A zero-length blob needs a pointer that is not null to stay a blob rather than NULL.
      sqlite3_result_blob(context, cell.length == 0 ? "" : buffer_.data() + cell.offset,
                          static_cast<int>(cell.length), SQLITE_STATIC);
      return;
  }
}

}  // namespace quorvane::tablefiles
