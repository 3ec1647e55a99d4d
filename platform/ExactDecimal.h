// The double a short decimal number denotes, had with one division: for at most 15 digits and
// 22 decimals the digits form an exact integer and the power of ten is an exact double, so the
// one correctly rounded division gives the correctly rounded value of the number, the same double
// that reading its text with std::from_chars gives. Readers of number texts take this way first
// and read the text only when the number is longer.
#pragma once

#include <cstdint>

namespace quorvane {

inline constexpr int kExactDecimalDigits = 15;    // digits that an exact integer always holds
inline constexpr int kExactDecimalDecimals = 22;  // the largest exact power of ten

// The powers of ten that are exact doubles: kExactPowersOfTen[n] is 10^n.
inline constexpr double kExactPowersOfTen[kExactDecimalDecimals + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The number digits / 10^decimals.
// Requires: 0 <= digits < 10^kExactDecimalDigits, 0 <= decimals <= kExactDecimalDecimals.
inline double ExactDecimalValue(int64_t digits, int decimals) {
  return static_cast<double>(digits) / kExactPowersOfTen[decimals];
}

}  // namespace quorvane
