#include "import/VisibleText.h"

#include <cstdint>
#include <cstring>

#include <cstdint>

#include "platform/Utf8.h"

namespace quorvane {
namespace {

// The characters that are valid UTF-8 but show nothing or steer the terminal or the text's
// direction: they are written as their bytes.
bool IsInvisible(uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0xFEFF || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
         (code >= 0x2066 && code <= 0x2069);
}

// The length of the valid UTF-8 character at the start of text when it is shown as itself (none
// of the invisible ones), or 0.
size_t ShownUtf8Length(std::string_view text) {
  uint32_t code = 0;
  const size_t length = DecodeUtf8(text, &code);
  return length != 0 && !IsInvisible(code) ? length : 0;
}

}  // namespace

size_t AppendVisible(std::string& out, std::string_view text, bool quoted, size_t maxCharacters) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t characters = 0;
  size_t i = 0;
  while (i < text.size() && characters < maxCharacters) {
    const auto c = static_cast<unsigned char>(text[i]);
    ++characters;
    if ((c == '"' && quoted) || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (const size_t length = c >= 0x80 ? ShownUtf8Length(text.substr(i)) : 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    ++i;
  }
  return i;
}

size_t Utf8Length(std::string_view text) {
  if (text.empty()) return 0;
  if (static_cast<unsigned char>(text[0]) < 0x80) return 1;
  uint32_t code = 0;
  return DecodeUtf8(text, &code);
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string VisibleText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  AppendVisible(shown, text, false);
  return shown;
}

std::string VisibleLines(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    AppendVisible(shown, text.substr(start, end == std::string_view::npos ? end : end - start),
                  false);
    if (end == std::string_view::npos) return shown;
    shown += '\n';
    start = end + 1;
  }
}

std::string QuotedVisibleText(std::string_view text, size_t maxCharacters) {
  std::string shown = "\"";
  const size_t used = AppendVisible(shown, text, true, maxCharacters);
  shown += '"';
  if (used < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: a byte at or above 0x80 has its top bit set.
  constexpr uint64_t kTopBits = 0x8080808080808080ULL;
  const char* p = text.data();
  size_t n = text.size();
  uint64_t any = 0;
  for (; n >= 32; p += 32, n -= 32) {
    uint64_t words[4];
    std::memcpy(words, p, sizeof words);
    any |= words[0] | words[1] | words[2] | words[3];
    if ((any & kTopBits) != 0) return false;
  }
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    any |= word;
  }
  for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
  return (any & kTopBits) == 0;
}

}  // namespace quorvane
