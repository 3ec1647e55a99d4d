// Reading the source file: the file is read strictly in order in blocks of kBlockSize bytes into
// the reader's buffer. A line is taken from the buffer in whole runs (everything up to the next
// CR or Ctrl-Z, found with memchr), so a block costs two fast scans and one copy per line, and
// only the line being read grows with the line's length.
#include "import/SourceReader.h"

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
constexpr char kCtrlZ = 26;

// The first CR or Ctrl-Z among the n bytes at p, or nullptr when there is none.
const char* FindLineStop(const char* p, size_t n) {
  const char* cr = static_cast<const char*>(std::memchr(p, kCr, n));
  const size_t before = cr ? static_cast<size_t>(cr - p) : n;
  const char* ctrlZ = static_cast<const char*>(std::memchr(p, kCtrlZ, before));
  return ctrlZ ? ctrlZ : cr;
}

// A line that memory cannot hold (the whole file, most often, when its lines end in LF alone):
// the part read so far is let go first, so that the error and its display have room.
[[noreturn]] void RaiseLineTooLarge(std::string& line) {
  std::string().swap(line);
  throw EOutOfMemory(
      "Out of memory: a line of the source file is larger than the memory left can hold; lines "
      "end at CR or CR LF, so a file whose lines end in LF alone is read as one line");
}

}  // namespace

SourceReader::~SourceReader() {
  // A reader left open by a failed import is released here. The file was only read, so a
  // failing close loses nothing; there is nobody left to tell.
  if (fd_ >= 0) ::close(fd_);
}

void SourceReader::Open(const std::string& path) {
  assert(!IsOpen());
  const int fd = OpenSourceFile(path);
  fd_ = fd;
  lineEnd_ = 0;
  if (buffer_.size() != kBlockSize) buffer_.assign(kBlockSize, 0);
  position_ = 0;
  end_ = 0;
  bufferStart_ = 0;
  eof_ = false;
}

void SourceReader::Seek(int64_t offset) {
  assert(IsOpen() && offset >= 0);
  SeekSourceFile(fd_, offset);
  position_ = 0;
  end_ = 0;
  bufferStart_ = offset;
  eof_ = false;
}

bool SourceReader::Fill() {
  assert(position_ == end_);
  bufferStart_ += static_cast<int64_t>(end_);
  position_ = 0;
  end_ = 0;
  if (eof_) return false;
  const size_t got = ReadSourceBlock(fd_, buffer_.data(), buffer_.size());
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ = got;
  if (hash_ != nullptr) hash_->Add(buffer_.data(), end_);
  return true;
}

bool SourceReader::AtEnd() {
  assert(IsOpen());
  if (position_ == end_ && !Fill()) return true;
  return buffer_[position_] == kCtrlZ;
}

void SourceReader::ReadLine(std::string& line) {
  assert(IsOpen());
  line.clear();
  try {
    TakeLine(line);
  } catch (const std::bad_alloc&) {
    RaiseLineTooLarge(line);
  } catch (const std::length_error&) {
    RaiseLineTooLarge(line);
  }
}

void SourceReader::TakeLine(std::string& line) {
  lineEnd_ = 0;
  for (;;) {
    if (position_ == end_ && !Fill()) return;  // the unterminated last line
    const char* data = buffer_.data();
    const char* run = data + position_;
    const char* stop = FindLineStop(run, end_ - position_);
    if (stop == nullptr) {
      line.append(run, end_ - position_);
      position_ = end_;
      continue;
    }
    line.append(run, static_cast<size_t>(stop - run));
    position_ = static_cast<size_t>(stop - data);
    if (*stop == kCtrlZ) return;  // left unread: it ends the file too
    ++position_;                  // the CR, then one LF directly after it
    lineEnd_ = 1;
    if (position_ == end_ && !Fill()) return;
    if (buffer_[position_] == kLf) {
      ++position_;
      lineEnd_ = 2;
    }
    return;
  }
}

int64_t SourceReader::CountLines(std::string& line, const std::atomic<bool>* stop) {
  assert(IsOpen());
  line.clear();
  try {
    const int64_t lines = CountRest(line, stop);
    line.clear();
    return lines;
  } catch (const std::bad_alloc&) {
    RaiseLineTooLarge(line);
  } catch (const std::length_error&) {
    RaiseLineTooLarge(line);
  }
}

int64_t SourceReader::CountRest(std::string& line, const std::atomic<bool>* stop) {
  // Each CR before the first Ctrl-Z ends one line; text after the last line end is one more.
  int64_t lines = 0;
  bool open = false;    // a line has begun and not ended
  bool skipLf = false;  // the last block ended with a CR: an LF first in the next one is its end
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
    if (position_ == end_ && !Fill()) break;
    const char* data = buffer_.data();
    const char* p = data + position_;
    const char* const blockEnd = data + end_;
    if (skipLf) {
      skipLf = false;
      if (*p == kLf) ++p;
    }
    const char* const ctrlZ =
        static_cast<const char*>(std::memchr(p, kCtrlZ, static_cast<size_t>(blockEnd - p)));
    const char* const stop = ctrlZ != nullptr ? ctrlZ : blockEnd;
    const char* lineStart = p;
    while (p < stop) {
      const char* const cr =
          static_cast<const char*>(std::memchr(p, kCr, static_cast<size_t>(stop - p)));
      if (cr == nullptr) {
        // The line goes on past this block, or ends at the Ctrl-Z: gathered as ReadLine would.
        line.append(lineStart, static_cast<size_t>(stop - lineStart));
        open = true;
        break;
      }
      // A line begun in an earlier block is gathered whole before it ends, as ReadLine does.
      if (open) line.append(lineStart, static_cast<size_t>(cr - lineStart));
      ++lines;
      open = false;
      line.clear();
      p = cr + 1;
      if (p == blockEnd) {
        skipLf = true;
      } else if (*p == kLf) {
        ++p;
      }
      lineStart = p;
    }
    if (ctrlZ != nullptr) {
      position_ = static_cast<size_t>(ctrlZ - data);  // left unread: it ends the file
      break;
    }
    position_ = end_;
  }
  return open ? lines + 1 : lines;
}

void SourceReader::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  position_ = 0;
  end_ = 0;
  eof_ = false;
  hash_ = nullptr;
  CloseSourceFile(fd);
}

}  // namespace quorvane
