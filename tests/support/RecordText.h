// Stored values and records as text, for comparing them with the texts a test expects and for
// readable failure messages: "<null>" for an empty field, integers in decimal, doubles as %g,
// texts as they are, and the bytes of a binary field after "bytes:".
#pragma once

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "engine/Value.h"

namespace quorvane::testing {

inline std::string ValueText(const engine::Value& v) {
  if (std::holds_alternative<std::monostate>(v)) return "<null>";
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", *d);
    return text;
  }
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return "bytes:" + std::get<engine::Bytes>(v).data;
}

// Each record as its fields' texts.
inline std::vector<std::vector<std::string>> RecordTexts(
    const std::vector<std::vector<engine::Value>>& records) {
  std::vector<std::vector<std::string>> rows;
  for (const std::vector<engine::Value>& record : records) {
    std::vector<std::string> row;
    for (const engine::Value& v : record) row.push_back(ValueText(v));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quorvane::testing
