/*
 * Shows the first lines of a source file without importing it. WritePreview reads a line, splits
 * it, passes it to the survey and writes its text before reading the next. The survey's warnings
 * are collected meanwhile and written in one last piece with the closing notes.
 */
#include "tools/PreviewText.h"

#include <cassert>
#include <vector>

#include "import/CheckWarning.h"
#include "import/Delimiter.h"
#include "import/FileSurvey.h"
#include "import/SourceReader.h"
#include "import/VisibleText.h"
#include "tools/CheckReport.h"

namespace quorvane {

std::string PreviewLineText(long number, const FieldList& fields) {
  std::string text = "line " + std::to_string(number) + ": " + std::to_string(fields.size()) +
                     (fields.size() == 1 ? " column\n" : " columns\n");
  // The highest column number has the most digits, so the subtraction below cannot go under zero.
  // With 12 columns, column 3 gets 4 + 2 - 1 = 5 spaces and column 12 gets 4.
  const size_t width = std::to_string(fields.size()).size();
  for (size_t c = 0; c < fields.size(); ++c) {
    const std::string column = std::to_string(c + 1);
    text += std::string(4 + width - column.size(), ' ') + column + "  " +
            QuotedVisibleText(fields[c], kPreviewWidth) + "\n";
  }
  return text;
}

void WritePreview(const std::string& file, bool tab, long lines,
                  const std::function<void(const std::string&)>& write) {
  assert(lines >= 1);
  SourceReader reader;
  std::string line;
  FieldList fields;
  long shown = 0;
  bool more = false;
  // The hints about the lines shown, written after them.
  std::vector<CheckWarning> hints;
  const WarningSink hint = [&](const CheckWarning& warning) { hints.push_back(warning); };
  const char delimiter = DelimiterOf(!tab);
  FileSurvey survey(delimiter, [](int) { return std::string(); });
  reader.Open(file);
  while (!reader.AtEnd()) {
    // Tested only when another line is there, so a file of exactly that many lines gets no note
    // about more.
    if (shown == lines) {
      more = true;
      break;
    }
    reader.ReadLine(line);
    ++shown;
    SplitLine(line, delimiter, fields);
    survey.Add(shown, line, fields, shown == 1 && reader.AtEnd(), hint);
    write(PreviewLineText(shown, fields));
  }
  reader.Close();
  // Finish may still add hints, so it comes before they are put into the closing text.
  survey.Finish(hint);
  std::string end;
  if (shown == 0) end += VisibleText(file) + " has no lines\n";
  if (more) end += "(more lines follow; --lines N shows N)\n";
  for (const CheckWarning& warning : hints) end += WarningLine(warning);
  if (!end.empty()) write(end);
}

}  // namespace quorvane
