/*
 * Cuts a line by jumping from delimiter to delimiter with memchr, storing views and copying no
 * text.
 */
#include "import/reading/SplitLine.h"

#include <cstring>

namespace quorvane {

void SplitLine(std::string_view line, char delimiter, FieldList& fields) {
  fields.clear();
  const char* rest = line.data();
  size_t left = line.size();
  for (;;) {
    // With nothing left memchr is skipped and an empty last field is added: "a,b," gives a, b and
    // an empty field, and an empty line gives one empty field.
    const char* found =
        left ? static_cast<const char*>(std::memchr(rest, delimiter, left)) : nullptr;
    if (found == nullptr) {
      fields.emplace_back(rest, left);
      return;
    }
    const size_t length = static_cast<size_t>(found - rest);
    fields.emplace_back(rest, length);
    rest = found + 1;
    left -= length + 1;
  }
}

FieldList SplitLine(std::string_view line, char delimiter) {
  FieldList fields;
  SplitLine(line, delimiter, fields);
  return fields;
}

}  // namespace quorvane
