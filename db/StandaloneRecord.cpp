/*
 * Makes its fields with the MakeFields call a table's open uses, but binds none, so each keeps its
 * own value.
 */
#include "db/StandaloneRecord.h"

#include "db/FieldFactory.h"

namespace quorvane {

StandaloneRecord::StandaloneRecord(const std::vector<engine::FieldDef>& defs,
                                   const std::string& tableName) {
  fields_ = MakeFields(defs, tableName);
}

void StandaloneRecord::Clear() {
  for (auto& field : fields_) field->Clear();
}

}  // namespace quorvane
