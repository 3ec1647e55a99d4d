// The number-text rule. The text is checked by hand (the form is ours, not the C library's,
// which would also take "inf", "nan" or hex floats) and then converted: a short number by one
// exact division (platform/ExactDecimal.h), any other by std::from_chars, which never consults
// the process's locale; both give the correctly rounded value. When the separator is not "." the
// number is copied with "." in its place: into a buffer on the stack, or onto the heap for an
// unusually long text.
#include "import/conversion/NumberText.h"

#include <cassert>
#include <charconv>
#include <string>
#include <system_error>

#include "platform/ExactDecimal.h"

namespace quorvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal order of magnitude of a valid number text whose conversion was out of range,
// to tell a too-large magnitude from a too-small one. mantissa is the text from its first
// digit or separator to the exponent mark (or its end), exponent the exponent's value.
int64_t OrderOfMagnitude(std::string_view mantissa, char separator, int64_t exponent) {
  int64_t integerDigits = 0;
  bool inFraction = false;
  int64_t fractionZeros = 0;
  for (char c : mantissa) {
    if (c == separator) {
      inFraction = true;
    } else if (!inFraction) {
      if (integerDigits > 0 || c != '0') ++integerDigits;
    } else if (integerDigits == 0) {
      if (c != '0') break;
      ++fractionZeros;
    }
  }
  const int64_t order = integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1);
  return order + exponent;
}

}  // namespace

NumberTextResult ParseNumberText(std::string_view text, char decimalSeparator, double* value) {
  assert(value != nullptr);
  assert(!IsDigit(decimalSeparator) && decimalSeparator != '+' && decimalSeparator != '-' &&
         decimalSeparator != 'e' && decimalSeparator != 'E' && decimalSeparator != ' ');
  const size_t size = text.size();
  size_t pos = 0;
  while (pos < size && text[pos] == ' ') ++pos;
  size_t end = size;
  while (end > pos && text[end - 1] == ' ') --end;

  bool negative = false;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const size_t mantissaStart = pos;
  int digits = 0;
  int decimals = 0;        // digits after the separator
  int64_t digitValue = 0;  // the digits as one whole number, while they are few enough
  bool separatorSeen = false;
  for (; pos < end; ++pos) {
    const char c = text[pos];
    if (IsDigit(c)) {
      if (++digits <= kExactDecimalDigits) digitValue = digitValue * 10 + (c - '0');
      if (separatorSeen) ++decimals;
    } else if (c == decimalSeparator && !separatorSeen) {
      separatorSeen = true;
    } else {
      break;
    }
  }
  if (digits == 0) return NumberTextResult::kInvalid;
  const size_t mantissaEnd = pos;

  int64_t exponent = 0;
  if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool exponentNegative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
      exponentNegative = text[pos] == '-';
      ++pos;
    }
    const size_t exponentStart = pos;
    for (; pos < end && IsDigit(text[pos]); ++pos) {
      if (exponent < 1000000) exponent = exponent * 10 + (text[pos] - '0');
    }
    if (pos == exponentStart) return NumberTextResult::kInvalid;
    if (exponentNegative) exponent = -exponent;
  }
  if (pos != end) return NumberTextResult::kInvalid;

  // The usual number, short and without an exponent, needs no reading of its text.
  if (exponent == 0 && digits <= kExactDecimalDigits && decimals <= kExactDecimalDecimals) {
    const double magnitude = ExactDecimalValue(digitValue, decimals);
    *value = negative ? -magnitude : magnitude;
    return NumberTextResult::kOk;
  }

  // from_chars takes no "+", so the sign is put back afterwards.
  std::string_view number = text.substr(mantissaStart, end - mantissaStart);
  constexpr size_t kStackBuffer = 128;
  char stackBuffer[kStackBuffer];
  std::string heapBuffer;
  if (separatorSeen && decimalSeparator != '.') {
    char* copy = stackBuffer;
    if (number.size() > kStackBuffer) {
      heapBuffer.assign(number);
      copy = heapBuffer.data();
    } else {
      number.copy(stackBuffer, number.size());
    }
    for (size_t i = 0; i < mantissaEnd - mantissaStart; ++i) {
      if (copy[i] == decimalSeparator) copy[i] = '.';
    }
    number = std::string_view(copy, number.size());
  }

  double magnitude = 0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
  if (ec == std::errc::result_out_of_range) {
    const int64_t order = OrderOfMagnitude(text.substr(mantissaStart, mantissaEnd - mantissaStart),
                                           decimalSeparator, exponent);
    if (order > 0) return NumberTextResult::kOutOfRange;
    magnitude = 0.0;  // below the smallest double: the nearest double is zero
  } else if (ec != std::errc() || ptr != number.data() + number.size()) {
    return NumberTextResult::kInvalid;  // cannot happen for a text of this form
  }
  *value = negative ? -magnitude : magnitude;
  return NumberTextResult::kOk;
}

std::optional<double> NumberTextValue(std::string_view text, char decimalSeparator) {
  double value = 0;
  if (ParseNumberText(text, decimalSeparator, &value) != NumberTextResult::kOk) return std::nullopt;
  return value;
}

}  // namespace quorvane
