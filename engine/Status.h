// The result of a storage operation: success, or an error code with a text that says what
// failed and on which file. The storage layer never throws; the component layer turns a failed
// Status into an exception.
#pragma once

#include <string>
#include <utility>

namespace quorvane::engine {

enum class StatusCode {
  kOk = 0,
  kNotFound,       // a file that must exist is missing
  kAlreadyExists,  // create would overwrite a file
  kInvalid,        // a file that is not a table or index of ours, or a bad schema
  kInUse,          // another program holds the file (lock or busy)
  kIoError,        // the system refused a read, write or sync
  kCorrupt,        // check found a record or key that is not whole or not in step
  kArgument,       // a caller passed a value that does not fit (wrong count, wrong type)
};

class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(StatusCode code, std::string text) { return Status(code, std::move(text)); }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  const std::string& text() const { return text_; }

 private:
  Status(StatusCode code, std::string text) : code_(code), text_(std::move(text)) {}
  StatusCode code_ = StatusCode::kOk;
  std::string text_;
};

}  // namespace quorvane::engine
