// Fuzz target: any bytes as an integer text (a "Field #" box or a text for an integer field).
// Property: ParseIntegerText agrees with a reference reading built on the C library's strtoll
// and strtoull: which texts are accepted, their value, and why a text is refused.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "import/conversion/IntegerText.h"

namespace {

using quorvane::IntegerTextResult;
using quorvane::fuzz::Require;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// How many characters from `at` satisfy `is`.
template <typename Is>
size_t RunOf(std::string_view text, size_t at, Is is) {
  size_t end = at;
  while (end < text.size() && is(text[end])) ++end;
  return end - at;
}

struct Reference {
  IntegerTextResult result;
  int32_t value = 0;
};

Reference ReferenceParse(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  const std::string_view rest = text.substr(at);
  // Hexadecimal: one of the prefixes, then hex digits read by strtoull.
  size_t prefix = 0;
  if (rest.substr(0, 2) == "0x" || rest.substr(0, 2) == "0X") {
    prefix = 2;
  } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    prefix = 1;
  }
  if (prefix > 0) {
    const size_t digits = RunOf(rest, prefix, IsHexDigit);
    if (digits == 0) return {IntegerTextResult::kNoDigits};
    if (prefix + digits != rest.size()) return {IntegerTextResult::kTrailingJunk};
    const std::string hex(rest.substr(prefix, digits));
    errno = 0;
    const unsigned long long value = std::strtoull(hex.c_str(), nullptr, 16);
    if (errno == ERANGE || value > 0xFFFFFFFFull) return {IntegerTextResult::kOverflow};
    return {IntegerTextResult::kOk, static_cast<int32_t>(static_cast<uint32_t>(value))};
  }
  const size_t sign = !rest.empty() && (rest[0] == '+' || rest[0] == '-') ? 1 : 0;
  const size_t digits = RunOf(rest, sign, IsDigit);
  if (digits == 0) return {IntegerTextResult::kNoDigits};
  if (sign + digits != rest.size()) return {IntegerTextResult::kTrailingJunk};
  const std::string decimal(rest);
  errno = 0;
  const long long value = std::strtoll(decimal.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    return {IntegerTextResult::kOverflow};
  }
  return {IntegerTextResult::kOk, static_cast<int32_t>(value)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int32_t value = 12345;
  const IntegerTextResult result = quorvane::ParseIntegerText(text, &value);
  const Reference reference = ReferenceParse(text);
  Require(result == reference.result, "result " + std::to_string(static_cast<int>(result)) +
                                          ", reference " +
                                          std::to_string(static_cast<int>(reference.result)));
  const std::optional<int32_t> shortForm = quorvane::IntegerTextValue(text);
  Require(shortForm.has_value() == (result == IntegerTextResult::kOk),
          "IntegerTextValue disagrees with ParseIntegerText");
  if (result == IntegerTextResult::kOk) {
    Require(value == reference.value,
            "value " + std::to_string(value) + ", reference " + std::to_string(reference.value));
    Require(*shortForm == value, "IntegerTextValue gives another value");
  }
  return 0;
}
