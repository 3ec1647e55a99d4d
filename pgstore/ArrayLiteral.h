// A PostgreSQL array literal built element by element, to send many values as one statement
// parameter ("{"a","b\"c",NULL}"), which the statement takes apart with unnest: how a batch of
// keys or of changed records goes to the server in one round trip.
#pragma once

#include <optional>
#include <string>

namespace quorvane::pgstore {

class ArrayLiteral {
 public:
  // Adds an element: the text in double quotes with its quotes and backslashes escaped, or NULL.
  void Add(const std::optional<std::string>& text);
  // The literal of the elements added so far ("{}" when none).
  std::string Text() const { return elements_.empty() ? "{}" : elements_ + "}"; }
  bool empty() const { return elements_.empty(); }
  void Clear() { elements_.clear(); }

 private:
  std::string elements_;  // "{" and the elements, without the closing brace
};

}  // namespace quorvane::pgstore
