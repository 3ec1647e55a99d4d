// The kinds of warning that the check of a source file gives (ImportCheck.h), in the order the
// README's table lists them, each with its one-line description and the words the manual page's
// --check paragraph says it in. This is the one list of them: the README's table and the manual
// page keep copies that a test holds equal to it (WarningListTest), and each kind has a file of the
// pre-flight test that raises it (PreflightToolTest's kKindCases), so a new warning is added here
// first, with its file.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvane {

struct CheckWarningKind {
  std::string_view name;         // a short name of our own, for the code and the tests
  std::string_view description;  // the README table's "what", as it reads there
  std::string_view manual;       // the words of the manual page's --check paragraph for it
};

inline constexpr CheckWarningKind kCheckWarningKinds[] = {
    {"line-feeds", "line feeds inside a line (lines that end in LF alone do not end)",
     "line feeds inside a line"},
    {"lf-file", "a file whose lines all end in LF alone",
     "a file whose lines end in LF alone is one line"},
    {"column-counts",
     "lines whose column count differs from the most common one (ties: the larger count), after "
     "the lines; empty lines are not counted",
     "column counts that differ from the most common one"},
    {"double-quote", "a value that begins with a double quote (the first in its line)",
     "values that begin with a double quote"},
    {"cut",
     "a value longer than its text or bytes field (also a constant); for UTF-8 text the end of "
     "what is stored",
     "values cut to their field"},
    {"byte-order-mark",
     "a byte-order mark at the start of the file (UTF-8, or UTF-16, whose zero bytes reach every "
     "value)",
     "a byte-order mark"},
    {"header-row", "a first line that reads as a header row", "a header row at the start"},
    {"empty-line", "an empty line", "empty lines"},
    {"empty-last-line", "an empty last line (the file ends in one line end more)", "empty lines"},
    {"ctrl-z", "a Ctrl-Z before the end of the file", "bytes after a Ctrl-Z"},
    {"other-delimiter",
     "another delimiter (comma, tab, `;`, `\\|`) that splits the lines evenly where the chosen one "
     "splits none",
     "another delimiter"},
    {"semicolons-and-decimal-commas",
     "semicolons that split the lines evenly where every comma stands between digits (decimal "
     "commas)",
     "decimal commas that would split the lines"},
    {"spreadsheet",
     "a spreadsheet's signs (quoted fields, lines that end in LF, a byte-order mark, a header "
     "row, semicolons with decimal commas, UTF-8 text): the options that read the file right, "
     "only those not given (also `--preview`)",
     "the options that read the file right"},
    {"utf8-text", "UTF-8 text in a text field, read without `--encoding`",
     "UTF-8 text stored as 8-bit bytes"},
    {"not-utf8",
     "Windows-1252 or Latin-1 text in a file read with `--encoding utf-8` (each such line is "
     "refused)",
     "Windows-1252 text in a file read as UTF-8"},
    {"rounded", "a number with more decimals than its numeric field keeps",
     "a number rounded to its field's decimals"},
    {"out-of-range",
     "a number outside its numeric field's range (refused with \"Numeric out of range.\")",
     "a number outside its field's range"},
    {"every-box-empty", "every box empty", "every box empty"},
    {"decimal-commas", "numbers written with a decimal comma in a comma file",
     "decimal commas that would split the lines"},
    {"no-column-number",
     "a box whose text is no column number (not an integer, or below 1): its refusals are "
     "counted, only the first is listed",
     "boxes that name no column"},
    {"unknown-locale", "a locale in the environment that Qt does not know",
     "a locale that is not known"},
    {"no-locale-data",
     "a locale named while the locale data (`quorvane-locale.so`) cannot be loaded, as in a "
     "broken install",
     "a locale that is not known"},
};
inline constexpr size_t kCheckWarningKindCount =
    sizeof kCheckWarningKinds / sizeof kCheckWarningKinds[0];

}  // namespace quorvane
