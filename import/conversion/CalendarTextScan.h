// The pieces that date and time texts are made of, shared by their rules: spaces (code 32),
// one separator byte, and a number, which is a run of decimal digits with at most four digits
// after any leading zeros. Every scan starts at *pos, may pass over spaces first, and moves *pos
// past what it read only when it succeeds.
#pragma once

#include <cassert>
#include <cstddef>
#include <string_view>

namespace quorvane::calendar_text {

inline void SkipSpaces(std::string_view text, size_t* pos) {
  while (*pos < text.size() && text[*pos] == ' ') ++*pos;
}

// Spaces, then the separator.
inline bool ScanSeparator(std::string_view text, size_t* pos, char separator) {
  size_t at = *pos;
  SkipSpaces(text, &at);
  if (at == text.size() || text[at] != separator) return false;
  *pos = at + 1;
  return true;
}

// Spaces, then text (compared ignoring the case of ASCII letters); an empty text never matches.
inline bool ScanWord(std::string_view text, size_t* pos, std::string_view word) {
  if (word.empty()) return false;
  size_t at = *pos;
  SkipSpaces(text, &at);
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char a = text[at + i];
    char b = word[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  *pos = at + word.size();
  return true;
}

enum class NumberScan {
  kOk,
  kNone,     // no digit after the spaces; nothing consumed
  kTooLong,  // more than four digits after the leading zeros
};

struct Number {
  int value = 0;
  int digits = 0;  // leading zeros counted
};

// Spaces, then a number.
inline NumberScan ScanNumber(std::string_view text, size_t* pos, Number* number) {
  assert(number != nullptr);
  size_t at = *pos;
  SkipSpaces(text, &at);
  int digits = 0;
  int significant = 0;
  int value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (significant > 0 || text[at] != '0') {
      if (++significant > 4) return NumberScan::kTooLong;
      value = value * 10 + (text[at] - '0');
    }
    ++digits;
    ++at;
  }
  if (digits == 0) return NumberScan::kNone;
  number->value = value;
  number->digits = digits;
  *pos = at;
  return NumberScan::kOk;
}

}  // namespace quorvane::calendar_text
