// Connection strings of a PostgreSQL server as the user gives them: a URI
// ("postgresql://user:secret@host/db?...") or libpq's key=value form ("host=... password=...").
// A connection string is shown only as ShownConnection rebuilds it from the parts libpq itself
// reads in it, without the password, so that no form libpq accepts (quoting, escapes, a URI's
// percent-encoded names and values) can carry a password past us; and whatever other text we
// show (a message of libpq or of the server, a log line) passes through WithoutPassword first.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::pgstore {

// The text with every password of a connection string in it taken out: the ":secret" of a URI's
// "user:secret@", a URI's "password=..." query parameter and a key=value "password=..." pair
// (quoted or not, escapes included). Everything else is left as it was.
std::string WithoutPassword(std::string_view text);

// The connection string as libpq reads it (PQconninfoParse), rebuilt as key=value pairs in
// libpq's order, every one that is set but the password; values quoted where they need it.
// "(a connection string that cannot be read)" when libpq refuses it.
std::string ShownConnection(const std::string& conninfo);

}  // namespace quorvane::pgstore
