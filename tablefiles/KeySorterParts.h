// What the key sorter's pieces (KeySorter.cpp, KeySorterSort.cpp, KeySorterSpill.cpp,
// KeySorterMerge.cpp) share: the first bytes of a key as a number, and the text of a failed call.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvane::tablefiles::key_sorter {

// The first 8 bytes, big-endian and padded with zeros: two texts whose first bytes differ order
// as these numbers do (where one text has run out, its padding is below or equal to the other's
// byte).
inline uint64_t FirstBytes(std::string_view bytes) {
  uint64_t first = 0;
  for (size_t i = 0; i < 8; ++i) {
    first = (first << 8) | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
  }
  return first;
}

inline std::string SystemText(const char* what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

}  // namespace quorvane::tablefiles::key_sorter
