// A reading of a source file, line by line: what the import pass, the counting pass, the check's
// survey and the preview read through, whatever the file's line rules. A "line" is one record of
// the file: under the window's rules one physical line (PlainLineReader.h), under the spreadsheet
// reading what one record spans, quoted line breaks included (CsvLineReader.h). Each line comes
// with its text as it stood in the file and its fields, cut by the reading's delimiter and rules.
//
// Guarantees of every reading: the file is only read (SourceFile.h), strictly in order, in blocks,
// so that memory grows with the longest line and not with the file; the counting pass gives as
// many lines as ReadLine would give one by one; every failure is raised as an Exception of
// platform/Exceptions.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "import/SourceReading.h"
#include "import/SplitLine.h"

namespace quorvane {

class SourceReader;

class LineReader {
 public:
  virtual ~LineReader() = default;

  // Requires: !IsOpen(). Opens the existing file for reading at its first byte.
  virtual void Open(const std::string& path) = 0;
  // Requires: IsOpen(). True when no further line can be read; consumes nothing.
  virtual bool AtEnd() = 0;
  // Requires: IsOpen() && !AtEnd(). Reads the next line: line gets its text as it stood in the
  // file without the line end that ends it (a spreadsheet line's quotes and inner line breaks
  // included), fields its fields (entry 0 is column 1). The fields point into line or into the
  // reader's own memory and are valid until the next ReadLine or Close, and while line is
  // unchanged.
  virtual void ReadLine(std::string& line, FieldList& fields) = 0;
  // Requires: IsOpen(). Moves to the end and gives the number of lines passed: as many as ReadLine
  // would take one by one until AtEnd(), raising what ReadLine would raise for the file. line is
  // the reader's scratch and empty afterwards. When stop is given and turns true, the count ends
  // with what it has counted so far.
  virtual int64_t CountLines(std::string& line, const std::atomic<bool>* stop = nullptr) = 0;
  // Releases the file; the reader is closed again. Does nothing when already closed.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // The physical line of the file (from 1, any line end counted) at which the line ReadLine read
  // last begins: the line's number itself under the window's rules.
  virtual int64_t FirstSourceLine() const = 0;
  // The bytes that ended the line ReadLine read last ("\r\n", "\n", "\r"; "" at the end of the
  // file), so that line + LineEnd() is exactly what the file held.
  virtual std::string_view LineEnd() const = 0;

  // Requires: IsOpen(). The file's byte at which the next line begins (after the line ReadLine
  // read last; after a byte-order mark that the reading drops).
  virtual int64_t Offset() const = 0;
  // Requires: IsOpen(); offset a value Offset() gave for this file and reading, nextSourceLine
  // the physical line that begins there. Moves there, so that the next ReadLine reads that line:
  // a reader of a window of lines goes back to a line start it noted instead of reading the file
  // again from its first byte.
  virtual void Seek(int64_t offset, int64_t nextSourceLine) = 0;
};

// The reader of a reading's line rules and delimiter (its header and encoding are the caller's:
// HeaderTitles.h, TextEncoder.h). plain: the SourceReader that the window's rules read through
// (the program's one reader, ImportState::Reader); a reader of its own when nullptr.
std::unique_ptr<LineReader> MakeLineReader(const SourceReading& reading,
                                           SourceReader* plain = nullptr);

}  // namespace quorvane
