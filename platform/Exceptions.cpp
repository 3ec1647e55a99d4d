/*
 * Turns exceptions into the text the user reads, and builds such texts from printf formats.
 */
#include "platform/Exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace quorvane {

std::string MessageOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return kOutOfMemoryText;
  return error.what();
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // Measures first, on a copy, since a va_list cannot be read twice: for "%d" with 42 size is 2. A
  // negative size, a failed format, yields an empty text.
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

}  // namespace quorvane
