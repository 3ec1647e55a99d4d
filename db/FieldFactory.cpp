/*
 * Turns engine field definitions into field objects by switching on the kind KindOf gives each
 * one. MakeFields handles a whole layout in two passes, first checking text widths, then calling
 * MakeField for each definition, so single fields and full layouts share one mapping. MakeField on
 * its own does not check the width.
 */
#include "db/FieldFactory.h"

#include "db/DatabaseErrors.h"

namespace quorvane {

std::unique_ptr<TField> MakeField(const engine::FieldDef& def, int ordinal,
                                  const std::string& tableName) {
  // With no default label, a compiler can warn when a new FieldKind has no case here.
  switch (KindOf(def)) {
    case FieldKind::kText:
      return std::make_unique<TStringField>(def, ordinal, tableName);
    case FieldKind::kMemo:
      return std::make_unique<TMemoField>(def, ordinal, tableName);
    case FieldKind::kBlob:
      return std::make_unique<TBlobField>(def, ordinal, tableName);
    case FieldKind::kBytes:
      return std::make_unique<TBytesField>(def, ordinal, tableName);
    case FieldKind::kLogical:
      return std::make_unique<TBooleanField>(def, ordinal, tableName);
    case FieldKind::kShortInt:
      return std::make_unique<TSmallintField>(def, ordinal, tableName);
    case FieldKind::kInteger:
      return std::make_unique<TIntegerField>(def, ordinal, tableName);
    case FieldKind::kAutoInc:
      return std::make_unique<TAutoIncField>(def, ordinal, tableName);
    case FieldKind::kFloat:
      return std::make_unique<TFloatField>(def, ordinal, tableName);
    case FieldKind::kCurrency:
      return std::make_unique<TCurrencyField>(def, ordinal, tableName);
    case FieldKind::kDate:
      return std::make_unique<TDateField>(def, ordinal, tableName);
    case FieldKind::kTime:
      return std::make_unique<TTimeField>(def, ordinal, tableName);
    case FieldKind::kDateTime:
      return std::make_unique<TDateTimeField>(def, ordinal, tableName);
  }
  // Reached only when the kind matches no case; the field is then held as bytes.
  return std::make_unique<TBytesField>(def, ordinal, tableName);
}

std::vector<std::unique_ptr<TField>> MakeFields(const std::vector<engine::FieldDef>& defs,
                                                const std::string& tableName) {
  for (const engine::FieldDef& def : defs) {
    // Runs before any field is made. A width equal to kMaxTextFieldSize passes, and other kinds
    // are not limited here.
    if (KindOf(def) == FieldKind::kText && def.length > kMaxTextFieldSize) {
      RaiseTableError(tableName, "Invalid field size");
    }
  }
  std::vector<std::unique_ptr<TField>> fields;
  fields.reserve(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    fields.push_back(MakeField(defs[i], static_cast<int>(i), tableName));
  }
  return fields;
}

}  // namespace quorvane
