// Turns the texts of a source line into the tables' 8-bit character set, Windows-1252 (the set
// the tables' ANSI texts are in), before the field rules see them: from UTF-8, from Latin-1
// (ISO 8859-1), or from Windows-1252 itself (checked only). A character that Windows-1252 has no
// place for, or bytes that are not valid in the named encoding, refuse the line: EConvertError
// naming the field's text and the character, e.g.
//   the text "Gőz" for field 'NAME' holds "ő" (U+0151), which has no place in Windows-1252,
//   the tables' character set
//   the text "Caf\xE9" for field 'CITY' holds the byte 0xE9, which is not valid UTF-8
// The message holds the text as it is (its bytes unescaped), as the field rules' messages do.
// Without an encoding (kAsIs) nothing is touched. A field that holds only ASCII stays where it
// is; converted ones live in the encoder's memory until the next line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/SourceReading.h"
#include "import/SplitLine.h"

namespace quorvane {

class TextEncoder {
 public:
  explicit TextEncoder(TextEncoding encoding) : encoding_(encoding) {}

  bool Converts() const { return encoding_ != TextEncoding::kAsIs; }

  // Converts the fields of one line in place (the views then point into this encoder's memory
  // where a field changed). Only the columns whose entry in used is true are converted, all of
  // them when used is empty; names[c], where given and not empty, is the field that column c + 1
  // feeds, for the message. A refusal raises EConvertError with *failedColumn set to the column
  // (from 1) that refused; the fields are then as they were.
  void Convert(FieldList& fields, const std::vector<bool>& used,
               const std::vector<std::string>& names, int* failedColumn);

  // One text converted to Windows-1252, or the refusal's message in *why (naming fieldName when
  // it is not empty).
  std::optional<std::string> Text(std::string_view text, std::string* why,
                                  std::string_view fieldName = {}) const;

 private:
  TextEncoding encoding_;
  std::string converted_;
};

// The Windows-1252 byte of a Unicode character, or nothing when the set has no place for it.
std::optional<unsigned char> Windows1252Byte(uint32_t codePoint);
// The text as UTF-8 that its bytes are as Windows-1252 (what an 8-bit reader shows): each byte
// its character, and a byte the set leaves unassigned kept as it is.
std::string Windows1252AsUtf8(std::string_view text);
// The Unicode character of a Windows-1252 byte, or nothing for the five bytes the set leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<uint32_t> Windows1252Character(unsigned char byte);

}  // namespace quorvane
