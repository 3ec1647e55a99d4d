#include "assistant/CellText.h"

#include <string>

#include "import/TextEncoder.h"
#include "import/VisibleText.h"

namespace quorvane {

namespace {

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// An 8-bit text as UTF-8: Windows-1252's characters (its five unassigned bytes and, for
// Latin-1, 0x80 to 0x9F as the C1 controls they are there, which the escapes then show).
std::string EightBitAsUtf8(std::string_view text, TextEncoding encoding) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || (encoding == TextEncoding::kLatin1 && byte >= 0xA0)) {
      AppendUtf8(out, byte);
    } else if (encoding == TextEncoding::kLatin1) {
      AppendUtf8(out, byte);  // a C1 control, escaped when shown
    } else if (const auto code = Windows1252Character(byte)) {
      AppendUtf8(out, *code);
    } else {
      AppendUtf8(out, byte);  // unassigned: shown as the C1 control of the same number, escaped
    }
  }
  return out;
}

}  // namespace

QString CellText(std::string_view value, TextEncoding encoding, size_t characters) {
  std::string decoded;
  if (encoding == TextEncoding::kWindows1252 || encoding == TextEncoding::kLatin1) {
    decoded = EightBitAsUtf8(value, encoding);
    value = decoded;
  }
  std::string text;
  const size_t shown = AppendVisible(text, value, false, characters);
  if (shown < value.size()) text += "...";
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quorvane
