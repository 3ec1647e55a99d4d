// Each kind's setters write the stored form its type takes (engine/ValueForm.h): a logical
// field 0 or 1, a numeric field its value by the fixed-point rule (engine/FixedPoint.h), the
// calendar kinds their texts (engine/CalendarText.h). A text field's text is cut to its size (a
// UTF-8 text at the last whole character that fits, other bytes at the size) and a text of blanks
// only is held empty; a bytes field's value is cut to its size.
#include "db/TField.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "db/DatabaseErrors.h"
#include "db/TAdsTable.h"
#include "engine/FixedPoint.h"
#include "platform/Exceptions.h"
#include "platform/Utf8.h"

namespace quorvane {

namespace {

// A field that stores its value by the fixed-point rule (a numeric field).
bool IsFixedPoint(const engine::FieldDef& def) {
  const engine::FieldTypeInfo* info = engine::FindFieldType(def.type);
  return info != nullptr && info->form == engine::ValueForm::kFixedPoint;
}

}  // namespace

TField::TField(engine::FieldDef def, int ordinal, std::string tableName)
    : def_(std::move(def)),
      ordinal_(ordinal),
      tableName_(std::move(tableName)),
      kind_(KindOf(def_)),
      fixedPoint_(IsFixedPoint(def_)) {}

const engine::Value TField::kEmptyValue;

void TField::CheckSettable() const {
  if (table_ != nullptr && !table_->HasPending()) {
    throw EDatabaseError(tableName_ + ": Dataset not in edit or insert mode");
  }
}

void TField::CheckKind(KindSet kinds, const char* typeName) const {
  if ((kinds & KindBit(kind_)) == 0) {
    throw EDatabaseError(
        Format("Cannot access field '%s' as type %s", def_.name.c_str(), typeName));
  }
  CheckSettable();
}

void TField::CheckRange(int64_t value, int64_t low, int64_t high) const {
  if (value < low || value > high) {
    throw EDatabaseError(
        Format("%lld is not a valid value for field '%s'. The allowed range is "
               "%lld to %lld",
               static_cast<long long>(value), def_.name.c_str(), static_cast<long long>(low),
               static_cast<long long>(high)));
  }
}

void TField::CheckNumericWidth(const std::string& fixedText) const {
  if (fixedText.size() > static_cast<size_t>(def_.length)) {
    RaiseTableError(tableName_, "Numeric out of range.");
  }
}

void TField::BindTable(const TAdsTable* table, engine::Value* slot) {
  // Requires: slot holds no value yet.
  assert(slot != nullptr && engine::IsNull(*slot));
  table_ = table;
  value_ = slot;
}

void TField::KeepBuffer() {
  std::string* held = std::get_if<std::string>(value_);
  if (held == nullptr) {
    if (auto* bytes = std::get_if<engine::Bytes>(value_)) held = &bytes->data;
  }
  if (held != nullptr && held->capacity() > spare_.capacity()) spare_ = std::move(*held);
}

void TField::Assign(engine::Value value) {
  KeepBuffer();
  *value_ = std::move(value);
  stale_ = false;
  assigned_ = true;
}

namespace {

// Copies text over `to`, in its buffer where that is large enough. The plain copy (clear, then
// append) is the usual one; a text that lies in `to` itself (a field given its own value) goes
// through assign, which copies from the buffer it overwrites in the right order.
void CopyText(std::string_view text, std::string& to) {
  const std::less_equal<const char*> notAfter;
  const bool inside =
      notAfter(to.data(), text.data()) && notAfter(text.data(), to.data() + to.size());
  if (inside) {
    to.assign(text);
  } else {
    to.clear();
    to.append(text);
  }
}

}  // namespace

void TField::AssignText(std::string_view value) {
  if (auto* held = std::get_if<std::string>(value_)) {
    CopyText(value, *held);
  } else {
    KeepBuffer();
    spare_.assign(value);
    value_->emplace<std::string>(std::move(spare_));
    spare_.clear();
  }
  stale_ = false;
  assigned_ = true;
}

void TField::AssignBytes(std::string_view value) {
  if (auto* held = std::get_if<engine::Bytes>(value_)) {
    held->data.assign(value);
  } else {
    KeepBuffer();
    spare_.assign(value);
    value_->emplace<engine::Bytes>(engine::Bytes{std::move(spare_)});
    spare_.clear();
  }
  stale_ = false;
  assigned_ = true;
}

void TField::ResetForAppend() {
  stale_ = !engine::IsNull(*value_);
  assigned_ = false;
}

bool TField::KeepEarlierValue(const engine::Value& earlier) {
  if (!stale_ || !(*value_ == earlier)) return false;
  stale_ = false;
  assigned_ = true;
  return true;
}

void TField::EmptyStaleSlot() {
  if (!stale_) return;
  KeepBuffer();
  value_->emplace<std::monostate>();
  stale_ = false;
}

void TField::Clear() {
  CheckSettable();
  Assign(std::monostate{});
}

void TField::SetAsBoolean(bool value) {
  CheckKind(Kinds({FieldKind::kLogical}), "Boolean");
  Assign(int64_t{value ? 1 : 0});
}

void TField::SetNumeric(double value) {
  const std::optional<double> stored =
      engine::FixedPointValue(value, def_.length, std::max(def_.decimals, 0));
  if (!stored) RaiseTableError(tableName_, "Numeric out of range.");
  Assign(*stored);
}

void TField::SetAsInteger(int64_t value) {
  CheckKind(Kinds({FieldKind::kShortInt, FieldKind::kInteger, FieldKind::kAutoInc,
                   FieldKind::kFloat, FieldKind::kCurrency}),
            "Integer");
  constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
  constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
  switch (kind_) {
    case FieldKind::kShortInt:
      CheckRange(value, -32768, 32767);
      if (fixedPoint_) {
        // A short-integer numeric field takes the whole number as it is; only its width binds.
        CheckNumericWidth(std::to_string(value));
        Assign(static_cast<double>(value));
      } else {
        Assign(value);
      }
      return;
    case FieldKind::kInteger:
    case FieldKind::kAutoInc:
      CheckRange(value, kInt32Min, kInt32Max);
      Assign(value);
      return;
    default:  // floating and currency take the value as a number
      if (fixedPoint_) {
        SetNumeric(static_cast<double>(value));
      } else {
        Assign(static_cast<double>(value));
      }
      return;
  }
}

void TField::SetAsFloat(double value) {
  CheckKind(Kinds({FieldKind::kFloat, FieldKind::kCurrency}), "Float");
  if (fixedPoint_) {
    SetNumeric(value);
    return;
  }
  if (std::isnan(value)) {
    // The table file has no form for "not a number"; it would come back empty.
    throw EDatabaseError(Format("Invalid floating point value for field '%s'", def_.name.c_str()));
  }
  Assign(value);
}

void TField::SetAsDate(const CivilDate& value) {
  CheckKind(Kinds({FieldKind::kDate}), "Date");
  if (!IsValidDate(value)) {
    throw EDatabaseError(Format("Invalid date for field '%s'", def_.name.c_str()));
  }
  Assign(engine::DateForm(value));
}

void TField::SetAsTime(const TimeOfDay& value) {
  CheckKind(Kinds({FieldKind::kTime}), "Time");
  if (!engine::IsValidTime(value)) {
    throw EDatabaseError(Format("Invalid time for field '%s'", def_.name.c_str()));
  }
  Assign(engine::TimeForm(value));
}

void TField::SetAsDateTime(const CivilDateTime& value) {
  CheckKind(Kinds({FieldKind::kDateTime}), "DateTime");
  if (!IsValidDate(value.date) || !engine::IsValidTime(value.time)) {
    throw EDatabaseError(Format("Invalid date and time for field '%s'", def_.name.c_str()));
  }
  Assign(engine::TimestampForm(value));
}

void TField::SetAsText(std::string_view value) {
  CheckKind(Kinds({FieldKind::kText, FieldKind::kMemo, FieldKind::kBlob, FieldKind::kBytes}),
            "String");
  if (kind_ == FieldKind::kBlob || kind_ == FieldKind::kBytes) {
    SetAsBytes(value);
    return;
  }
  if (kind_ == FieldKind::kText) {
    // Cut without splitting a character of a UTF-8 text (a lone lead byte would change it).
    const size_t length = static_cast<size_t>(std::max(def_.length, 0));
    if (value.size() > length) value = CutText(value, length);
    // A text of blanks only is the same as no text: it is held empty.
    if (value.find_first_not_of(' ') == std::string_view::npos) value = {};
  }
  if (value.empty()) {
    Assign(std::monostate{});
  } else {
    AssignText(value);
  }
}

void TField::SetAsBytes(std::string_view value) {
  CheckKind(Kinds({FieldKind::kBlob, FieldKind::kBytes}), "Bytes");
  if (kind_ == FieldKind::kBytes) {
    value = value.substr(0, static_cast<size_t>(std::max(def_.length, 0)));
  }
  if (value.empty()) {
    Assign(std::monostate{});
  } else {
    AssignBytes(value);
  }
}

}  // namespace quorvane
