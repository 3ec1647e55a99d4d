// The rules a table layout must follow before a table can be made from it or opened: field names,
// type codes, lengths and decimals, and index tags. Create and Open apply them; the schema
// parser leaves them to Create so that one place decides.
//
// Lengths:
//  - character, varchar and raw: 1 to 65535 (the component layer refuses to open a character
//    field wider than 8192; the engine itself does not limit it).
//  - numeric: a width of 1 to 32 characters (sign and decimal point included) and 0 to
//    width - 1 decimals.
//  - every other type has no length: a layout gives it 0 (the schema line may leave it out) and
//    no decimals.
// Names (fields and tags): 1 to 128 bytes, no spaces or control characters; field names differ
// from each other without regard to ASCII case, as SQL column names do, and "_recno" is kept for
// the record number. A tag keys one field, named without regard to ASCII case.
// Counts: 1 to 1024 fields (SQLite allows 2000 columns to a table and to a statement's result, the
// record number among them, so every statement of the engine over a whole record fits with room
// to spare; 1024 fields of the longest length make a record of 64 MiB, well inside SQLite's
// limit on a row), and at most 64 index tags (each keeps the keys of the records appended since
// the last merge in a sorter of its own, of at least 256 KiB).
// Every check here runs in O(n log n) in the number of fields and tags, so that a crafted layout
// costs little to refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Status.h"

namespace quorvane::engine {

constexpr int kMaxFieldLength = 65535;
constexpr int kMaxNumericWidth = 32;
constexpr int kMaxNameLength = 128;
constexpr size_t kMaxFieldCount = 1024;
constexpr size_t kMaxTagCount = 64;
// The column of the records table that holds the record number.
constexpr std::string_view kRecordNumberColumn = "_recno";

// Ok when one field definition follows the rules (name, type code, length, decimals); otherwise
// kInvalid with a text naming the field and what is wrong with it.
Status CheckFieldDef(const FieldDef& field);
// The same for a definition as a file stores it, whose length and decimals may lie beyond an
// int: `field` gives the name and type; its own length and decimals are not looked at.
Status CheckFieldDef(const FieldDef& field, int64_t length, int64_t decimals);

// Ok, or kInvalid with a text naming the field or tag and what is wrong with it.
Status CheckSchema(const TableSchema& schema);

// True when the two names are the same without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);
// The name with its ASCII letters in lower case: two names are the same (SameName) exactly when
// these are equal.
std::string FoldedName(std::string_view name);

// A set of names looked up without regard to ASCII case in O(log n), made in O(n log n).
class NameIndex {
 public:
  explicit NameIndex(const std::vector<std::string_view>& names);
  static NameIndex OfFields(const std::vector<FieldDef>& fields);

  // The position of a name the same as `name`; the first of them when several are.
  std::optional<size_t> Find(std::string_view name) const;
  // The position of the first name that is the same as one before it, if any.
  std::optional<size_t> FirstRepeat() const;

 private:
  // Each name folded to lower case, with its position, sorted by name, then position.
  std::vector<std::pair<std::string, size_t>> sorted_;
};

}  // namespace quorvane::engine
