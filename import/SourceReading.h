// How a source file is to be read: by the import's own line rules (the window's: CR or CR LF ends
// a line, no quoting) or as a spreadsheet writes delimited text (CsvLineReader.h); the delimiter
// byte; whether the first line holds column titles rather than a record; and the encoding of its
// texts, which are turned into the tables' 8-bit character set before the field rules see them
// (TextEncoding.h). The default is the window's reading of a comma-delimited file, bytes as they
// are.
#pragma once

#include <optional>
#include <string_view>

#include "import/Delimiter.h"

namespace quorvane {

enum class LineRules {
  kPlain,  // the window's: lines end at CR or CR LF, a lone LF is text, no quoting
  kCsv,    // the spreadsheet reading: RFC 4180 quoting, lines end at CR LF, LF or CR
};

enum class TextEncoding {
  kAsIs,         // bytes stay as they are
  kUtf8,         // UTF-8, turned into Windows-1252
  kWindows1252,  // Windows-1252, the tables' own set: checked, not changed
  kLatin1,       // ISO 8859-1, turned into Windows-1252
};

struct SourceReading {
  LineRules rules = LineRules::kPlain;
  char delimiter = kCommaDelimiter;
  bool header = false;  // line 1 holds titles and is no record
  TextEncoding encoding = TextEncoding::kAsIs;

  // The window's reading: comma or tab, nothing else.
  static SourceReading Plain(bool commaChosen) {
    SourceReading reading;
    reading.delimiter = DelimiterOf(commaChosen);
    return reading;
  }
  bool IsPlain() const {
    return rules == LineRules::kPlain && !header && encoding == TextEncoding::kAsIs;
  }
};

// The delimiter a name gives: "," ";" "|" or "tab" (also "\t" itself); nothing for any other.
std::optional<char> DelimiterNamed(std::string_view name);
// The encoding a name gives, "utf-8", "windows-1252" or "latin-1" (case ignored; also "utf8",
// "cp1252", "iso-8859-1"); nothing for any other.
std::optional<TextEncoding> EncodingNamed(std::string_view name);
// "utf-8", "windows-1252", "latin-1", or "" for kAsIs.
std::string_view EncodingName(TextEncoding encoding);
// The name of a delimiter byte as a message gives it: "comma", "tab", "semicolon", "vertical bar".
std::string_view DelimiterName(char delimiter);

}  // namespace quorvane
