// Reads a schema file (the text form of a table's record layout, as data/customer.schema) and
// parses it. The refusals name the file: "cannot read schema file: PATH (REASON)" when it cannot
// be read, "schema file PATH: REASON" when its text is not a valid schema.
#pragma once

#include <string>

#include "engine/FieldDef.h"
#include "engine/Status.h"

namespace quorvane {

// Requires: schema != nullptr.
engine::Status LoadSchemaFile(const std::string& path, engine::TableSchema* schema);

}  // namespace quorvane
