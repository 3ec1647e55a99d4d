// The component layer's exception classes. A table error is an EADSDatabaseError whose message
// is the table object's name, ": " and the text; a field refusing a value is an EDatabaseError;
// a failed disconnect is an AdsError.
#pragma once

#include <string>

#include "engine/Status.h"
#include "platform/Exceptions.h"

namespace quorvane {

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

class EADSDatabaseError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

class AdsError : public Exception {
 public:
  using Exception::Exception;
};

// The component's own text when a table is named or changed while it is open.
inline constexpr const char* kOpenDatasetText = "Cannot perform this operation on an open dataset";

// How a table error of a replace that stopped begins, wherever the tables are kept.
inline constexpr const char* kReplaceStoppedText = "Replace stopped: ";

// The engine's error text as a table error carries it: at most 600 characters.
std::string EngineText(const engine::Status& status);

// Raises the table error "<tableName>: <text>".
[[noreturn]] void RaiseTableError(const std::string& tableName, const std::string& text);

}  // namespace quorvane
