#include "pgstore/ArrayLiteral.h"

namespace quorvane::pgstore {

void ArrayLiteral::Add(const std::optional<std::string>& text) {
  elements_.push_back(elements_.empty() ? '{' : ',');
  if (!text) {
    elements_ += "NULL";
    return;
  }
  elements_.push_back('"');
  for (char c : *text) {
    if (c == '"' || c == '\\') elements_.push_back('\\');
    elements_.push_back(c);
  }
  elements_.push_back('"');
}

}  // namespace quorvane::pgstore
