// Reads the schema text from which quorvane-table makes a blank table: one field per line
// "NAME TYPE [LENGTH [DECIMALS]]", "#" starts a comment, "index TAG FIELDNAME" defines an index
// tag. A bad line gives an error naming the line number and what is wrong.
#pragma once

#include <string>
#include <string_view>

#include "engine/FieldDef.h"
#include "engine/Status.h"

namespace quorvane::engine {

// Requires: schema != nullptr. On success *schema holds the fields and tags in file order.
Status ParseSchema(std::string_view text, TableSchema* schema);

}  // namespace quorvane::engine
