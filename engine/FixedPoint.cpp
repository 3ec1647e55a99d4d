#include "engine/FixedPoint.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ExactDecimal.h"

namespace quorvane::engine {

namespace {

// The number a fixed-point text ("-"? digits ("." digits)?) denotes, for a text short enough for
// ExactDecimalValue; nothing for a longer text.
std::optional<double> ShortFixedValue(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  int64_t digits = 0;
  int count = 0;
  int decimals = -1;  // digits after the point, once it is seen
  for (const char c : text) {
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9' || ++count > kExactDecimalDigits) return std::nullopt;
    digits = digits * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
  }
  if (count == 0 || decimals > kExactDecimalDecimals) return std::nullopt;
  const double magnitude = ExactDecimalValue(digits, std::max(decimals, 0));
  return negative ? -magnitude : magnitude;
}

// The rounded value and the width of its fixed-point text, had without making the text, for a
// value whose scaled form (the value times ten to the decimals) is below 1e12 and lies more than
// 1e-3 from a rounding half. The product's rounding error and the distance between the value and
// its shortest decimal text are each below 2^-53 of the product, 1.2e-4 here, so neither can move
// the scaled value across a half: rounding the product rounds the text alike, and the rounded
// integer over the exact power of ten is the double that the text reads as. Nothing otherwise.
std::optional<double> RoundedAwayFromHalf(double value, int decimals, size_t* width) {
  constexpr int kMaxDecimals = 15;
  constexpr double kMaxScaled = 1e12;
  constexpr double kHalfMargin = 1e-3;
  if (decimals > kMaxDecimals) return std::nullopt;
  const double scale = kExactPowersOfTen[decimals];
  const double scaled = std::fabs(value) * scale;
  if (!(scaled < kMaxScaled)) return std::nullopt;
  const double below = std::floor(scaled);
  const double fraction = scaled - below;
  if (std::fabs(fraction - 0.5) <= kHalfMargin) return std::nullopt;
  const auto digits = static_cast<int64_t>(below) + (fraction > 0.5 ? 1 : 0);
  // The text: the digits with at least one before the point, the point, and the sign of a value
  // that does not round to zero.
  size_t count = 1;
  for (int64_t rest = digits; rest >= 10; rest /= 10) ++count;
  count = std::max(count, static_cast<size_t>(decimals) + 1);
  *width = count + (decimals > 0 ? 1 : 0) + (value < 0 && digits != 0 ? 1 : 0);
  if (digits == 0) return 0.0;
  const double magnitude = static_cast<double>(digits) / scale;
  return value < 0 ? -magnitude : magnitude;
}

}  // namespace

std::string FixedPointText(double value, int decimals) {
  assert(std::isfinite(value) && decimals >= 0);
  // The shortest fixed text that reads back as the value; the widest (the smallest subnormal)
  // needs about 330 characters.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  assert(error == std::errc());
  std::string_view text(buffer, static_cast<size_t>(end - buffer));

  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);

  const size_t kept = static_cast<size_t>(decimals);
  const bool roundUp = fraction.size() > kept && fraction[kept] >= '5';

  // Built in place: the sign, then the digits (the whole part and the kept decimals, cut or
  // padded with zeros), then the point goes in before the last kept digits. Room for a sign, a
  // carry into a new digit and the point, so the text is never grown.
  std::string result;
  result.reserve(whole.size() + kept + 3);
  if (negative) result.push_back('-');
  const size_t first = result.size();  // the first digit
  result.append(whole);
  const size_t taken = std::min(fraction.size(), kept);
  result.append(fraction.substr(0, taken));
  result.append(kept - taken, '0');
  if (roundUp) {
    size_t i = result.size();
    while (i > first && result[i - 1] == '9') result[--i] = '0';
    if (i == first) {
      result.insert(first, 1, '1');
    } else {
      ++result[i - 1];
    }
  }
  // No sign on a value that rounds to zero.
  if (negative && result.find_first_not_of('0', first) == std::string::npos) result.erase(0, 1);
  if (kept > 0) result.insert(result.size() - kept, 1, '.');
  return result;
}

std::optional<double> FixedPointValue(double value, int width, int decimals) {
  assert(decimals >= 0);
  if (!std::isfinite(value)) return std::nullopt;
  // Most values are had without their text; the text decides the rest.
  size_t textWidth = 0;
  if (const std::optional<double> rounded = RoundedAwayFromHalf(value, decimals, &textWidth)) {
    if (textWidth > static_cast<size_t>(std::max(width, 0))) return std::nullopt;
    return rounded;
  }
  const std::string text = FixedPointText(value, decimals);
  if (text.size() > static_cast<size_t>(std::max(width, 0))) return std::nullopt;
  // A field's text is short, so its value is mostly had without reading the text again.
  if (const std::optional<double> shortValue = ShortFixedValue(text)) return shortValue;
  double rounded = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rounded);
  (void)end;
  if (error != std::errc()) return std::nullopt;
  return rounded;
}

}  // namespace quorvane::engine
