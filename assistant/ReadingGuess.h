// How the assistant first reads a file, judged from its first lines: the delimiter (tab when the
// lines hold tabs more evenly than commas, else comma, the import's two) and whether its first
// line is a header row (HeaderRow.h, by the page's captions and the table's field names). The
// user may change either; the guess only sets the choices.
#pragma once

#include <string>
#include <vector>

#include "import/ImportProfile.h"

namespace quorvane {

struct ReadingGuess {
  char delimiter = ',';
  bool headerRow = false;
};

// lines: the first lines of the file, as the import reads them. fieldNames: the table's field
// names (empty when the table is not there).
ReadingGuess GuessReading(const std::vector<std::string>& lines, const ImportProfile& profile,
                          const std::vector<std::string>& fieldNames);

// Whether line, cut at delimiter, reads as a header row of the page.
bool IsHeaderRow(const std::string& line, char delimiter, const ImportProfile& profile,
                 const std::vector<std::string>& fieldNames);

}  // namespace quorvane
