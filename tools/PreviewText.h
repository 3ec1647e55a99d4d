// What `quorvane-import --preview` shows of a source file: its first lines, each read and cut by
// the import's own rules (SourceReader.h, SplitLine.h) into numbered columns, every value quoted
// and escaped (VisibleText.h) and cut to kPreviewWidth characters; then, as the case may be, that
// the file has no lines or that more lines follow, and the survey's warnings about the lines
// shown (FileSurvey.h). Nothing is written to the file or to a table.
//
// One line's text, for "a,b" as line 1:
//   line 1: 2 columns
//       1  "a"
//       2  "b"
// The column numbers are right-aligned four places in from the width of the highest.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "import/SourceReading.h"
#include "import/SplitLine.h"

namespace quorvane {

// What the preview shows of a long value, in characters.
inline constexpr size_t kPreviewWidth = 30;

// The text of one line shown, numbered from 1: its heading and one line per column.
std::string PreviewLineText(long number, const FieldList& fields);

// Reads file by the import's rules, cut at the tab or else the comma, and hands write the text of
// each of its first `lines` lines as it is read, then what follows them. Raises what the source
// reader raises for the file (the text of the lines before it has been handed on).
// Requires: lines >= 1.
void WritePreview(const std::string& file, bool tab, long lines,
                  const std::function<void(const std::string&)>& write);

// The same by any reading (SourceReading.h): its line rules, delimiter and encoding (a text that
// the encoding refuses is shown as it stands, with a warning). A header row is shown as line 1,
// its titles numbered like any line's columns.
void WritePreview(const std::string& file, const SourceReading& reading, long lines,
                  const std::function<void(const std::string&)>& write);

}  // namespace quorvane
