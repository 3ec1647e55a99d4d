#include "import/TextEncoder.h"

#include <array>

#include "import/VisibleText.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

// Windows-1252's bytes 0x80 to 0x9F; 0 where the set assigns nothing.
constexpr std::array<uint32_t, 32> kHighRow = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr size_t kShown = 30;

// The next UTF-8 character of text at *at (moved past it); nothing when the bytes there are no
// valid UTF-8 character (overlong forms and surrogates included).
std::optional<uint32_t> NextUtf8(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const size_t i = *at;
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t code;
  if (lead < 0x80) {
    *at = i + 1;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (i + length > text.size()) return std::nullopt;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  *at = i + length;
  return code;
}

std::string CodePointText(uint32_t code) { return Format("U+%04X", code); }

std::string Utf8Of(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

bool Ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::optional<unsigned char> Windows1252Byte(uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<unsigned char>(code);
  for (size_t i = 0; i < kHighRow.size(); ++i) {
    if (kHighRow[i] != 0 && kHighRow[i] == code) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

std::optional<uint32_t> Windows1252Character(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  const uint32_t code = kHighRow[byte - 0x80];
  if (code == 0) return std::nullopt;
  return code;
}

std::optional<std::string> TextEncoder::Text(std::string_view text, std::string* why) const {
  const auto refuse = [&](const std::string& what) -> std::optional<std::string> {
    *why = "the text " + QuotedVisibleText(text, kShown) + " holds " + what;
    return std::nullopt;
  };
  const auto noPlace = [&](uint32_t code) {
    return refuse("\"" + VisibleText(Utf8Of(code)) + "\" (" + CodePointText(code) +
                  "), which has no place in Windows-1252, the tables' character set");
  };
  std::string out;
  out.reserve(text.size());
  switch (encoding_) {
    case TextEncoding::kAsIs:
      return std::string(text);
    case TextEncoding::kUtf8:
      for (size_t at = 0; at < text.size();) {
        const size_t before = at;
        const std::optional<uint32_t> code = NextUtf8(text, &at);
        if (!code) {
          return refuse(Format("the byte 0x%02X, which is not valid UTF-8",
                               static_cast<unsigned char>(text[before])));
        }
        const std::optional<unsigned char> byte = Windows1252Byte(*code);
        if (!byte) return noPlace(*code);
        out += static_cast<char>(*byte);
      }
      return out;
    case TextEncoding::kWindows1252:
      for (const char c : text) {
        if (!Windows1252Character(static_cast<unsigned char>(c))) {
          return refuse(Format("the byte 0x%02X, which is not valid in Windows-1252",
                               static_cast<unsigned char>(c)));
        }
      }
      return std::string(text);
    case TextEncoding::kLatin1:
      for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Latin-1's 0x80 to 0x9F are the C1 control characters, which Windows-1252 has no
        // place for (it holds printable characters there).
        if (byte >= 0x80 && byte < 0xA0) return noPlace(byte);
        out += c;
      }
      return out;
  }
  return out;
}

void TextEncoder::Convert(FieldList& fields, const std::vector<bool>& used, int* failedColumn) {
  if (!Converts()) return;
  size_t total = 0;
  for (const std::string_view field : fields) total += field.size();
  converted_.clear();
  // Room for every field at once, so that no view into it moves while the line is converted
  // (no encoding makes a text longer).
  converted_.reserve(total);
  FieldList result = fields;
  std::string why;
  for (size_t c = 0; c < fields.size(); ++c) {
    if (!used.empty() && (c >= used.size() || !used[c])) continue;
    if (Ascii(fields[c])) continue;
    const std::optional<std::string> text = Text(fields[c], &why);
    if (!text) {
      *failedColumn = static_cast<int>(c + 1);
      throw EConvertError(why);
    }
    const size_t at = converted_.size();
    converted_ += *text;
    result[c] = std::string_view(converted_.data() + at, text->size());
  }
  fields.swap(result);
}

}  // namespace quorvane
