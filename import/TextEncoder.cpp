/*
 * Brings the fields of a source line into Windows-1252 by way of Unicode code points and one table
 * for the bytes 0x80 to 0x9F. Convert picks the columns, hands each non-ASCII field to Text and
 * gathers the results in converted_, into which the changed views then point. Those views hold
 * only until the next Convert that gets past the kAsIs check, since it clears that buffer. Text
 * reports a refusal as a message, which Convert turns into an exception.
 */
#include "import/TextEncoder.h"

#include <array>

#include "import/VisibleText.h"
#include "platform/Exceptions.h"
#include "platform/Utf8.h"

namespace quorvane {

namespace {

// Windows-1252's bytes 0x80 to 0x9F; 0 where the set assigns nothing.
constexpr std::array<uint32_t, 32> kHighRow = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string CodePointText(uint32_t code) { return Format("U+%04X", code); }

std::string Utf8Of(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Two-byte example: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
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

}  // namespace

std::optional<unsigned char> Windows1252Byte(uint32_t code) {
  // Outside 0x80 to 0x9F a byte and its code point are the same number. Within that range the
  // table decides, so U+0152 at index 12 gives 0x8C, while the control character U+0081 is not in
  // the table and gives nothing.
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

std::string Windows1252AsUtf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const std::optional<uint32_t> code = Windows1252Character(static_cast<unsigned char>(c));
    // An unassigned byte such as 0x81 goes out raw, so the result is not valid UTF-8 at that
    // place.
    out += code ? Utf8Of(*code) : std::string(1, c);
  }
  return out;
}

std::optional<std::string> TextEncoder::Text(std::string_view text, std::string* why,
                                             std::string_view fieldName) const {
  // Writes through why without a check, so a caller must pass a real string wherever a refusal can
  // happen. The empty optional it returns lets each case refuse in a single return statement.
  const auto refuse = [&](const std::string& what) -> std::optional<std::string> {
    *why = "the text \"" + std::string(text) + "\"" +
           (fieldName.empty() ? "" : " for field '" + std::string(fieldName) + "'") + " holds " +
           what;
    return std::nullopt;
  };
  const auto noPlace = [&](uint32_t code) {
    return refuse("\"" + Utf8Of(code) + "\" (" + CodePointText(code) +
                  "), which has no place in Windows-1252, the tables' character set");
  };
  std::string out;
  out.reserve(text.size());
  switch (encoding_) {
    case TextEncoding::kAsIs:
      return std::string(text);
    case TextEncoding::kUtf8:
      for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        const size_t length = DecodeUtf8(text.substr(at), &code);
        // A length of 0 must leave the loop here, as at would otherwise never advance.
        if (length == 0) {
          return refuse(Format("the byte 0x%02X, which is not valid UTF-8",
                               static_cast<unsigned char>(text[at])));
        }
        at += length;
        const std::optional<unsigned char> byte = Windows1252Byte(code);
        if (!byte) return noPlace(code);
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
      // Each byte has passed the check and the target set is the same, so the text is returned
      // unchanged.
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

void TextEncoder::Convert(FieldList& fields, const std::vector<bool>& used,
                          const std::vector<std::string>& names, int* failedColumn) {
  if (!Converts()) return;
  size_t total = 0;
  for (const std::string_view field : fields) total += field.size();
  // Ends the views handed out for the previous line; the incoming fields must therefore not point
  // into converted_.
  converted_.clear();
  // Room for every field at once, so that no view into it moves while the line is converted
  // (no encoding makes a text longer).
  converted_.reserve(total);
  // Work goes into a copy, so a refusal at a later column leaves the caller's fields untouched.
  FieldList result = fields;
  std::string why;
  for (size_t c = 0; c < fields.size(); ++c) {
    // A used list shorter than the line leaves the columns beyond its end unconverted; only an
    // empty list means all of them.
    if (!used.empty() && (c >= used.size() || !used[c])) continue;
    // ASCII bytes mean the same in every encoding handled here, so the view can stay on the source
    // line.
    if (IsAscii(fields[c])) continue;
    const std::optional<std::string> text =
        Text(fields[c], &why, c < names.size() ? std::string_view(names[c]) : std::string_view());
    if (!text) {
      *failedColumn = static_cast<int>(c + 1);
      throw EConvertError(why);
    }
    // The offset is taken before appending. If "Café" comes first, its five UTF-8 bytes become
    // four at offset 0, and the next converted field starts at 4.
    const size_t at = converted_.size();
    converted_ += *text;
    result[c] = std::string_view(converted_.data() + at, text->size());
  }
  fields.swap(result);
}

}  // namespace quorvane
