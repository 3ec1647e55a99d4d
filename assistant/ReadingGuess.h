// How the assistant first reads a file, judged from its first bytes, as a spreadsheet's text
// import dialog judges it: the line rules (the spreadsheet's when the lines end in LF alone or
// values begin with a double quote, else the window's), the delimiter (of comma, tab, semicolon
// and vertical bar, the one that splits the lines most evenly; comma when none does), whether
// line 1 is a header row (HeaderRow.h, by the page's captions and the table's field names) and
// the encoding (bytes as they are for ASCII, UTF-8 when the bytes are valid UTF-8, else
// Windows-1252). The user may change each; the guess only sets the choices.
#pragma once

#include <string>
#include <vector>

#include "import/reading/SourceReading.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

// What the guess reads of a file.
inline constexpr size_t kGuessBytes = 64 * 1024;

// The first kGuessBytes bytes of the file (fewer when it is shorter); raises the source file's
// I/O errors (SourceFile.h).
std::string FirstBytes(const std::string& path);

// bytes: the start of the file. fieldNames: the table's field names (empty when the table is not
// there).
SourceReading GuessReading(const std::string& bytes, const ImportProfile& profile,
                           const std::vector<std::string>& fieldNames);

// Whether the first line of bytes, cut at delimiter, reads as a header row of the page.
bool StartsWithHeaderRow(const std::vector<std::string>& lines, char delimiter,
                         const ImportProfile& profile, const std::vector<std::string>& fieldNames);

}  // namespace quorvane
