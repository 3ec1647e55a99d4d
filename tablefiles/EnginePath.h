// Whether the engine can open a file by its path: SQLite refuses a path longer than its limit
// (the whole path, from the root), which a data directory deep enough reaches.
#pragma once

#include <string>

#include "engine/Status.h"

namespace quorvane::tablefiles {

// Opens the existing file read-only through SQLite and reads its schema; kInvalid with SQLite's
// reason when it cannot (a path too long for it, a file that is no database).
engine::Status CheckEngineCanOpen(const std::string& path);

}  // namespace quorvane::tablefiles
