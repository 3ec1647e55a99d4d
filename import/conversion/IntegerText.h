// The integer-text rule shared by the "Field #" boxes and the integer field kinds: leading
// spaces, then a hexadecimal number ("$", "x", "X", "0x" or "0X" and hex digits, read as 32-bit
// two's complement, no sign) or a decimal number (optional sign, digits, -2147483648 to
// 2147483647), and nothing after the last digit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

enum class IntegerTextResult {
  kOk,
  kNoDigits,      // empty, spaces only, a sign or prefix without digits, another character
  kTrailingJunk,  // a character after the last digit
  kOverflow,      // more than 32 bits of hex digits, or a decimal outside the 32-bit range
};

// Requires: value != nullptr. On kOk *value holds the number.
IntegerTextResult ParseIntegerText(std::string_view text, int32_t* value);

// The number, or nothing when the text is not an integer text.
std::optional<int32_t> IntegerTextValue(std::string_view text);

}  // namespace quorvane
