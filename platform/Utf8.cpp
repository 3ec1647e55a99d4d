#include "platform/Utf8.h"

#include <cstdint>

namespace quorvane {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t DecodeUtf8(std::string_view text, uint32_t* decoded) {
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    *decoded = lead;
    return 1;
  }
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;  // a continuation byte, an overlong two-byte lead (C0, C1), or F5 to FF
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  constexpr uint32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  *decoded = code;
  return length;
}

size_t Utf8CharLength(std::string_view text) {
  uint32_t code = 0;
  return DecodeUtf8(text, &code);
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    // ASCII runs are the common case; one byte at a time is fast enough for them.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = Utf8CharLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string_view CutText(std::string_view text, size_t size) {
  if (text.size() <= size) return text;
  size_t end = size;
  if (IsValidUtf8(text)) {
    // In valid UTF-8 a character begins at every byte that is not a continuation byte.
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
  }
  return text.substr(0, end);
}

}  // namespace quorvane
