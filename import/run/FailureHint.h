// The line that a terminal's report of a failed import puts before the error box's text, where
// one helps to see the cause: for a column the line lacks ("List index out of bounds"), how many
// columns the line has and, where the other delimiter would split it into more, into how many;
// for an I/O error of the source file, the file's name (the message itself names none).
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// line: the line being imported when the error came ("" before the first); tabChosen: the
// import split at tabs. The text is escaped as VisibleText does.
std::optional<std::string> FailureHint(const std::exception& error, std::string_view line,
                                       bool tabChosen, const std::string& sourceFile);

}  // namespace quorvane
