// Connection strings of a PostgreSQL server as the user gives them: a URI
// ("postgresql://user:secret@host/db?...") or libpq's key=value form ("host=... password=...").
// Whatever text we show (a message, a log line) passes through WithoutPassword first, so that a
// password typed into a connection string never reaches a screen or a file.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::pgstore {

// The text with every password of a connection string in it taken out: the ":secret" of a URI's
// "user:secret@", a URI's "password=..." query parameter and a key=value "password=..." pair
// (quoted or not, escapes included). Everything else is left as it was.
std::string WithoutPassword(std::string_view text);

}  // namespace quorvane::pgstore
