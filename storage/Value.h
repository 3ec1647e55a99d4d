// One stored field value, in the form it has in the table file: nothing (an empty field), an
// integer, a real number, a text or raw bytes. The component layer encodes each field kind into
// one of these (logical 0/1, dates "YYYY-MM-DD", times "HH:MM:SS.mmm", timestamps
// "YYYY-MM-DD HH:MM:SS.mmm", numeric fields their rounded value as a real).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quorvane::storage {

struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

using Value = std::variant<std::monostate, int64_t, double, std::string, Bytes>;

inline bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace quorvane::storage
