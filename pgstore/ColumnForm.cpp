#include "pgstore/ColumnForm.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/ValueForm.h"

namespace quorvane::pgstore {

using engine::Bytes;
using engine::FormOf;
using engine::StatusCode;
using engine::ValueForm;

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// COPY text ends a column at a tab and a row at a line feed, and a backslash starts an escape, so
// these bytes would break the row if written raw.
void AppendEscaped(std::string_view text, std::string* row) {
  for (char c : text) {
    switch (c) {
      case '\\':
        row->append("\\\\");
        break;
      case '\t':
        row->append("\\t");
        break;
      case '\n':
        row->append("\\n");
        break;
      case '\r':
        row->append("\\r");
        break;
      default:
        row->push_back(c);
    }
  }
}

// A bytea value in COPY text: the hex form "\x0a1b..", its backslash escaped.
void AppendHex(std::string_view bytes, std::string* row) {
  // This appends two backslashes and an x; COPY turns the pair into one, leaving the \x that marks
  // bytea hex input.
  row->append("\\\\x");
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    row->push_back(kHexDigits[byte >> 4]);
    row->push_back(kHexDigits[byte & 0x0f]);
  }
}

// Gives -1 for a character that is no hex digit, which ReadColumnText turns into kCorrupt.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Status Unreadable(const FieldDef& def, std::string_view text) {
  return Status::Error(StatusCode::kCorrupt, "field " + def.name + " holds '" + std::string(text) +
                                                 "', which is not a " + ColumnType(def));
}

// The server prints times with as many fraction digits as they have (none for a whole second);
// the stored form has exactly three.
bool TimeWithMilliseconds(std::string_view text, size_t clockAt, std::string* out) {
  // clockAt is where the eight characters of HH:MM:SS start: 0 in a time, 11 in a timestamp, after
  // the date and a space.
  if (text.size() < clockAt + 8) return false;
  const std::string_view fraction = text.substr(clockAt + 8);
  // A point and at most three digits may follow; a longer fraction would make the padding count 3
  // - digits.size() wrap around.
  if (!fraction.empty() && (fraction[0] != '.' || fraction.size() > 4)) return false;
  *out = std::string(text.substr(0, clockAt + 8)) + ".";
  // Zeros fill up on the right: "12:30:05.25" becomes "12:30:05.250", and "12:30:05" becomes
  // "12:30:05.000".
  const std::string digits(fraction.empty() ? "" : fraction.substr(1));
  *out += digits + std::string(3 - digits.size(), '0');
  return true;
}

// The copy supplies the terminating NUL that strtoll needs and a view lacks. Overflow shows only
// in errno, which strtoll never resets, hence the clearing before the call.
bool ReadInteger(std::string_view text, int64_t* number) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  *number = std::strtoll(copy.c_str(), &end, 10);
  // An empty text must be refused separately, because there end already points at the terminator;
  // trailing characters leave end short of it.
  return !copy.empty() && *end == '\0' && errno == 0;
}

bool ReadReal(std::string_view text, double* number) {
  const std::string copy(text);
  char* end = nullptr;
  *number = std::strtod(copy.c_str(), &end);
  return !copy.empty() && *end == '\0';
}

}  // namespace

std::string ColumnType(const FieldDef& def) {
  const engine::FieldTypeInfo* info = engine::FindFieldType(def.type);
  if (info == nullptr) return "text";
  switch (info->form) {
    case ValueForm::kFlag:
      return "boolean";
    case ValueForm::kFixedPoint: {
      const int precision = def.length - (def.decimals > 0 ? 1 : 0);
      return "numeric(" + std::to_string(precision) + "," + std::to_string(def.decimals) + ")";
    }
    case ValueForm::kReal:
      return "double precision";
    case ValueForm::kInteger32:
    case ValueForm::kRecordNumber:
      return "integer";
    case ValueForm::kInteger16:
      return "smallint";
    case ValueForm::kDate:
      return "date";
    case ValueForm::kTime:
      return "time(3) without time zone";
    case ValueForm::kTimestamp:
      return "timestamp(3) without time zone";
    case ValueForm::kSizedText:
      return "character varying(" + std::to_string(def.length) + ")";
    case ValueForm::kText:
      return "text";
    case ValueForm::kBytes:
    case ValueForm::kSizedBytes:
      return "bytea";
  }
  return "text";
}

Status CheckColumnForm(const FieldDef& def, const Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  const engine::FieldTypeInfo* info = engine::FindFieldType(def.type);
  const bool textColumn =
      info != nullptr && (info->form == ValueForm::kSizedText || info->form == ValueForm::kText);
  if (text == nullptr || !textColumn) return Status::Ok();
  const std::string kind =
      "field " + def.name + " (" + std::string(FieldTypeKeyword(def.type)) + ")";
  if (text->find('\0') != std::string::npos) {
    return Status::Error(StatusCode::kArgument,
                         kind + " does not take a text with a NUL byte on a database server");
  }
  for (char c : *text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x81 || byte == 0x8d || byte == 0x8f || byte == 0x90 || byte == 0x9d) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", byte);
      return Status::Error(StatusCode::kArgument,
                           kind + " does not take the byte " + hex +
                               " on a database server: it is no character in Windows-1252, the "
                               "tables' character set");
    }
  }
  return Status::Ok();
}

std::optional<std::string> ParameterText(const FieldDef& def, const Value& value) {
  if (engine::IsNull(value)) return std::nullopt;
  const Value stored = engine::StoredForm(def, value);
  switch (FormOf(def.type)) {
    case ValueForm::kBytes:
    case ValueForm::kSizedBytes: {
      // The COPY form less the escape of its backslash.
      std::string text;
      AppendHex(std::get<Bytes>(stored).data, &text);
      return text.substr(1);
    }
    case ValueForm::kFlag:
    case ValueForm::kFixedPoint:
    case ValueForm::kReal:
    case ValueForm::kInteger32:
    case ValueForm::kInteger16:
    case ValueForm::kRecordNumber: {
      std::string text;
      AppendCopyText(def, value, &text);
      return text;
    }
    default:
      return std::get<std::string>(stored);
  }
}

void AppendCopyText(const FieldDef& def, const Value& value, std::string* row) {
  if (engine::IsNull(value)) {
    row->append("\\N");
    return;
  }
  const Value stored = engine::StoredForm(def, value);
  switch (FormOf(def.type)) {
    case ValueForm::kFlag:
      row->push_back(std::get<int64_t>(stored) != 0 ? 't' : 'f');
      return;
    case ValueForm::kFixedPoint:
      row->append(engine::NumericText(def, std::get<double>(stored)));
      return;
    case ValueForm::kReal: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(stored));
      row->append(buffer);
      return;
    }
    case ValueForm::kInteger32:
    case ValueForm::kInteger16:
    case ValueForm::kRecordNumber:
      row->append(std::to_string(std::get<int64_t>(stored)));
      return;
    case ValueForm::kBytes:
    case ValueForm::kSizedBytes:
      AppendHex(std::get<Bytes>(stored).data, row);
      return;
    default:
      AppendEscaped(std::get<std::string>(stored), row);
      return;
  }
}

Status ReadColumnText(const FieldDef& def, std::string_view text, Value* value) {
  switch (FormOf(def.type)) {
    case ValueForm::kFlag:
      if (text != "t" && text != "f") return Unreadable(def, text);
      *value = int64_t{text == "t" ? 1 : 0};
      return Status::Ok();
    case ValueForm::kFixedPoint:
    case ValueForm::kReal: {
      double number = 0;
      if (!ReadReal(text, &number)) return Unreadable(def, text);
      *value = number;
      return Status::Ok();
    }
    case ValueForm::kInteger32:
    case ValueForm::kInteger16:
    case ValueForm::kRecordNumber: {
      int64_t number = 0;
      if (!ReadInteger(text, &number)) return Unreadable(def, text);
      *value = number;
      return Status::Ok();
    }
    case ValueForm::kTime:
    case ValueForm::kTimestamp: {
      std::string normal;
      if (!TimeWithMilliseconds(text, FormOf(def.type) == ValueForm::kTime ? 0 : 11, &normal)) {
        return Unreadable(def, text);
      }
      *value = std::move(normal);
      return Status::Ok();
    }
    case ValueForm::kBytes:
    case ValueForm::kSizedBytes: {
      // An even size keeps text[i + 1] in range, and at least two characters keep the reserve size
      // below from wrapping. A bare \x passes and gives empty bytes.
      if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) {
        return Unreadable(def, text);
      }
      Bytes bytes;
      bytes.data.reserve(text.size() / 2 - 1);
      for (size_t i = 2; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return Unreadable(def, text);
        // For "0a" high is 0 and low is 10, giving byte 10.
        bytes.data.push_back(static_cast<char>(high * 16 + low));
      }
      *value = std::move(bytes);
      return Status::Ok();
    }
    // Dates and character types need no conversion; their column text is already the stored form.
    default:
      *value = std::string(text);
      return Status::Ok();
  }
}

}  // namespace quorvane::pgstore
