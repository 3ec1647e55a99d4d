// Makes the field objects of a record layout: for each definition the field class of its kind
// (TStringField for a character field, TIntegerField for an integer field, ...). The one place
// that decides which class a definition gets, used by an opened table and by records made on
// their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/TField.h"
#include "engine/FieldDef.h"

namespace quorvane {

// tableName is the owning table object's name, which opens the message of a table error.
std::unique_ptr<TField> MakeField(const engine::FieldDef& def, int ordinal,
                                  const std::string& tableName);

// The fields of a layout, ordinal i for defs[i]. A character field wider than
// kMaxTextFieldSize raises the table error "Invalid field size", as opening such a table does.
std::vector<std::unique_ptr<TField>> MakeFields(const std::vector<engine::FieldDef>& defs,
                                                const std::string& tableName);

}  // namespace quorvane
