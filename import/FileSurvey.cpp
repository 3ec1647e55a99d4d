/*
 * Gathers findings about a source file line by line. Add reports at once what a line shows by
 * itself, such as a byte-order mark or line feeds inside it, and feeds the tallies of columns,
 * delimiters and reading hints. Finish turns those tallies into warnings, so it belongs after the
 * last Add. The checks for marks, quotes and line feeds run only under the plain line rules.
 */
#include "import/FileSurvey.h"

#include <algorithm>
#include <utility>

#include "import/VisibleText.h"

namespace quorvane {
namespace {

// The byte-order marks a text editor or spreadsheet writes at the start of a file.
struct Mark {
  // The length comes from the literal's terminating zero, so a mark containing a zero byte would
  // be cut short here.
  std::string_view bytes;
  const char* shown;
  const char* what;
};
constexpr Mark kMarks[] = {
    {"\xef\xbb\xbf", "\\xef\\xbb\\xbf", "a UTF-8 byte-order mark"},
    {"\xff\xfe", "\\xff\\xfe",
     "a UTF-16 byte-order mark (the file is UTF-16: a zero byte stands "
     "beside every letter)"},
    {"\xfe\xff", "\\xfe\\xff",
     "a UTF-16 byte-order mark (the file is UTF-16: a zero byte stands "
     "beside every letter)"},
};

}  // namespace

FileSurvey::FileSurvey(char delimiter, std::function<std::string(int)> fieldOf)
    : FileSurvey(SourceReading::Plain(delimiter == kCommaDelimiter), std::move(fieldOf)) {
  reading_.delimiter = delimiter;
}

FileSurvey::FileSurvey(const SourceReading& reading, std::function<std::string(int)> fieldOf)
    : fieldOf_(std::move(fieldOf)),
      reading_(reading),
      lineFeeds_("more line holds line feeds", "more lines hold line feeds"),
      delimiter_(reading.delimiter) {}

void FileSurvey::Add(int64_t lineNumber, std::string_view line, const FieldList& fields,
                     bool onlyLine, const WarningSink& found) {
  const bool plain = reading_.rules == LineRules::kPlain;
  if (lineNumber == 1 && plain) {
    for (const Mark& mark : kMarks) {
      if (line.substr(0, mark.bytes.size()) != mark.bytes) continue;
      // Tells the UTF-8 mark by its place, so that entry must stay first in kMarks.
      if (mark.bytes == kMarks[0].bytes) hint_.NoteByteOrderMark();
      found({1, "line 1, column 1" + fieldOf_(1) + ": begins with " + mark.what + " (" +
                    mark.shown +
                    "), which is not read as one: it stays at the start of the value"});
      break;
    }
  }
  // Most lines hold none: the search for the first is the fast test.
  if (plain) {
    for (const std::string_view field : fields) {
      // Only a quote that opens a field counts, not one further in, as in 5" pipe.
      if (!field.empty() && field[0] == '"') {
        hint_.NoteQuotes();
        break;
      }
    }
  }
  // ASCII text is valid UTF-8 too and proves nothing, so the line must hold a byte beyond ASCII.
  // After the first such line both scans are skipped.
  if (!utf8Seen_ && !IsAscii(line) && IsUtf8(line)) {
    utf8Seen_ = true;
    hint_.NoteUtf8();
  }
  if (plain && line.find('\n') != std::string_view::npos) {
    hint_.NoteLineFeeds();
    const int64_t feeds = std::count(line.begin(), line.end(), '\n');
    const std::string count = Counted(feeds, "line feed", "line feeds");
    if (onlyLine) {
      // The result is not used: the only line is reported either way.
      lineFeeds_.Take();
      found({lineNumber, "line 1 holds " + count +
                             " and is the only line: the file's lines end in LF alone, which "
                             "the import reads as one line, one record; save it with CR LF "
                             "line ends"});
    } else if (lineFeeds_.Take()) {
      found({lineNumber, "line " + std::to_string(lineNumber) + " holds " + count +
                             ": lines that end in LF alone are read as one line"});
    }
  }
  if (line.empty()) return;  // an empty line is a finding of its own, not a column count
  columns_.Add(lineNumber, fields.size());
  // DelimiterGuess::Add requires a line that is not empty, which the return above ensures.
  delimiter_.Add(line);
}

void FileSurvey::Finish(const WarningSink& found) const {
  if (const auto rest = lineFeeds_.Rest()) found(*rest);
  for (const CheckWarning& warning : columns_.Differing()) found(warning);
  if (const auto hint = delimiter_.Hint()) found(*hint);
  // A copy, since Finish is const and the decimal-comma note depends on all the lines. That note
  // must go in before Hint is asked.
  ReadingHint hint = hint_;
  if (delimiter_.DecimalCommaSemicolons()) hint.NoteDecimalCommaSemicolons();
  if (const auto way = hint.Hint(reading_)) found(*way);
}

}  // namespace quorvane
