// Reading a spreadsheet's delimited text: the file is read in order in blocks of kBlockSize
// bytes, as SourceReader reads it. A line is taken in runs: an unquoted run up to the next
// delimiter or line end (found through a table of those bytes), a quoted run up to the next
// double quote (memchr); every run is copied once into the line's text and once into the
// field values. The counting pass walks the same states over the blocks without copying.
#include "import/CsvLineReader.h"

#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "import/SourceFile.h"
#include "platform/Exceptions.h"
#include "platform/IoErrors.h"

namespace quorvane {

namespace {

constexpr size_t kBlockSize = 64 * 1024;
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kQuote = '"';

// Where a line stands as it is read.
enum class State {
  kFieldStart,  // at the first byte of a field
  kUnquoted,    // in a field that did not begin with a quote, or after a closing quote
  kQuoted,      // between a field's opening quote and its closing one
  kQuoteSeen,   // right after a quote in a quoted field: closing, or the first of ""
};

// Counts the physical lines that the line breaks among n bytes at p end; lastCr carries whether
// the byte before them was a CR (so that a CR LF split between runs counts once).
int64_t CountBreaks(const char* p, size_t n, bool& lastCr) {
  int64_t breaks = 0;
  for (size_t k = 0; k < n; ++k) {
    const char c = p[k];
    if (c == kCr) {
      ++breaks;
    } else if (c == kLf && !lastCr) {
      ++breaks;
    }
    lastCr = c == kCr;
  }
  return breaks;
}

[[noreturn]] void RaiseLineTooLarge(std::string& line) {
  std::string().swap(line);
  throw EOutOfMemory(
      "Out of memory: a line of the source file is larger than the memory left can hold (a "
      "quoted field of a spreadsheet's file holds every line break up to its closing quote)");
}

}  // namespace

CsvLineReader::CsvLineReader(char delimiter) : delimiter_(delimiter) {
  assert(delimiter != kQuote && delimiter != kCr && delimiter != kLf);
  unquotedStop_[static_cast<unsigned char>(delimiter)] = true;
  unquotedStop_[static_cast<unsigned char>(kCr)] = true;
  unquotedStop_[static_cast<unsigned char>(kLf)] = true;
}

CsvLineReader::~CsvLineReader() {
  // The file was only read: a failing close loses nothing, and there is nobody left to tell.
  if (fd_ >= 0) ::close(fd_);
}

void CsvLineReader::Open(const std::string& path) {
  assert(!IsOpen());
  fd_ = OpenSourceFile(path);
  if (buffer_.size() != kBlockSize) buffer_.assign(kBlockSize, 0);
  position_ = 0;
  end_ = 0;
  bufferStart_ = 0;
  eof_ = false;
  nextLine_ = 1;
  firstLine_ = 0;
  lineEndSize_ = 0;
  // A UTF-8 byte-order mark says what the file is; it is no part of the first field.
  if (Fill() && end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) position_ = 3;
}

void CsvLineReader::Seek(int64_t offset, int64_t nextSourceLine) {
  assert(IsOpen() && offset >= 0);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) RaiseIoError(errno, std::string());
  position_ = 0;
  end_ = 0;
  bufferStart_ = offset;
  eof_ = false;
  nextLine_ = nextSourceLine;
  lineEndSize_ = 0;
}

bool CsvLineReader::Fill() {
  assert(position_ == end_);
  bufferStart_ += static_cast<int64_t>(end_);
  position_ = 0;
  end_ = 0;
  if (eof_) return false;
  end_ = ReadSourceBlock(fd_, buffer_.data(), buffer_.size());
  if (end_ == 0) eof_ = true;
  return end_ != 0;
}

bool CsvLineReader::AtEnd() {
  assert(IsOpen());
  return position_ == end_ && !Fill();
}

void CsvLineReader::TakeLineEnd() {
  const char first = buffer_[position_++];
  lineEnd_[0] = first;
  lineEndSize_ = 1;
  ++nextLine_;
  if (first != kCr) return;
  if (position_ == end_ && !Fill()) return;
  if (buffer_[position_] == kLf) {
    ++position_;
    lineEnd_[1] = kLf;
    lineEndSize_ = 2;
  }
}

void CsvLineReader::RaiseUnclosedQuote(int64_t line, size_t column) const {
  throw EConvertError(
      Format("line %lld, column %zu: the quoted field that begins here has no "
             "closing quote, so the rest of the file would be one field",
             static_cast<long long>(line), column));
}

void CsvLineReader::ReadLine(std::string& line, FieldList& fields) {
  assert(IsOpen());
  line.clear();
  fields.clear();
  try {
    TakeLine(line);
  } catch (const std::bad_alloc&) {
    std::string().swap(values_);
    RaiseLineTooLarge(line);
  } catch (const std::length_error&) {
    std::string().swap(values_);
    RaiseLineTooLarge(line);
  }
  size_t begin = 0;
  for (const size_t bound : bounds_) {
    fields.emplace_back(values_.data() + begin, bound - begin);
    begin = bound;
  }
}

void CsvLineReader::TakeLine(std::string& line) {
  values_.clear();
  bounds_.clear();
  lineEndSize_ = 0;
  firstLine_ = nextLine_;
  State state = State::kFieldStart;
  int64_t quoteLine = 0;
  size_t quoteColumn = 0;
  bool lastCr = false;  // in a quoted field: the byte before was a CR
  for (;;) {
    if (position_ == end_ && !Fill()) break;  // the file ends the line
    const char* const data = buffer_.data();
    const size_t start = position_;
    size_t i = start;
    bool ended = false;
    while (i < end_) {
      if (state == State::kQuoted) {
        const char* quote = static_cast<const char*>(std::memchr(data + i, kQuote, end_ - i));
        const size_t stop = quote != nullptr ? static_cast<size_t>(quote - data) : end_;
        nextLine_ += CountBreaks(data + i, stop - i, lastCr);
        values_.append(data + i, stop - i);
        i = stop;
        if (quote != nullptr) {
          state = State::kQuoteSeen;
          ++i;
        }
        continue;
      }
      if (data[i] == kQuote && state == State::kQuoteSeen) {  // "" in a quoted field
        values_ += kQuote;
        state = State::kQuoted;
        lastCr = false;
        ++i;
        continue;
      }
      if (data[i] == kQuote && state == State::kFieldStart) {
        state = State::kQuoted;
        quoteLine = nextLine_;
        quoteColumn = bounds_.size() + 1;
        lastCr = false;
        ++i;
        continue;
      }
      size_t stop = i;
      while (stop < end_ && !unquotedStop_[static_cast<unsigned char>(data[stop])]) ++stop;
      if (stop > i) {
        values_.append(data + i, stop - i);
        state = State::kUnquoted;
        i = stop;
      }
      if (i == end_) break;
      if (data[i] == delimiter_) {
        bounds_.push_back(values_.size());
        state = State::kFieldStart;
        ++i;
        continue;
      }
      ended = true;  // a CR or an LF outside quotes
      break;
    }
    line.append(data + start, i - start);
    position_ = i;
    if (ended) {
      TakeLineEnd();
      break;
    }
  }
  if (state == State::kQuoted) RaiseUnclosedQuote(quoteLine, quoteColumn);
  bounds_.push_back(values_.size());
}

int64_t CsvLineReader::CountLines(std::string& line, const std::atomic<bool>* stop) {
  assert(IsOpen());
  line.clear();
  int64_t lines = 0;
  bool open = false;    // a line has begun and not ended
  bool skipLf = false;  // the last block ended with a line's CR: an LF first in the next ends it
  bool lastCr = false;
  bool stopped = false;
  State state = State::kFieldStart;
  size_t column = 1;
  int64_t quoteLine = 0;
  size_t quoteColumn = 0;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      stopped = true;
      break;
    }
    if (position_ == end_ && !Fill()) break;
    const char* const data = buffer_.data();
    size_t i = position_;
    if (skipLf) {
      skipLf = false;
      if (data[i] == kLf) ++i;
    }
    while (i < end_) {
      if (state == State::kQuoted) {
        const char* quote = static_cast<const char*>(std::memchr(data + i, kQuote, end_ - i));
        const size_t next = quote != nullptr ? static_cast<size_t>(quote - data) : end_;
        nextLine_ += CountBreaks(data + i, next - i, lastCr);
        i = next;
        if (quote != nullptr) {
          state = State::kQuoteSeen;
          ++i;
        }
        continue;
      }
      open = true;
      if (data[i] == kQuote && state == State::kQuoteSeen) {
        state = State::kQuoted;
        lastCr = false;
        ++i;
        continue;
      }
      if (data[i] == kQuote && state == State::kFieldStart) {
        state = State::kQuoted;
        quoteLine = nextLine_;
        quoteColumn = column;
        lastCr = false;
        ++i;
        continue;
      }
      size_t next = i;
      while (next < end_ && !unquotedStop_[static_cast<unsigned char>(data[next])]) ++next;
      if (next > i) {
        state = State::kUnquoted;
        i = next;
      }
      if (i == end_) break;
      if (data[i] == delimiter_) {
        ++column;
        state = State::kFieldStart;
        ++i;
        continue;
      }
      ++lines;  // a CR or an LF outside quotes ends the line
      ++nextLine_;
      open = false;
      state = State::kFieldStart;
      column = 1;
      if (data[i++] == kCr) {
        if (i == end_) {
          skipLf = true;
        } else if (data[i] == kLf) {
          ++i;
        }
      }
    }
    position_ = end_;
  }
  if (!stopped && state == State::kQuoted) RaiseUnclosedQuote(quoteLine, quoteColumn);
  return open ? lines + 1 : lines;
}

void CsvLineReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  position_ = 0;
  end_ = 0;
  eof_ = false;
  if (::close(fd) != 0 && errno != EINTR) RaiseIoError(errno, std::string());
}

}  // namespace quorvane
