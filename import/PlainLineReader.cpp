/*
 * Reads a line, counts it and splits it under the plain rules, and picks the reader class for a
 * reading.
 */
#include "import/PlainLineReader.h"

#include "import/CsvLineReader.h"

namespace quorvane {

// own_ is declared before reader_, so the SourceReader exists when the reference is bound to it.
PlainLineReader::PlainLineReader(char delimiter)
    : own_(std::make_unique<SourceReader>()), reader_(*own_), delimiter_(delimiter) {}

void PlainLineReader::ReadLine(std::string& line, FieldList& fields) {
  reader_.ReadLine(line);
  ++lines_;
  SplitLine(line, delimiter_, fields);
}

std::unique_ptr<LineReader> MakeLineReader(const SourceReading& reading, SourceReader* plain) {
  if (reading.rules == LineRules::kCsv) return std::make_unique<CsvLineReader>(reading.delimiter);
  if (plain != nullptr) return std::make_unique<PlainLineReader>(*plain, reading.delimiter);
  return std::make_unique<PlainLineReader>(reading.delimiter);
}

}  // namespace quorvane
