/*
 * Finds values that lost their end when stored in a text or bytes field. The constructor works out
 * once which mapped columns and constants fill such fields, and Find goes through that list for
 * each record. Find compares the source text with the field's length but takes what was kept from
 * the record, so the record must be filled first.
 */
#include "import/preflight/CutValues.h"

#include <algorithm>
#include <string_view>
#include <variant>

#include "import/reading/VisibleText.h"

namespace quorvane {
namespace {

// The field's stored text or bytes ("" when it is empty).
std::string_view StoredText(const TField& field) {
  if (const auto* text = std::get_if<std::string>(&field.Value())) return *text;
  if (const auto* bytes = std::get_if<engine::Bytes>(&field.Value())) return bytes->data;
  return {};
}

}  // namespace

// The places keep pointers into profile.mapping and profile.constants, so both must stay alive and
// unmoved as long as this object is used.
CutValues::CutValues(const ImportProfile& profile, const MappingColumns& columns,
                     const std::vector<engine::FieldDef>& fields) {
  const auto watch = [&](int ordinal, const FillPlace& place) {
    if (ordinal < 0 || ordinal >= static_cast<int>(fields.size())) return;
    const engine::FieldDef& def = fields[static_cast<size_t>(ordinal)];
    const FieldKind kind = KindOf(def);
    if (kind != FieldKind::kText && kind != FieldKind::kBytes) return;
    // A negative length becomes 0 before the cast; as a size_t, -1 would be a huge size that no
    // text exceeds.
    watched_.push_back({place, ordinal, static_cast<size_t>(std::max(def.length, 0))});
  };
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    const MappingColumns::Column& box = columns.columns()[i];
    if (box.empty || !box.isNumber || box.columnNumber < 1) continue;
    FillPlace place;
    place.mapping = &profile.mapping[i];
    place.columnNumber = box.columnNumber;
    watch(profile.mapping[i].ordinal, place);
  }
  for (const ConstantEntry& entry : profile.constants) {
    FillPlace place;
    place.constant = &entry;
    watch(entry.ordinal, place);
  }
}

void CutValues::Find(const FieldList& fields, RecordFields& record,
                     const std::function<void(const CutValue&)>& cut) const {
  for (const Watched& watched : watched_) {
    const std::string_view text = watched.place.constant != nullptr
                                      ? watched.place.constant->text
                                      : fields[static_cast<size_t>(watched.place.columnNumber - 1)];
    // A text of blanks only is held empty however long it is: nothing of it is lost.
    if (text.size() <= watched.size || text.find_first_not_of(' ') == std::string_view::npos) {
      continue;
    }
    const TField& field = record.Fields(watched.ordinal);
    CutValue value;
    value.place = watched.place;
    value.fieldName = field.FieldName();
    // Both lengths count bytes: "Hamburg" in a field that kept "Hambu" gives from 7 and to 5.
    value.from = text.size();
    value.stored = StoredText(field);
    value.to = value.stored.size();
    value.utf8 = IsUtf8(text);
    cut(value);
  }
}

}  // namespace quorvane
