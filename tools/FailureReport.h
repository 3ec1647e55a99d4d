// What quorvane-import writes on standard error about a failed import, before its last line (the
// text the window's error display would show, FailureHint.h and ErrorText.h): what the reset
// repaired first, where the import stopped, what this run stored and where the table as it was
// before the run is now, so that the user knows what to undo or to run again.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "db/TAdsConnection.h"
#include "import/ImportContext.h"

namespace quorvane {

// What the reset repaired before it began, one line each ("" when nothing).
std::string ResetNotesText(const ImportState& state);

// "line N of FILE, column C" (", column C" only when a column was being taken), escaped, with
// its line feed; "" when the import stopped before its first line.
std::string StoppedAtText(const ImportState& state, const std::string& file);

// What stayed of the run on the tables of baseName: the records it stored and in which table,
// that no file was changed (replace mode, when the reset did not happen), and where the table
// before the run is kept and how to bring it back (when the reset happened). replace: the run
// was in replace mode; connection: the one the run imported through, which names the tables.
std::string WhatStayedText(const ImportState& state, std::string_view baseName, bool replace,
                           const TAdsConnection& connection);

// The failure itself, as the last lines of the report: the hint that helps to see its cause where
// there is one (FailureHint.h), then the text the window's error display would show, each
// escaped and ending in a line feed. line: the line being imported ("" before the first line).
std::string FailureText(const std::exception& error, std::string_view line, bool tabChosen,
                        const std::string& file);

}  // namespace quorvane
