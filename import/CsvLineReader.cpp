// Reading a spreadsheet's delimited text: the file is read in order in blocks of kBlockSize
// bytes, as SourceReader reads it, and each block 64 bytes at a time as bit masks of its quotes,
// CRs, LFs and delimiters. The bytes inside quotes are those after an odd number of quotes (a
// prefix XOR of the quote mask: a doubled quote toggles twice), so a line ends at the first CR or
// LF outside them; the line's bytes are copied once into the line, then cut into fields in
// memory (a field that needs no unquoting by copying stays a view into the line). That is the
// reading's own rule while every quote that opens a quoted part stands at the start of a field;
// a quote elsewhere (text inside an unquoted field) hands the rest of that line, or of the count,
// to the reading's states, byte by byte.
#include "import/CsvLineReader.h"

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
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

// The bytes inside quotes, of 64 bytes whose quotes are the mask quotes: bit k is the parity of
// the quotes at 0..k (a prefix XOR), flipped throughout when the bytes before were inside
// (inside is all ones then, else 0). An opening quote is inside, a closing one outside.
uint64_t InsideQuotes(uint64_t quotes, uint64_t inside) {
  uint64_t in = quotes;
  in ^= in << 1;
  in ^= in << 2;
  in ^= in << 4;
  in ^= in << 8;
  in ^= in << 16;
  in ^= in << 32;
  return in ^ inside;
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
  SeekSourceFile(fd_, offset);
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
  values_.clear();
  lineEndSize_ = 0;
  firstLine_ = nextLine_;
  try {
    FindLineEnd(line);
    // The line's own line breaks are quoted ones: each begins a physical line of the file.
    if (std::memchr(line.data(), kCr, line.size()) != nullptr ||
        std::memchr(line.data(), kLf, line.size()) != nullptr) {
      bool lastCr = false;
      nextLine_ += CountBreaks(line.data(), line.size(), lastCr);
    }
    if (lineEndSize_ > 0) ++nextLine_;
    // Room for every field's text at once, so that no view into it moves (unquoting only
    // shortens a text).
    values_.reserve(line.size());
  } catch (const std::bad_alloc&) {
    std::string().swap(values_);
    RaiseLineTooLarge(line);
  } catch (const std::length_error&) {
    std::string().swap(values_);
    RaiseLineTooLarge(line);
  }
  CutFields(line, fields);
}

void CsvLineReader::FindLineEnd(std::string& line) {
  // 64 bytes at a time, as CountFast reads them, until a CR or LF outside quotes; a quote that
  // does not stand at the start of a field hands the rest of the line to the states.
  uint64_t inside = 0;
  uint64_t lastQuote = 0;
  uint64_t lastStart = 1;
  for (;;) {
    if (position_ == end_ && !Fill()) return;  // the file ends the line
    const unsigned char* data = reinterpret_cast<const unsigned char*>(buffer_.data());
    const size_t start = position_;
    for (size_t i = start; i < end_; i += 64) {
      const size_t n = std::min<size_t>(64, end_ - i);
      const ChunkMasks masks = Masks(data + i, n, static_cast<unsigned char>(delimiter_));
      const uint64_t quotes = masks.quotes;
      const uint64_t crs = masks.crs;
      const uint64_t lfs = masks.lfs;
      const uint64_t delimiters = masks.delimiters;
      const uint64_t valid = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
      const uint64_t in = InsideQuotes(quotes, inside);
      const uint64_t outside = ~in;
      const uint64_t ends = (crs | lfs) & outside & valid;
      const uint64_t starts = (((delimiters | crs | lfs) & outside) << 1) | lastStart;
      uint64_t wrong = quotes & in & ~((quotes << 1) | lastQuote) & ~starts & valid;
      // Only what stands before the line's end counts.
      const uint64_t beforeEnd = ends != 0 ? (ends & -ends) - 1 : ~uint64_t{0};
      wrong &= beforeEnd;
      if (wrong != 0) {
        // The quote is text in an unquoted field; the states take the line from the byte after.
        const size_t at = i + static_cast<size_t>(__builtin_ctzll(wrong)) + 1;
        line.append(buffer_.data() + start, at - start);
        position_ = at;
        FindLineEndByStates(line);
        return;
      }
      if (ends != 0) {
        const size_t at = i + static_cast<size_t>(__builtin_ctzll(ends));
        line.append(buffer_.data() + start, at - start);
        position_ = at;
        TakeLineEnd();
        return;
      }
      const int top = static_cast<int>(n) - 1;
      inside = ((in >> top) & 1) != 0 ? ~uint64_t{0} : 0;
      lastQuote = quotes >> top & 1;
      lastStart = ((delimiters | crs | lfs) & outside) >> top & 1;
    }
    line.append(buffer_.data() + start, end_ - start);
    position_ = end_;
  }
}

void CsvLineReader::FindLineEndByStates(std::string& line) {
  State state = State::kUnquoted;
  for (;;) {
    if (position_ == end_ && !Fill()) return;
    const char* const data = buffer_.data();
    const size_t start = position_;
    size_t i = start;
    bool ended = false;
    while (i < end_ && !ended) {
      const char c = data[i];
      switch (state) {
        case State::kQuoted:
          if (c == kQuote) state = State::kQuoteSeen;
          break;
        case State::kQuoteSeen:
          if (c == kQuote) {
            state = State::kQuoted;
            break;
          }
          [[fallthrough]];
        case State::kFieldStart:
          if (c == kQuote && state == State::kFieldStart) {
            state = State::kQuoted;
            break;
          }
          [[fallthrough]];
        case State::kUnquoted:
          if (c == delimiter_) {
            state = State::kFieldStart;
          } else if (c == kCr || c == kLf) {
            ended = true;
            continue;
          } else {
            state = State::kUnquoted;
          }
          break;
      }
      ++i;
    }
    line.append(data + start, i - start);
    position_ = i;
    if (ended) {
      TakeLineEnd();
      return;
    }
  }
}

void CsvLineReader::CutFields(const std::string& line, FieldList& fields) {
  const char* const text = line.data();
  const size_t n = line.size();
  size_t i = 0;
  for (;;) {
    if (i < n && text[i] == kQuote) {
      // Quoted: up to the closing quote; a doubled quote is one, text after it is kept.
      const char* close = static_cast<const char*>(std::memchr(text + i + 1, kQuote, n - i - 1));
      if (close == nullptr) RaiseUnclosedQuoteAt(line, i, fields.size() + 1);
      size_t at = static_cast<size_t>(close - text);
      if (at + 1 == n || text[at + 1] == delimiter_) {
        fields.emplace_back(text + i + 1, at - i - 1);
        i = at + 1;
      } else {
        const size_t from = values_.size();
        values_.append(text + i + 1, at - i - 1);
        for (;;) {
          if (at + 1 < n && text[at + 1] == kQuote) {  // "" stands for one quote
            values_ += kQuote;
            const size_t next = at + 2;
            close = static_cast<const char*>(std::memchr(text + next, kQuote, n - next));
            if (close == nullptr) RaiseUnclosedQuoteAt(line, i, fields.size() + 1);
            at = static_cast<size_t>(close - text);
            values_.append(text + next, at - next);
            continue;
          }
          // The closing quote: text after it up to the delimiter is kept as it is.
          const size_t rest = at + 1;
          const char* delimiter =
              static_cast<const char*>(std::memchr(text + rest, delimiter_, n - rest));
          const size_t stop = delimiter != nullptr ? static_cast<size_t>(delimiter - text) : n;
          values_.append(text + rest, stop - rest);
          i = stop;
          break;
        }
        fields.emplace_back(values_.data() + from, values_.size() - from);
      }
    } else {
      const char* delimiter =
          i < n ? static_cast<const char*>(std::memchr(text + i, delimiter_, n - i)) : nullptr;
      const size_t stop = delimiter != nullptr ? static_cast<size_t>(delimiter - text) : n;
      fields.emplace_back(text + i, stop - i);
      i = stop;
    }
    if (i >= n) return;
    ++i;  // the delimiter; a field follows it, empty when the line ends there
  }
}

void CsvLineReader::RaiseUnclosedQuoteAt(const std::string& line, size_t at, size_t column) const {
  bool lastCr = false;
  RaiseUnclosedQuote(firstLine_ + CountBreaks(line.data(), at, lastCr), column);
}

int64_t CsvLineReader::CountLines(std::string& line, const std::atomic<bool>* stop) {
  assert(IsOpen());
  line.clear();
  const off_t start = ::lseek(fd_, 0, SEEK_CUR);
  const size_t at = position_;
  const size_t end = end_;
  const bool eof = eof_;
  bool exact = false;
  const int64_t lines = CountFast(stop, &exact);
  if (exact) return lines;
  // A quote that the fast count cannot judge (one inside an unquoted field, or one never
  // closed): counted again, from where the count began, by the states themselves.
  if (start < 0 || ::lseek(fd_, start, SEEK_SET) < 0) RaiseIoError(errno, std::string());
  // The block that was read when the count began is read again.
  const off_t blockStart = start - static_cast<off_t>(end);
  if (end > 0) {
    if (::lseek(fd_, blockStart, SEEK_SET) < 0) RaiseIoError(errno, std::string());
    position_ = end_ = 0;
    bufferStart_ = blockStart;
    eof_ = false;
    if (!Fill() || end_ != end) RaiseIoError(EIO, std::string());
    position_ = at;
  } else {
    position_ = end_ = 0;
    bufferStart_ = start;
    eof_ = eof;
  }
  return CountExact(stop);
}

int64_t CsvLineReader::CountFast(const std::atomic<bool>* stop, bool* exact) {
  // Every 64 bytes at once, as bit masks of the quotes, line ends and delimiters: the bytes
  // inside quotes are those after an odd number of quotes (a prefix XOR of the quote mask; a
  // doubled quote toggles twice), and a line ends at each CR or LF outside them (an LF right
  // after a CR ends none). That is the reading's own rule as long as every quote that opens a
  // quoted part stands at the start of a field; a quote elsewhere (text in an unquoted field),
  // or a quote never closed, hands the count to CountExact.
  int64_t lines = 0;
  bool open = false;       // a line has begun and not ended
  uint64_t inside = 0;     // all ones when the last byte counted was inside quotes
  uint64_t lastCr = 0;     // 1 when the last byte was a CR outside quotes
  uint64_t lastQuote = 0;  // 1 when the last byte was a quote
  uint64_t lastStart = 1;  // 1 when the next byte starts a field
  *exact = true;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return lines;
    if (position_ == end_ && !Fill()) break;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(buffer_.data());
    for (size_t i = position_; i < end_; i += 64) {
      const size_t n = std::min<size_t>(64, end_ - i);
      const ChunkMasks masks = Masks(data + i, n, static_cast<unsigned char>(delimiter_));
      const uint64_t quotes = masks.quotes;
      const uint64_t crs = masks.crs;
      const uint64_t lfs = masks.lfs;
      const uint64_t delimiters = masks.delimiters;
      const uint64_t in = InsideQuotes(quotes, inside);
      const uint64_t openings = quotes & in & ~((quotes << 1) | lastQuote);
      const uint64_t outside = ~in;
      const uint64_t ends = (crs | lfs) & outside;
      const uint64_t starts = (((delimiters | crs | lfs) & outside) << 1) | lastStart;
      if ((openings & ~starts) != 0) {
        *exact = false;
        return 0;
      }
      const uint64_t secondHalf = lfs & ((crs << 1) | lastCr) & outside;
      lines += __builtin_popcountll(ends & ~secondHalf);
      const uint64_t valid = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
      if ((ends & valid) != 0) {
        const int last = 63 - __builtin_clzll(ends & valid);
        open = (valid >> last) > 1;  // bytes after the last line end
      } else if (n > 0) {
        open = true;
      }
      const int top = static_cast<int>(n) - 1;
      inside = ((in >> top) & 1) != 0 ? ~uint64_t{0} : 0;
      lastCr = (crs & outside) >> top & 1;
      lastQuote = quotes >> top & 1;
      lastStart = ((delimiters | crs | lfs) & outside) >> top & 1;
    }
    position_ = end_;
  }
  if (inside != 0) {
    *exact = false;  // a quote never closed: the exact count names where it began
    return 0;
  }
  return open ? lines + 1 : lines;
}

int64_t CsvLineReader::CountExact(const std::atomic<bool>* stop) {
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

CsvLineReader::ChunkMasks CsvLineReader::Masks(const unsigned char* p, size_t n,
                                               unsigned char delimiter) {
  ChunkMasks masks;
  uint64_t* quotes = &masks.quotes;
  uint64_t* crs = &masks.crs;
  uint64_t* lfs = &masks.lfs;
  uint64_t* delimiters = &masks.delimiters;
#if defined(__SSE2__)
  if (n == 64) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i delim = _mm_set1_epi8(static_cast<char>(delimiter));
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const int shift = 16 * k;
      *quotes |= static_cast<uint64_t>(
                     static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote))))
                 << shift;
      *crs |=
          static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr))))
          << shift;
      *lfs |=
          static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))))
          << shift;
      *delimiters |= static_cast<uint64_t>(
                         static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, delim))))
                     << shift;
    }
    return masks;
  }
#endif
  for (size_t k = 0; k < n; ++k) {
    const uint64_t bit = uint64_t{1} << k;
    if (p[k] == '"') *quotes |= bit;
    if (p[k] == '\r') *crs |= bit;
    if (p[k] == '\n') *lfs |= bit;
    if (p[k] == delimiter) *delimiters |= bit;
  }
  return masks;
}

void CsvLineReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  position_ = 0;
  end_ = 0;
  eof_ = false;
  CloseSourceFile(fd);
}

}  // namespace quorvane
