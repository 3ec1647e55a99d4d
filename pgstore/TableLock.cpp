#include "pgstore/TableLock.h"

namespace quorvane::pgstore {

namespace {

// The class of our table locks ("QVAT"), and the key within it: the hash of our schema and the
// table's name, the same for every role and session whatever its search_path.
constexpr const char* kKey = "1364607316, hashtext($2::text || '.' || $1::text)";

}  // namespace

Status HoldTableShared(PgConnection& db, const std::string& name) {
  const Status s = db.Run(std::string("SELECT pg_advisory_lock_shared(") + kKey + ")",
                          {name, db.schema()}, "cannot open table " + name);
  if (s.code() == StatusCode::kInUse) {
    return Status::Error(StatusCode::kInUse,
                         "table " + name + " (" + db.server() + ") is being replaced or restored");
  }
  return s;
}

Status ReleaseTableShared(PgConnection& db, const std::string& name) {
  return db.Run(std::string("SELECT pg_advisory_unlock_shared(") + kKey + ")", {name, db.schema()},
                "cannot let go of table " + name);
}

Status TryTableExclusive(PgConnection& db, const std::string& name, bool* taken) {
  PgResult result;
  if (Status s =
          db.Run(std::string("SELECT pg_try_advisory_xact_lock(") + kKey + ")", {name, db.schema()},
                 "cannot tell whether table " + name + " is in use", &result);
      !s.ok()) {
    return s;
  }
  *taken = result.Text(0, 0) == "t";
  return Status::Ok();
}

}  // namespace quorvane::pgstore
