// The runtime's exception classes: every failure from the component layer upward is one of
// these, raised where it happens and caught once, by the application's top-level handler (or the
// terminal importer's main). The message is the exact text the user reads, before the error
// display's period rule is applied.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// Base of every error the program reports. Message() is the whole message, bytes 0 included
// (an assigned text may hold them); what() is the same text for code that knows only
// std::exception.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// A text that is not in the form a conversion needs (integer, date, time texts).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list (a table's fields by ordinal).
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list of texts (a line's fields by column number).
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// A failure of the file services on the source file; carries the system's error code.
class EInOutError : public Exception {
 public:
  EInOutError(const std::string& message, int errorCode)
      : Exception(message), errorCode_(errorCode) {}
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// The message of a failure to get memory.
inline constexpr const char* kOutOfMemoryText = "Out of memory";

// Memory ran out for something the program had to hold (a line of the source file, say).
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};

// The whole message of any exception: an Exception's own (zero bytes included), kOutOfMemoryText
// for a failed allocation (std::bad_alloc), else what().
std::string MessageOf(const std::exception& error);

// Formats like printf into a std::string; used to build the exact messages.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quorvane
