// What the lines of a source file show about the file as a whole, gathered in the one reading
// that the check (and the preview, over the lines it shows) makes: line feeds inside lines (a
// file whose lines end in LF alone is one line to the import), a byte-order mark at the start,
// lines whose column count differs from the most common one, and another delimiter that would
// split the lines where the chosen one splits none. Memory does not grow with the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "import/preflight/CheckWarning.h"
#include "import/preflight/ColumnCounts.h"
#include "import/preflight/LineFamily.h"
#include "import/preflight/ReadingHint.h"
#include "import/reading/DelimiterGuess.h"
#include "import/reading/SourceReading.h"
#include "import/reading/SplitLine.h"

namespace quorvane {

class FileSurvey {
 public:
  // fieldOf(column) gives " (FIELD)" for a column that a box feeds, else "". The window's
  // reading of the delimiter.
  FileSurvey(char delimiter, std::function<std::string(int)> fieldOf);
  // By any reading: under the spreadsheet's rules (kCsv) line feeds and a leading byte-order mark
  // are read as they should be, so neither is a finding. The reading's hint (ReadingHint.h)
  // comes last from Finish.
  FileSurvey(const SourceReading& reading, std::function<std::string(int)> fieldOf);

  // Takes the next line (numbers from 1, in order) with its fields; found gets what is about this
  // line: its line feeds (named for the first few dozen such lines), a byte-order mark at the
  // start of the file. onlyLine: it is line 1 and no line follows it.
  void Add(int64_t lineNumber, std::string_view line, const FieldList& fields, bool onlyLine,
           const WarningSink& found);

  // What is about the whole file: the lines with line feeds not named, the column counts that
  // differ, a better delimiter.
  void Finish(const WarningSink& found) const;

  const ColumnCounts& columnCounts() const { return columns_; }
  // What the signs of a spreadsheet's export are gathered in; a caller that sees more (a header
  // row) notes it here.
  ReadingHint& hint() { return hint_; }

 private:
  std::function<std::string(int)> fieldOf_;
  SourceReading reading_;
  ReadingHint hint_;
  bool utf8Seen_ = false;
  LineFamily lineFeeds_;
  ColumnCounts columns_;
  DelimiterGuess delimiter_;
};

}  // namespace quorvane
