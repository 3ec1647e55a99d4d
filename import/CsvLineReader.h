// The spreadsheet reading of a source file: delimited text as spreadsheet programs and databases
// export it (RFC 4180, read leniently as those programs read it).
//  - A field that begins with a double quote is quoted: it may hold the delimiter, line breaks and
//    "" for one double quote, and ends at the next lone double quote. Text after the closing quote
//    up to the delimiter is kept ("ab"c is abc); a double quote inside an unquoted field is text.
//  - A line ends at CR LF, LF or CR outside quotes, any of them in one file; a line end directly
//    before the end of the file starts no line, so an empty last line is no record.
//  - A UTF-8 byte-order mark at the start of the file is not data.
//  - A quoted field whose closing quote never comes raises EConvertError naming the line and
//    column where it began: "line 7, column 3: the quoted field that begins here has no closing
//    quote, so the rest of the file would be one field"; the counting pass raises it too, so an
//    import stops there before it writes anything.
// Ctrl-Z and every other byte is data. Fields are given unquoted; the line's text is what the file
// held. Memory grows with the longest line, not with the file; the counting pass holds no line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "import/LineReader.h"

namespace quorvane {

class CsvLineReader : public LineReader {
 public:
  explicit CsvLineReader(char delimiter);
  ~CsvLineReader() override;
  CsvLineReader(const CsvLineReader&) = delete;
  CsvLineReader& operator=(const CsvLineReader&) = delete;

  void Open(const std::string& path) override;
  bool AtEnd() override;
  void ReadLine(std::string& line, FieldList& fields) override;
  int64_t CountLines(std::string& line, const std::atomic<bool>* stop = nullptr) override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  int64_t FirstSourceLine() const override { return firstLine_; }
  std::string_view LineEnd() const override {
    return std::string_view(lineEnd_.data(), lineEndSize_);
  }
  int64_t Offset() const override { return bufferStart_ + static_cast<int64_t>(position_); }
  void Seek(int64_t offset, int64_t nextSourceLine) override;

 private:
  bool Fill();  // reads the next block; false at the end of the file
  // Gathers the line's bytes into line up to its end outside quotes, and moves past that end.
  void FindLineEnd(std::string& line);
  // The same through the reading's states, from within an unquoted field.
  void FindLineEndByStates(std::string& line);
  // Cuts the whole line into fields, unquoted (views into line, or into values_ where a field
  // had to be unquoted by copying).
  void CutFields(const std::string& line, FieldList& fields);
  [[noreturn]] void RaiseUnclosedQuoteAt(const std::string& line, size_t at, size_t column) const;
  // Moves past the line end at position_ (a CR or an LF), noting it.
  void TakeLineEnd();
  [[noreturn]] void RaiseUnclosedQuote(int64_t line, size_t column) const;
  // The count 64 bytes at a time; *exact false when it met what only CountExact judges.
  int64_t CountFast(const std::atomic<bool>* stop, bool* exact);
  // The count through the reading's states, byte run by byte run.
  int64_t CountExact(const std::atomic<bool>* stop);
  // The masks of the n <= 64 bytes at p: bit k set where byte k is that byte.
  struct ChunkMasks {
    uint64_t quotes = 0;
    uint64_t crs = 0;
    uint64_t lfs = 0;
    uint64_t delimiters = 0;
  };
  static ChunkMasks Masks(const unsigned char* p, size_t n, unsigned char delimiter);

  char delimiter_;
  std::array<bool, 256> unquotedStop_{};  // delimiter, CR, LF: where an unquoted run ends
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t end_ = 0;
  int64_t bufferStart_ = 0;  // the file's byte that buffer_[0] holds
  bool eof_ = false;
  int64_t nextLine_ = 1;   // the physical line the next line begins on
  int64_t firstLine_ = 0;  // where the line read last began
  std::array<char, 2> lineEnd_{};
  size_t lineEndSize_ = 0;
  std::string values_;  // the fields of the line read last that had to be unquoted by copying
  FieldList scratch_;   // the count's fields
};

}  // namespace quorvane
