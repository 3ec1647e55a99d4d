/*
 * Translates between names in text and the delimiter byte or encoding they stand for. An unknown
 * name gives an empty optional, which leaves the refusal to the caller. The two delimiter
 * functions are not inverses: "comma" is a word for messages and is not accepted as a name.
 */
#include "import/SourceReading.h"

#include <string>

namespace quorvane {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only A to Z change, whatever the locale; bytes from 0x80 up pass through.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::optional<char> DelimiterNamed(std::string_view name) {
  // Unlike encoding names, delimiter names are matched with their case: "Tab" gives nothing.
  if (name == "," || name == ";" || name == "|") return name[0];
  if (name == "tab" || name == "\t") return kTabDelimiter;
  return std::nullopt;
}

std::optional<TextEncoding> EncodingNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "utf-8" || lower == "utf8") return TextEncoding::kUtf8;
  if (lower == "windows-1252" || lower == "cp1252") return TextEncoding::kWindows1252;
  if (lower == "latin-1" || lower == "latin1" || lower == "iso-8859-1") {
    return TextEncoding::kLatin1;
  }
  return std::nullopt;
}

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kAsIs:
      return "";
    case TextEncoding::kUtf8:
      return "utf-8";
    case TextEncoding::kWindows1252:
      return "windows-1252";
    case TextEncoding::kLatin1:
      return "latin-1";
  }
  return "";
}

std::string_view DelimiterName(char delimiter) {
  switch (delimiter) {
    case ',':
      return "comma";
    case '\t':
      return "tab";
    case ';':
      return "semicolon";
    case '|':
      return "vertical bar";
  }
  return "delimiter";
}

}  // namespace quorvane
