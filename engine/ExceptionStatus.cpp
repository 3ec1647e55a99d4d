#include "engine/ExceptionStatus.h"

#include <exception>
#include <new>

#include "platform/Exceptions.h"

namespace quorvane::engine {

Status StatusOfCurrentException(const char* what, const std::string& path) noexcept {
  try {
    const std::string subject = std::string(what) + ": " + path;
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return Status::Error(StatusCode::kIoError, subject + " (" + kOutOfMemoryText + ")");
    } catch (const std::exception& error) {
      return Status::Error(StatusCode::kIoError, subject + " (" + error.what() + ")");
    } catch (...) {
      return Status::Error(StatusCode::kIoError, subject + " (an unknown failure)");
    }
  } catch (...) {
    // Composing the text took memory that is not there: the short text fits in the string
    // itself.
    return Status::Error(StatusCode::kIoError, kOutOfMemoryText);
  }
}

}  // namespace quorvane::engine
