// How the window turns the program's 8-bit texts (the help file, error messages, which may quote
// source file bytes) into screen text, and screen text (a typed box, a chosen path) back into
// bytes. Bytes that form valid UTF-8 (and so every ASCII text) are shown as UTF-8, the system's
// own character set; any other byte sequence is shown byte for byte as Latin-1, so no byte is
// ever lost or replaced. Typed text goes back as the system's 8-bit encoding (UTF-8).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace quorvane {

QString DisplayText(std::string_view bytes);

// The bytes of a text typed into the window (a "Field #" box).
std::string TypedBytes(const QString& text);

}  // namespace quorvane
