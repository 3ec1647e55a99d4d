#include "db/NumericText.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace quorvane {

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

}  // namespace quorvane
