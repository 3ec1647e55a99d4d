// A 64-bit hash of a file's bytes as they are read, block by block, for telling the same source
// file imported twice (the import history keeps it with the file's size). The value depends on
// the bytes alone, not on how they were split into blocks. Not a cryptographic hash: it tells
// a file seen before, it does not guard against one made to look like it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane {

class ContentHash {
 public:
  void Add(const char* data, size_t size);
  // The hash of every byte added so far, as 16 lowercase hex digits.
  std::string Hex() const;
  uint64_t bytes() const { return bytes_; }

 private:
  void Mix(uint64_t word);

  uint64_t state_ = 0x9e3779b97f4a7c15ULL;
  uint64_t tail_ = 0;  // the bytes after the last whole word, lowest first
  int tailBytes_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace quorvane
