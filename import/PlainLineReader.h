// The window's reading behind the LineReader interface: lines by SourceReader's rules (CR or
// CR LF ends a line, a lone LF is text, the first Ctrl-Z ends the file), cut at every delimiter
// byte by SplitLine, nothing unquoted, nothing converted.
#pragma once

#include <memory>

#include "import/LineReader.h"
#include "import/SourceReader.h"

namespace quorvane {

class PlainLineReader : public LineReader {
 public:
  // Reads through reader, which outlives this object.
  PlainLineReader(SourceReader& reader, char delimiter) : reader_(reader), delimiter_(delimiter) {}
  // Reads through a reader of its own.
  explicit PlainLineReader(char delimiter);

  void Open(const std::string& path) override {
    reader_.Open(path);
    lines_ = 0;
  }
  bool AtEnd() override { return reader_.AtEnd(); }
  void ReadLine(std::string& line, FieldList& fields) override;
  int64_t CountLines(std::string& line, const std::atomic<bool>* stop = nullptr) override {
    return reader_.CountLines(line, stop);
  }
  void Close() override { reader_.Close(); }
  bool IsOpen() const override { return reader_.IsOpen(); }
  int64_t FirstSourceLine() const override { return lines_; }
  std::string_view LineEnd() const override { return reader_.LastLineEnd(); }
  int64_t Offset() const override { return reader_.Offset(); }
  void Seek(int64_t offset, int64_t nextSourceLine) override {
    reader_.Seek(offset);
    lines_ = nextSourceLine - 1;
  }

 private:
  std::unique_ptr<SourceReader> own_;
  SourceReader& reader_;
  char delimiter_;
  int64_t lines_ = 0;
};

}  // namespace quorvane
