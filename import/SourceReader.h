// The program's one reader of the source file. Delivers the file line by line by the import's
// line rules: CR or CR LF ends a line, a lone LF is text, the first Ctrl-Z ends the file, text
// after the last line end is a line, a line end directly before the end starts no line. Bytes
// reach the lines unchanged. Reads in blocks through its buffer, so memory grows with the
// longest line, not with the file; a file whose lines end in LF alone is one line, held whole.
//
// The file is opened read-only and never written (SourceFile.h); while open the reader holds a
// shared advisory lock on it. Every failure raises EInOutError with the message of its system error
// code
// ("File not found", "Invalid filename", "Too many open files", "File access denied",
// "I/O error %d").
//
// Only a plain file is a source: an import reads it twice from its start, which a pipe, FIFO,
// device or socket cannot give. Open refuses such a source before opening it (so a writer
// waiting at a FIFO stays waiting and no byte of it is taken) with ESPIPE and a message that
// says why: "I/O error 29: the source is a pipe, not a file, ...".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/ContentHash.h"

namespace quorvane {

class SourceReader {
 public:
  SourceReader() = default;
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Requires: !IsOpen(). Opens the existing file for reading at its first byte.
  void Open(const std::string& path);
  // Requires: IsOpen(). True when no further line can be read; consumes nothing.
  bool AtEnd();
  // Requires: IsOpen() && !AtEnd(). Reads the next line into line (replacing its contents) and
  // moves past its line end. A line larger than the memory left raises EOutOfMemory ("Out of
  // memory: ...") with line emptied and its memory released.
  void ReadLine(std::string& line);
  // Requires: IsOpen(). Moves to the end and gives the number of lines passed: as many as
  // ReadLine would take one by one until AtEnd(). Lines that end within the block they start in
  // are only counted; a line that goes on past its block is gathered in line as ReadLine gathers
  // it, so that a line larger than the memory left raises EOutOfMemory here just as ReadLine
  // would (line emptied and its memory released). Afterwards line is empty. When stop is given
  // and turns true, the count ends at the next block with what it has counted so far.
  int64_t CountLines(std::string& line, const std::atomic<bool>* stop = nullptr);
  // Requires: IsOpen(). The file's byte at which the next line starts (or the end stands): what
  // ReadLine has taken so far.
  int64_t Offset() const { return bufferStart_ + static_cast<int64_t>(position_); }

  // Requires: IsOpen() and offset a value that Offset() gave for this file. Moves to that byte,
  // so that the next ReadLine reads the line that started there: a reader of a window of lines
  // goes back to a line start it noted instead of reading the file again from its first byte.
  void Seek(int64_t offset);

  // The bytes that ended the line ReadLine read last: "\r\n", "\r", or "" (the end of the file or
  // a Ctrl-Z).
  std::string_view LastLineEnd() const {
    return std::string_view("\r\n", static_cast<size_t>(lineEnd_));
  }
  // Releases the file; the reader is closed again. Does nothing when already closed.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }

  // Every byte read from now on, until Close, is added to hash (the counting pass gives the
  // import history its source's hash so). Requires: IsOpen(); hash outlives the reading.
  void HashInto(ContentHash* hash) { hash_ = hash; }

 private:
  bool Fill();                       // reads the next block; false at the physical end of the file
  void TakeLine(std::string& line);  // ReadLine's work, line already empty
  int64_t CountRest(std::string& line, const std::atomic<bool>* stop);  // line already empty

  int fd_ = -1;
  std::vector<char> buffer_;
  size_t position_ = 0;  // next unread byte in buffer_
  size_t end_ = 0;       // bytes of buffer_ that hold file data
  int64_t bufferStart_ = 0;  // the file's byte that buffer_[0] holds
  bool eof_ = false;
  int lineEnd_ = 0;  // bytes of "\r\n" that ended the last line read: 0, 1 (CR) or 2 (CR LF)
  ContentHash* hash_ = nullptr;
};

}  // namespace quorvane
