// UTF-8 as the system's own character set: which bytes make whole characters. The program keeps
// every text as 8-bit bytes; where a text has to be cut or shown, these tell whether its bytes
// are UTF-8 text (and so where its characters begin) or bytes of some other 8-bit encoding.
//
// Valid means the strict form: no overlong encoding, no surrogate (U+D800 to U+DFFF), nothing
// above U+10FFFF, no lone continuation byte and no sequence cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane {

// The length in bytes (1 to 4) of the valid UTF-8 character at the start of text, or 0 when text
// is empty or does not start with one.
size_t Utf8CharLength(std::string_view text);
// The same, and *code takes the character's code point when there is one.
// Requires: code != nullptr.
size_t DecodeUtf8(std::string_view text, uint32_t* code);

// True when all of text is valid UTF-8 (an empty or ASCII text is).
bool IsValidUtf8(std::string_view text);

// The longest start of text, at most size bytes, that a cut at size bytes leaves of it: when text
// is valid UTF-8, the cut ends at the last whole character that fits, so no character is split;
// other bytes are cut at size. Gives text itself when it is no longer than size.
std::string_view CutText(std::string_view text, size_t size);

}  // namespace quorvane
