// The pre-flight's word on how to read a file right: the signs of a spreadsheet's export that a
// reading does not read as they are meant (quotes around delimiters, lines that end in LF, a
// byte-order mark, a header row, semicolons with decimal commas, UTF-8 text), gathered as the
// check or the preview reads the lines, and at the end the options that take them in, e.g.
//   this looks like a spreadsheet's CSV export (quoted fields, a byte-order mark, a header row,
//   UTF-8 text): read it with --csv --header --encoding utf-8
// Only the options the reading does not already have are named; nothing when it has them all.
#pragma once

#include <optional>

#include "import/CheckWarning.h"
#include "import/SourceReading.h"

namespace quorvane {

class ReadingHint {
 public:
  void NoteQuotes() { quotes_ = true; }
  void NoteLineFeeds() { lineFeeds_ = true; }
  void NoteByteOrderMark() { byteOrderMark_ = true; }
  void NoteHeaderRow() { headerRow_ = true; }
  void NoteUtf8() { utf8_ = true; }
  void NoteDecimalCommaSemicolons() { semicolons_ = true; }

  std::optional<CheckWarning> Hint(const SourceReading& reading) const;

 private:
  bool quotes_ = false;
  bool lineFeeds_ = false;
  bool byteOrderMark_ = false;
  bool headerRow_ = false;
  bool utf8_ = false;
  bool semicolons_ = false;
};

}  // namespace quorvane
