// The layout of a table: its fields in record order (name, engine type, length, decimals) and
// its index tags. Shared by the table file, the schema parser and the component layer. What each
// engine type is lives in FieldTypes.h.
#pragma once

#include <string>
#include <vector>

#include "engine/FieldTypes.h"

namespace quorvane::engine {

struct FieldDef {
  std::string name;
  FieldType type = FieldType::kCharacter;
  int length = 0;    // characters for character/numeric/raw/varchar; 0 where the type has none
  int decimals = 0;  // numeric only
};

struct IndexTag {
  std::string name;
  std::string field;  // the name of the field it keys
};

struct TableSchema {
  std::vector<FieldDef> fields;  // record order: position = field ordinal
  std::vector<IndexTag> tags;
};

}  // namespace quorvane::engine
