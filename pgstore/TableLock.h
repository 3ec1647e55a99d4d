// "Held open" on a database server: an advisory lock of the server per table of ours (its name in
// our schema, PgConnection::schema). Every open table holds it shared for as long as it is open, on
// its own connection; a replace or restore takes it exclusively, at once or not at all, for the
// length of its transaction. So a replace is refused while any terminal holds the table open, and a
// table opened during a replace waits for it to end and then sees the table it made. The lock's key
// is the server's hash of "schema.table", taken from our schema, never from the session's
// search_path or current_schema(), so that every role and session holds the same key; two names
// whose hashes meet would only make a replace wait for the other table's readers too.
#pragma once

#include <string>

#include "pgstore/PgConnection.h"

namespace quorvane::pgstore {

// Takes the table's lock shared for the rest of the session. Waits for a replace that holds it
// (the connection's lock timeout), then fails with kInUse.
Status HoldTableShared(PgConnection& db, const std::string& name);

// Lets go of the shared lock that HoldTableShared took, at once: a session's end lets go of it
// too, but the server ends a session a moment after the client has gone, and a replace started
// right after a close must not find the table still held.
Status ReleaseTableShared(PgConnection& db, const std::string& name);

// Takes the table's lock exclusively until the end of the current transaction, if no other
// connection holds it; *taken says whether it did.
// Requires: a transaction is open on db.
Status TryTableExclusive(PgConnection& db, const std::string& name, bool* taken);

}  // namespace quorvane::pgstore
