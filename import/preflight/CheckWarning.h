// One warning of the check of a source file: something the import would do without a word that
// the user should know before anything is written (a file read as one line, a value cut, a
// header row imported as a record, ...). The import itself is not changed by it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quorvane {

struct CheckWarning {
  int64_t lineNumber = 0;  // the line it is about, from 1; 0 for the whole file or the run
  std::string text;        // one line of text, every piece of data in it escaped (VisibleText.h)
};

using WarningSink = std::function<void(const CheckWarning&)>;

// "1 line", "2 lines": a count with its noun, in the singular for one.
std::string Counted(int64_t count, const char* singular, const char* plural);

}  // namespace quorvane
