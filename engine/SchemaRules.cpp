/*
 * Decides whether a table layout is acceptable and answers with the first rule it breaks.
 * CheckSchema tests the counts, then each field through CheckFieldDef, then repeats and tag
 * references through NameIndex. SameName and FoldedName share one ASCII folding, so comparing two
 * names directly and looking one up in an index agree.
 */
#include "engine/SchemaRules.h"

#include <algorithm>
#include <string>

namespace quorvane::engine {

namespace {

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
    // As a signed char, a byte of 0x80 or above would be negative and fail the test below;
    // unsigned, the bytes of UTF-8 letters are accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) {
      return Invalid(std::string(what) + " name holds a space or control character: '" +
                     std::string(name) + "'");
    }
  }
  return Status::Ok();
}

}  // namespace

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = LowerAscii(c);
  return folded;
}

// Sorting the pairs puts equal names side by side with the lowest position first, which Find and
// FirstRepeat both rely on. The names ID, Name, id become (id, 0), (id, 2), (name, 1). The folded
// copies are its own, so the views need to live only during this call.
NameIndex::NameIndex(const std::vector<std::string_view>& names) {
  sorted_.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) sorted_.emplace_back(FoldedName(names[i]), i);
  std::sort(sorted_.begin(), sorted_.end());
}

NameIndex NameIndex::OfFields(const std::vector<FieldDef>& fields) {
  std::vector<std::string_view> names;
  names.reserve(fields.size());
  for (const FieldDef& field : fields) names.push_back(field.name);
  return NameIndex(names);
}

std::optional<size_t> NameIndex::Find(std::string_view name) const {
  const std::string folded = FoldedName(name);
  // lower_bound stops at the first entry not below the key, so of several equal names the lowest
  // position is returned: 0 for "Id" in the example above.
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), folded,
                                   [](const std::pair<std::string, size_t>& entry,
                                      const std::string& key) { return entry.first < key; });
  if (at == sorted_.end() || at->first != folded) return std::nullopt;
  return at->second;
}

std::optional<size_t> NameIndex::FirstRepeat() const {
  // Equal names lie together, by position: each entry after the first of its run repeats a name
  // before it, and the earliest such position is the first repeat.
  std::optional<size_t> first;
  // The whole list is walked, because name order is not position order: for a, b, B, A the run of
  // a gives 3 first, then the run of b gives 2, which is the answer.
  for (size_t i = 1; i < sorted_.size(); ++i) {
    if (sorted_[i].first == sorted_[i - 1].first && (!first || sorted_[i].second < *first)) {
      first = sorted_[i].second;
    }
  }
  return first;
}

Status CheckFieldDef(const FieldDef& field) {
  return CheckFieldDef(field, field.length, field.decimals);
}

// The numbers are compared as 64-bit values, so a stored length of 4294967297 is refused rather
// than narrowed to 1.
Status CheckFieldDef(const FieldDef& field, int64_t length, int64_t decimals) {
  if (Status status = CheckName("a field", field.name); !status.ok()) return status;
  if (SameName(field.name, kRecordNumberColumn)) {
    return Invalid("field name " + field.name + " is kept for the record number");
  }
  // The code may come from a file and match no known type, so its range is tested before
  // FieldTypeKeyword and FormOf are given the type.
  const int code = static_cast<int>(field.type);
  if (code < kMinFieldType || code > kMaxFieldType) {
    return Invalid("field " + field.name + " has an unknown type code " + std::to_string(code));
  }
  const std::string type(FieldTypeKeyword(field.type));
  if (FormOf(field.type) == ValueForm::kFixedPoint) {
    if (length < 1 || length > kMaxNumericWidth) {
      return Invalid("field " + field.name + " (" + type + ") needs a width of 1 to " +
                     std::to_string(kMaxNumericWidth) + ", not " + std::to_string(length));
    }
    // The width is known to be at least 1 here, so the range in the message makes sense: width 5
    // allows 0 to 4 decimals, and width 1 allows only 0.
    if (decimals < 0 || decimals >= length) {
      return Invalid("field " + field.name + " (" + type + " " + std::to_string(length) +
                     ") needs 0 to " + std::to_string(length - 1) + " decimals, not " +
                     std::to_string(decimals));
    }
    return Status::Ok();
  }
  if (TypeTakesLength(field.type)) {
    if (length < 1 || length > kMaxFieldLength) {
      return Invalid("field " + field.name + " (" + type + ") needs a length of 1 to " +
                     std::to_string(kMaxFieldLength) + ", not " + std::to_string(length));
    }
  } else if (length != 0) {
    return Invalid("field " + field.name + " (" + type + ") takes no length, not " +
                   std::to_string(length));
  }
  // Reached by types with and without a length, so a character field with decimals is refused as
  // well.
  if (decimals != 0) {
    return Invalid("field " + field.name + " (" + type + ") takes no decimals, not " +
                   std::to_string(decimals));
  }
  return Status::Ok();
}

bool SameName(std::string_view a, std::string_view b) {
  // Folding replaces byte for byte and keeps the length, so names of different sizes cannot be the
  // same.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

Status CheckSchema(const TableSchema& schema) {
  if (schema.fields.empty()) return Invalid("the layout has no fields");
  // The counts come first, so that an oversized layout is refused before any work per field or
  // tag.
  if (schema.fields.size() > kMaxFieldCount) {
    return Invalid("the layout has " + std::to_string(schema.fields.size()) +
                   " fields; a table has at most " + std::to_string(kMaxFieldCount));
  }
  if (schema.tags.size() > kMaxTagCount) {
    return Invalid("the layout has " + std::to_string(schema.tags.size()) +
                   " index tags; a table has at most " + std::to_string(kMaxTagCount));
  }
  for (const FieldDef& field : schema.fields) {
    if (Status status = CheckFieldDef(field); !status.ok()) return status;
  }
  // Built once, this index serves both the search for repeats and the lookup of each tag's field.
  const NameIndex fields = NameIndex::OfFields(schema.fields);
  if (const std::optional<size_t> repeat = fields.FirstRepeat()) {
    return Invalid("field name " + schema.fields[*repeat].name + " is used twice");
  }
  std::vector<std::string_view> tagNames;
  for (const IndexTag& tag : schema.tags) {
    if (Status status = CheckName("an index tag", tag.name); !status.ok()) return status;
    tagNames.push_back(tag.name);
  }
  // Tags are compared only with each other, so a tag may carry the name of a field. With tags ID
  // and id the message names the second, id.
  if (const std::optional<size_t> repeat = NameIndex(tagNames).FirstRepeat()) {
    return Invalid("index tag name " + schema.tags[*repeat].name + " is used twice");
  }
  for (const IndexTag& tag : schema.tags) {
    // Several tags may key the same field; only a field name that the layout lacks is refused.
    if (!fields.Find(tag.field)) {
      return Invalid("index tag " + tag.name + " keys an unknown field " + tag.field);
    }
  }
  return Status::Ok();
}

}  // namespace quorvane::engine
