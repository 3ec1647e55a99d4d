/*
 * Shows the first lines of a source file as numbered columns through the caller's write function.
 * The short WritePreview turns its tab flag into a reading and calls the longer one, which reads,
 * converts, surveys and writes line by line. Warnings about the lines gather in hints and go out
 * together at the end, after the notes on an empty or longer file.
 */
#include "tools/PreviewText.h"

#include <cassert>
#include <vector>

#include "import/preflight/CheckWarning.h"
#include "import/preflight/HeaderRow.h"
#include "import/reading/Delimiter.h"
#include "import/reading/FileSurvey.h"
#include "import/reading/SourceLines.h"
#include "import/reading/VisibleText.h"
#include "import/run/ImportProfile.h"
#include "platform/Exceptions.h"
#include "tools/CheckReport.h"

namespace quorvane {

std::string PreviewLineText(long number, const FieldList& fields) {
  std::string text = "line " + std::to_string(number) + ": " + std::to_string(fields.size()) +
                     (fields.size() == 1 ? " column\n" : " columns\n");
  const size_t width = std::to_string(fields.size()).size();
  for (size_t c = 0; c < fields.size(); ++c) {
    const std::string column = std::to_string(c + 1);
    // Right-aligns the number: with 12 columns width is 2, so '3' gets 4 + 2 - 1 = 5 blanks and
    // '12' gets 4.
    text += std::string(4 + width - column.size(), ' ') + column + "  " +
            QuotedVisibleText(fields[c], kPreviewWidth) + "\n";
  }
  return text;
}

void WritePreview(const std::string& file, bool tab, long lines,
                  const std::function<void(const std::string&)>& write) {
  WritePreview(file, SourceReading::Plain(!tab), lines, write);
}

void WritePreview(const std::string& file, const SourceReading& reading, long lines,
                  const std::function<void(const std::string&)>& write) {
  assert(lines >= 1);
  SourceReading shown = reading;
  shown.header = false;  // the titles are shown as line 1
  SourceLines reader(shown);
  std::string line;
  FieldList fields;
  long count = 0;
  bool more = false;
  // The hints about the lines shown, written after them.
  std::vector<CheckWarning> hints;
  const WarningSink hint = [&](const CheckWarning& warning) { hints.push_back(warning); };
  FileSurvey survey(reading, [](int) { return std::string(); });
  // A header row is known by the titles of both pages' boxes (no page is chosen here).
  std::vector<std::string_view> titles;
  for (const ImportProfile* profile : {&CustomerProfile, &ProductProfile}) {
    for (const MappingEntry& entry : profile->mapping) titles.push_back(entry.caption);
  }
  const HeaderRow header(titles);
  reader.Open(file);
  while (!reader.AtEnd()) {
    // Reached only while something is left to read, so a file of exactly `lines` lines does not
    // claim that more follow.
    if (count == lines) {
      more = true;
      break;
    }
    reader.ReadLine(line, fields);
    ++count;
    const int64_t number = reader.reader().FirstSourceLine();
    int column = 0;
    try {
      reader.Convert(fields, &column);
    } catch (const Exception& refusal) {
      // A refused line is still shown; the refusal becomes a hint and the loop goes on.
      hints.push_back({number, "line " + std::to_string(number) + ", column " +
                                   std::to_string(column) + ": " + VisibleText(refusal.Message())});
    }
    if (count == 1 && !header.Matches(fields).empty()) survey.hint().NoteHeaderRow();
    survey.Add(number, line, fields, number == 1 && reader.AtEnd(), hint);
    write(PreviewLineText(number, fields));
  }
  reader.Close();
  // Finish may add hints of its own through the sink, so it has to run before end is built from
  // them.
  survey.Finish(hint);
  std::string end;
  if (count == 0) end += VisibleText(file) + " has no lines\n";
  if (more) end += "(more lines follow; --lines N shows N)\n";
  for (const CheckWarning& warning : hints) end += WarningLine(warning);
  if (!end.empty()) write(end);
}

}  // namespace quorvane
