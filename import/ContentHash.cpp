/*
 * Folds a byte stream into a 64-bit state, eight bytes a step; bytes short of a word wait in a
 * tail between calls, so block boundaries leave no trace, and reading the digest changes no state.
 */
#include "import/ContentHash.h"

#include <cstring>

namespace quorvane {

namespace {

constexpr uint64_t kMultiplier = 0xff51afd7ed558ccdULL;

uint64_t Finish(uint64_t h) {
  h ^= h >> 33;
  h *= kMultiplier;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

void ContentHash::Mix(uint64_t word) {
  state_ ^= word * 0x87c37b91114253d5ULL;
  state_ = ((state_ << 31) | (state_ >> 33)) * kMultiplier + 0x52dce729;
}

void ContentHash::Add(const char* data, size_t size) {
  bytes_ += size;
  // Whole words are taken as they lie once the tail is filled up.
  while (size > 0 && tailBytes_ > 0) {
    // With three bytes held, the next lands in bits 24 to 31.
    tail_ |= static_cast<uint64_t>(static_cast<unsigned char>(*data)) << (8 * tailBytes_);
    ++data;
    --size;
    if (++tailBytes_ == 8) {
      Mix(tail_);
      tail_ = 0;
      tailBytes_ = 0;
    }
  }
  // memcpy because data may be unaligned; on a little-endian machine its word equals the tail's
  // packing.
  while (size >= 8) {
    uint64_t word;
    std::memcpy(&word, data, 8);
    Mix(word);
    data += 8;
    size -= 8;
  }
  // Any bytes left here find the tail empty, so it ends with at most seven.
  for (size_t i = 0; i < size; ++i) {
    tail_ |= static_cast<uint64_t>(static_cast<unsigned char>(data[i])) << (8 * tailBytes_);
    ++tailBytes_;
  }
}

std::string ContentHash::Hex() const {
  uint64_t h = state_;
  if (tailBytes_ > 0) h ^= (tail_ * 0x4cf5ad432745937fULL) ^ static_cast<uint64_t>(tailBytes_);
  h = Finish(h ^ bytes_);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i) {
    hex[static_cast<size_t>(i)] = kDigits[h & 0xf];
    h >>= 4;
  }
  return hex;
}

}  // namespace quorvane
