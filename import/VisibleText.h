// How a text from a source file or a table is written to a terminal: every byte that would not
// show as itself, or would steer the terminal, is written as a backslash escape, so that what is
// shown can be read back exactly and no data can clear a screen or hide itself. One form serves
// every line our tools write about data: --preview's values, --check's lines, the importer's
// messages on stderr and the table tool's.
//
// The escapes: \" (only where the text stands between double quotes) and \\ for the quote and
// the backslash; \t \n \r for tab, line feed and carriage return; \xNN for every other control
// byte (0 to 31 and 127), for every byte that is not part of a valid UTF-8 character, and for
// each byte of a character that is valid but shows nothing or steers the text: the C1 controls
// (U+0080 to U+009F), the byte-order mark U+FEFF, the zero-width and direction marks U+200B to
// U+200F, the line and paragraph separators U+2028 and U+2029, the direction embeddings and
// isolates U+202A to U+202E and U+2066 to U+2069, and the word joiner and invisible operators
// U+2060 to U+2064. Every other valid UTF-8 character is written as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// Appends text to out with the escapes, at most maxCharacters characters of it (a valid UTF-8
// character or an escaped byte counts as one); returns how many bytes of text were shown.
size_t AppendVisible(std::string& out, std::string_view text, bool quoted,
                     size_t maxCharacters = std::string_view::npos);

// The whole text with the escapes, for a line that does not put it between quotes.
std::string VisibleText(std::string_view text);

// The text line by line with the escapes, its line feeds kept: for a report of several lines,
// such as notes followed by a reason.
std::string VisibleLines(std::string_view text);

// The text between double quotes with the escapes, at most maxCharacters characters of it; a
// shortened text is followed by "..." and its length in bytes.
std::string QuotedVisibleText(std::string_view text, size_t maxCharacters);

// True when text holds only ASCII bytes (0 to 127).
bool IsAscii(std::string_view text);

// True when text is valid UTF-8 throughout (every ASCII text is).
bool IsUtf8(std::string_view text);

// The length of the valid UTF-8 character at the start of text, or 0 when there is none.
size_t Utf8Length(std::string_view text);

}  // namespace quorvane
