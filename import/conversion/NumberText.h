// The number-text rule of the floating and currency field kinds: spaces may stand before and
// after; an optional "+" or "-"; decimal digits, at least one, with at most one decimal
// separator (the regional one) before, among or after them; optionally "E" or "e", an optional
// sign and digits. Any other character (a thousands separator, a currency sign, a "." where the
// separator is ",") makes the text invalid. The value is read exactly as the C library's
// correctly rounded conversion does, independent of the process's locale.
#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

enum class NumberTextResult {
  kOk,
  kInvalid,     // not a number text
  kOutOfRange,  // a number text whose magnitude exceeds the largest double
};

// Requires: value != nullptr; decimalSeparator is none of the digits, signs, "e", "E", space. On
// kOk *value holds the number; a magnitude below the smallest double gives the nearest double (zero
// with the text's sign), as any other rounding would.
NumberTextResult ParseNumberText(std::string_view text, char decimalSeparator, double* value);

// The number, or nothing when the text is not a number text or lies outside the double range.
std::optional<double> NumberTextValue(std::string_view text, char decimalSeparator);

}  // namespace quorvane
