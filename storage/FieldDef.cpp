/*
 * Translates between field type codes and schema keywords through one array, in which a keyword's
 * position is its type code less one.
 */
#include "storage/FieldDef.h"

#include <array>

namespace quorvane::storage {

namespace {

// The keywords in type-code order: entry i names type i + 1.
constexpr std::array<std::string_view, kMaxFieldType> kKeywords = {
    "logical", "numeric",   "date",        "character", "memo",     "blob",
    "image",   "varchar",   "compactdate", "double",    "integer",  "shortint",
    "time",    "timestamp", "autoinc",     "raw",       "currency",
};

}  // namespace

std::string_view FieldTypeKeyword(FieldType type) {
  const int code = static_cast<int>(type);
  if (code < kMinFieldType || code > kMaxFieldType) return "unknown";
  // The range check above keeps the index inside the array: code 17 reads entry 16, "currency".
  return kKeywords[static_cast<size_t>(code - 1)];
}

std::optional<FieldType> FieldTypeFromKeyword(std::string_view keyword) {
  for (size_t i = 0; i < kKeywords.size(); ++i) {
    // The match is exact and case-sensitive, so "Numeric" finds nothing.
    if (kKeywords[i] == keyword) return static_cast<FieldType>(static_cast<int>(i) + 1);
  }
  return std::nullopt;
}

}  // namespace quorvane::storage
