// The storage layer reports failures as Status values and never lets an exception out, neither
// to its callers nor out of a thread of its own (the record writer, the checkpointer, a key
// sorter's threads), where it would end the program or leave a waiting caller waiting for ever.
// What the standard library may throw inside it (std::bad_alloc when memory runs out,
// std::system_error when a thread cannot be started) is turned into a Status here.
#pragma once

#include <string>
#include <utility>

#include "engine/Status.h"

namespace quorvane::engine {

// The Status of the exception being handled: kIoError with "<what>: <path> (<cause>)", the cause
// being kOutOfMemoryText for std::bad_alloc and the exception's own text otherwise. Needs no
// memory of its own when memory has run out (the text is then kOutOfMemoryText alone).
// Requires: called inside a catch block.
Status StatusOfCurrentException(const char* what, const std::string& path) noexcept;

// Runs work (which gives a Status) and gives its Status, or the Status of what it threw.
template <typename Work>
Status Guarded(const char* what, const std::string& path, Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    return StatusOfCurrentException(what, path);
  }
}

}  // namespace quorvane::engine
