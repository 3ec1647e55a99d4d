// One stored field value, in the form it has in the table file: nothing (an empty field), an
// integer, a real number, a text or raw bytes. Which of these a field of each type takes, and in
// what shape, is said once, in ValueForm.h.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quorvane::engine {

struct Bytes {
  std::string data;
  bool operator==(const Bytes&) const = default;
};

using Value = std::variant<std::monostate, int64_t, double, std::string, Bytes>;

inline bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace quorvane::engine
