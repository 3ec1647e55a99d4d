#include "tablefiles/EnginePath.h"

#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

engine::Status CheckEngineCanOpen(const std::string& path) {
  sqlite::Connection db;
  // immutable: a look that takes no lock and makes no file beside it.
  int code = db.OpenReadOnly(path, "immutable=1");
  if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "SELECT count(*) FROM sqlite_schema");
  if (code != SQLITE_OK) {
    return engine::Status::Error(engine::StatusCode::kInvalid, "the engine cannot open " + path +
                                                                   " (" + db.ErrorText(code) + ")");
  }
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
