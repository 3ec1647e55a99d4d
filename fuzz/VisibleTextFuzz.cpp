// Fuzz target: any bytes as a text that our tools write to a terminal (a value, a message).
// Properties: the escaped text holds no byte that would steer a terminal or show nothing (no
// control byte, no DEL, no byte of an invalid UTF-8 sequence, no C1 control or invisible format
// character), and undoing the escapes gives back the text exactly, quoted or not; a shortened
// text shows a prefix of the text, nothing without room.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "import/reading/VisibleText.h"

namespace {

using quorvane::fuzz::Require;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text an escaped text stands for; false when it holds an escape the writer never makes.
bool Unescape(std::string_view shown, bool quoted, std::string* text) {
  text->clear();
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      if (quoted && shown[i] == '"') return false;  // a quote inside is always escaped
      *text += shown[i];
      continue;
    }
    if (++i == shown.size()) return false;
    switch (shown[i]) {
      case '\\':
        *text += '\\';
        break;
      case 't':
        *text += '\t';
        break;
      case 'n':
        *text += '\n';
        break;
      case 'r':
        *text += '\r';
        break;
      case '"':
        if (!quoted) return false;
        *text += '"';
        break;
      case 'x': {
        const int high = i + 1 < shown.size() ? HexValue(shown[i + 1]) : -1;
        const int low = i + 2 < shown.size() ? HexValue(shown[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        *text += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// The escaped text as a terminal gets it: only printable ASCII and valid UTF-8 characters that
// show themselves.
void RequireHarmless(std::string_view shown) {
  for (size_t i = 0; i < shown.size();) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c < 0x80) {
      Require(c >= 0x20 && c != 0x7f, "a control byte reaches the terminal");
      ++i;
      continue;
    }
    const size_t length = quorvane::Utf8Length(shown.substr(i));
    Require(length > 0, "an invalid UTF-8 byte reaches the terminal");
    uint32_t code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (shown[i + k] & 0x3F);
    const bool invisible = (code >= 0x80 && code <= 0x9F) || code == 0xFEFF ||
                           (code >= 0x200B && code <= 0x200F) ||
                           (code >= 0x2028 && code <= 0x202E) ||
                           (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x2069);
    Require(!invisible, "an invisible or steering character reaches the terminal");
    i += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string back;

  const std::string plain = quorvane::VisibleText(text);
  RequireHarmless(plain);
  Require(Unescape(plain, false, &back) && back == text, "the plain escapes do not read back");

  const size_t width = size == 0 ? 0 : data[0] % 40;
  std::string quoted;
  const size_t used = quorvane::AppendVisible(quoted, text, true, width);
  RequireHarmless(quoted);
  Require(used <= text.size(), "more shown than there is");
  Require(Unescape(quoted, true, &back) && back == text.substr(0, used),
          "the quoted escapes do not read back");
  Require(width > 0 || used == 0, "a text shown without room");
  return 0;
}
