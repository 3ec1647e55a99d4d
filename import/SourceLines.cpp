#include "import/SourceLines.h"

namespace quorvane {

std::vector<std::string> TitlesOf(const FieldList& fields) {
  std::vector<std::string> titles(fields.begin(), fields.end());
  if (!titles.empty() && titles[0].rfind("\xEF\xBB\xBF", 0) == 0) titles[0].erase(0, 3);
  return titles;
}

SourceLines::SourceLines(const SourceReading& reading, SourceReader* plain)
    : reading_(reading), reader_(MakeLineReader(reading, plain)), encoder_(reading.encoding) {}

void SourceLines::Open(const std::string& path) {
  reader_->Open(path);
  titles_.clear();
  headerLine_.clear();
  if (!reading_.header || reader_->AtEnd()) return;
  FieldList fields;
  std::string line;
  reader_->ReadLine(line, fields);
  titles_ = TitlesOf(fields);
  headerLine_ = line + std::string(reader_->LineEnd());
  if (headerLine_.rfind("\xEF\xBB\xBF", 0) == 0) headerLine_.erase(0, 3);
}

int64_t SourceLines::CountLines(std::string& line, const std::atomic<bool>* stop) {
  return reader_->CountLines(line, stop);  // the header, if any, was read at Open
}

}  // namespace quorvane
