// A source file read as a reading says (SourceReading.h): its line reader (the window's rules or
// the spreadsheet's), the header row taken off the top when the reading has one, and the texts
// turned into the tables' character set when it names an encoding. What the import pass, the
// counting pass, the check and the preview read, so that all four see the same lines.
//
// With a header, the first line is read at Open and kept as the titles (as they stood, a
// byte-order mark dropped); it is no line of the file's lines, so neither ReadLine nor CountLines
// gives it, and a file with nothing but a header has no lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "import/LineReader.h"
#include "import/SourceReading.h"
#include "import/TextEncoder.h"

namespace quorvane {

class SourceLines {
 public:
  // plain: the reader that the window's rules read through (see MakeLineReader).
  explicit SourceLines(const SourceReading& reading, SourceReader* plain = nullptr);

  // Opens the file and, with a header, reads its first line.
  void Open(const std::string& path);
  bool AtEnd() { return reader_->AtEnd(); }
  // The next line: line as it stood in the file, fields cut by the reading's rules.
  void ReadLine(std::string& line, FieldList& fields) { reader_->ReadLine(line, fields); }
  // Turns the fields of the line just read into the tables' character set (nothing without an
  // encoding). A text that the encoding refuses raises EConvertError (TextEncoder.h) with
  // *failedColumn set to its column.
  void Convert(FieldList& fields, int* failedColumn) {
    encoder_.Convert(fields, used_, names_, failedColumn);
  }
  // Moves to the end and gives the lines passed (LineReader::CountLines): after Open, every line
  // of the file after the header.
  int64_t CountLines(std::string& line, const std::atomic<bool>* stop = nullptr);
  void Close() { reader_->Close(); }
  bool IsOpen() const { return reader_->IsOpen(); }

  // Only these columns (from 1: entry c is column c + 1) are converted, all when used is empty;
  // names[c] is the field column c + 1 feeds, which a refusal names.
  void SetConvertedColumns(std::vector<bool> used, std::vector<std::string> names = {}) {
    used_ = std::move(used);
    names_ = std::move(names);
  }

  // The header's titles, unconverted, and the header line as it stood with its line end.
  const std::vector<std::string>& titles() const { return titles_; }
  const std::string& headerLine() const { return headerLine_; }

  const SourceReading& reading() const { return reading_; }
  LineReader& reader() { return *reader_; }
  const TextEncoder& encoder() const { return encoder_; }

 private:
  SourceReading reading_;
  std::unique_ptr<LineReader> reader_;
  TextEncoder encoder_;
  std::vector<bool> used_;
  std::vector<std::string> names_;
  std::vector<std::string> titles_;
  std::string headerLine_;
};

// The titles of a header line's fields: each as it stood, a byte-order mark before the first
// dropped.
std::vector<std::string> TitlesOf(const FieldList& fields);

}  // namespace quorvane
