/*
 * Turns stored values into CSV text in two steps: CellText picks the plain text by the alternative
 * the value holds and its field's form, then CsvCell quotes it where needed. The line functions
 * join such cells with commas in the order of the field list.
 */
#include "tools/DumpText.h"

#include <cassert>
#include <charconv>

#include "engine/FieldTypes.h"
#include "engine/ValueForm.h"

namespace quorvane {

namespace {

using engine::FormOf;
using engine::ValueForm;

std::string ShortestReal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string Hex(const std::string& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(data.size() * 2);
  for (char c : data) {
    // A plain char may be negative and would then index outside kDigits; byte 0xAF gives digits 10
    // and 15, "af".
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace

std::string CellText(const engine::FieldDef& def, const engine::Value& value) {
  // A null and an empty text both come out as an empty cell.
  if (engine::IsNull(value)) return std::string();
  if (const auto* number = std::get_if<int64_t>(&value)) {
    // Flags share the integer alternative, so only the field's type tells them from numbers.
    if (FormOf(def.type) == ValueForm::kFlag) return *number != 0 ? "true" : "false";
    return std::to_string(*number);
  }
  if (const auto* real = std::get_if<double>(&value)) {
    if (FormOf(def.type) == ValueForm::kFixedPoint) return engine::NumericText(def, *real);
    return ShortestReal(*real);
  }
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return Hex(std::get<engine::Bytes>(value).data);
}

std::string CsvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // The text a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CsvHeaderLine(const std::vector<engine::FieldDef>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i > 0 ? "," : "") + CsvCell(fields[i].name);
  return line + "\r\n";
}

std::string CsvRecordLine(const std::vector<engine::FieldDef>& fields,
                          const std::vector<engine::Value>& record) {
  // Values past the last field are ignored; a build with NDEBUG drops this check.
  assert(record.size() >= fields.size());
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvCell(CellText(fields[i], record[i]));
  }
  return line + "\r\n";
}

}  // namespace quorvane
