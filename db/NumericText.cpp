#include "db/NumericText.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <string>

namespace quorvane {

std::string FixedPointText(double value, int decimals) {
  assert(std::isfinite(value) && decimals >= 0);
  // The shortest fixed text that reads back as the value; the widest (the smallest subnormal)
  // needs about 330 characters.
  char buffer[400];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  assert(error == std::errc());
  std::string text(buffer, end);

  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t point = text.find('.');
  const std::string whole = point == std::string::npos ? text : text.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);

  const size_t kept = static_cast<size_t>(decimals);
  const bool roundUp = fraction.size() > kept && fraction[kept] >= '5';
  fraction.resize(kept, '0');  // cut the dropped digits, or pad to the decimals

  std::string digits = whole + fraction;
  if (roundUp) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  const bool zero = digits.find_first_not_of('0') == std::string::npos;

  std::string result = negative && !zero ? "-" : "";
  result += digits.substr(0, digits.size() - kept);
  if (kept > 0) {
    result += '.';
    result += digits.substr(digits.size() - kept);
  }
  return result;
}

}  // namespace quorvane
