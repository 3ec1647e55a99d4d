/*
 * Validates a table layout and reports the first broken rule as a kInvalid status whose text names
 * the culprit. CheckSchema drives the work: it passes each field through CheckFieldDef, then looks
 * at the index tags, which rely on the field names having been accepted already. Field and tag
 * names share one character and length check, and SameName decides every name comparison, so
 * duplicates, the reserved column and tag targets all follow the same case rule. Nothing is stored
 * or changed here.
 */
#include "storage/SchemaRules.h"

#include <string>

namespace quorvane::storage {

namespace {

// Folds A to Z only, whatever the locale; bytes of multi-byte characters pass unchanged, so
// accented letters that differ in case stay different.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

Status Invalid(std::string text) { return Status::Error(StatusCode::kInvalid, std::move(text)); }

// Ok when the name may stand as a field or tag name; what names it in the message is `what`.
Status CheckName(std::string_view what, std::string_view name) {
  if (name.empty()) return Invalid(std::string(what) + " has no name");
  if (name.size() > static_cast<size_t>(kMaxNameLength)) {
    return Invalid(std::string(what) + " name is longer than " + std::to_string(kMaxNameLength) +
                   " bytes: " + std::string(name));
  }
  for (char c : name) {
    // Where char is signed, a byte such as 0xC3 would be negative and fall under the 0x20 test;
    // the cast lets non-ASCII names through.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) {
      return Invalid(std::string(what) + " name holds a space or control character: '" +
                     std::string(name) + "'");
    }
  }
  return Status::Ok();
}

}  // namespace

Status CheckFieldDef(const FieldDef& field) {
  if (Status status = CheckName("a field", field.name); !status.ok()) return status;
  // "_RECNO" is refused too, since SQLite would see two columns of the same name in the records
  // table. Tag names do not pass here, so a tag may use it.
  if (SameName(field.name, kRecordNumberColumn)) {
    return Invalid("field name " + field.name + " is kept for the record number");
  }
  const int code = static_cast<int>(field.type);
  // The enum may hold any integer, so the range is settled before the type is used for the keyword
  // and the rules below.
  if (code < kMinFieldType || code > kMaxFieldType) {
    return Invalid("field " + field.name + " has an unknown type code " + std::to_string(code));
  }
  const std::string type(FieldTypeKeyword(field.type));
  if (field.type == FieldType::kNumeric) {
    if (field.length < 1 || field.length > kMaxNumericWidth) {
      return Invalid("field " + field.name + " (numeric) needs a width of 1 to " +
                     std::to_string(kMaxNumericWidth) + ", not " + std::to_string(field.length));
    }
    // Width 5 allows 0 to 4 decimals; width 1 allows only 0.
    if (field.decimals < 0 || field.decimals >= field.length) {
      return Invalid("field " + field.name + " (numeric " + std::to_string(field.length) +
                     ") needs 0 to " + std::to_string(field.length - 1) + " decimals, not " +
                     std::to_string(field.decimals));
    }
    return Status::Ok();
  }
  // Numeric fields have returned above, so this branch serves character, varchar and raw.
  if (TypeTakesLength(field.type)) {
    if (field.length < 1 || field.length > kMaxFieldLength) {
      return Invalid("field " + field.name + " (" + type + ") needs a length of 1 to " +
                     std::to_string(kMaxFieldLength) + ", not " + std::to_string(field.length));
    }
  } else if (field.length != 0) {
    return Invalid("field " + field.name + " (" + type + ") takes no length, not " +
                   std::to_string(field.length));
  }
  if (field.decimals != 0) {
    return Invalid("field " + field.name + " (" + type + ") takes no decimals, not " +
                   std::to_string(field.decimals));
  }
  return Status::Ok();
}

bool SameName(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] within bounds in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool TypeTakesLength(FieldType type) {
  return type == FieldType::kCharacter || type == FieldType::kNumeric ||
         type == FieldType::kVarChar || type == FieldType::kRaw;
}

Status CheckSchema(const TableSchema& schema) {
  if (schema.fields.empty()) return Invalid("the layout has no fields");
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    if (Status status = CheckFieldDef(schema.fields[i]); !status.ok()) return status;
    // Comparing with earlier fields only meets each pair once; the message gives the later field's
    // spelling.
    for (size_t j = 0; j < i; ++j) {
      if (SameName(schema.fields[i].name, schema.fields[j].name)) {
        return Invalid("field name " + schema.fields[i].name + " is used twice");
      }
    }
  }
  for (size_t i = 0; i < schema.tags.size(); ++i) {
    const IndexTag& tag = schema.tags[i];
    if (Status status = CheckName("an index tag", tag.name); !status.ok()) return status;
    for (size_t j = 0; j < i; ++j) {
      if (SameName(tag.name, schema.tags[j].name)) {
        return Invalid("index tag name " + tag.name + " is used twice");
      }
    }
    bool known = false;
    // An empty tag.field matches nothing, as no accepted field name is empty. Several tags may key
    // the same field.
    for (const FieldDef& field : schema.fields) known = known || SameName(field.name, tag.field);
    if (!known) return Invalid("index tag " + tag.name + " keys an unknown field " + tag.field);
  }
  return Status::Ok();
}

}  // namespace quorvane::storage
