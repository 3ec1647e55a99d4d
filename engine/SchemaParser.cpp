/*
 * Turns schema text into a table layout, line by line: a line loses its comment, is split into
 * words, and becomes either an index tag or a field. Fields are checked as they are read, tags
 * only after the last line, and the first fault ends the parse with its line number. The layout is
 * built in a local and moved out at the end, so a failed parse leaves the caller's schema
 * untouched.
 */
#include "engine/SchemaParser.h"

#include <cassert>
#include <set>
#include <string>
#include <vector>

#include "engine/SchemaRules.h"

namespace quorvane::engine {

namespace {

// The words are views into the caller's text, so whatever must outlive it is copied into a string.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    // Blanks at the end of a line leave start equal to at, and no empty word is added.
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

std::string Lower(std::string_view word) {
  std::string text(word);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A count of at most five digits (lengths and decimals are at most 65535).
bool ReadCount(std::string_view word, int* count) {
  // Five digits make 99999 at most, so the sum below cannot overflow an int. A length of 70000
  // passes here and is refused by CheckFieldDef.
  if (word.empty() || word.size() > 5) return false;
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *count = value;
  return true;
}

Status LineError(int line, const std::string& text) {
  return Status::Error(StatusCode::kInvalid, "line " + std::to_string(line) + ": " + text);
}

}  // namespace

Status ParseSchema(std::string_view text, TableSchema* schema) {
  assert(schema != nullptr);
  TableSchema result;
  std::vector<int> tagLines;    // the line of each tag, for its error
  std::set<std::string> names;  // the field names so far, folded, to find a repeat in O(log n)
  int lineNumber = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // On a last line without a newline this lands one past the end, which still ends the loop.
    at = end + 1;
    ++lineNumber;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    // Words splits at spaces and tabs only, so with CRLF line ends the last word would otherwise
    // be "10\r" and fail as a number.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;

    // The first word decides the kind of line in any letter case, so "INDEX" starts an index line
    // too.
    if (Lower(words[0]) == "index") {
      if (words.size() != 3) return LineError(lineNumber, "an index line is: index TAG FIELDNAME");
      result.tags.push_back(IndexTag{std::string(words[1]), std::string(words[2])});
      tagLines.push_back(lineNumber);
      continue;
    }

    if (words.size() < 2 || words.size() > 4) {
      return LineError(lineNumber, "a field line is: NAME TYPE [LENGTH [DECIMALS]]");
    }
    FieldDef field;
    field.name = std::string(words[0]);
    const std::optional<FieldType> type = FieldTypeFromKeyword(Lower(words[1]));
    if (!type) return LineError(lineNumber, "unknown type '" + std::string(words[1]) + "'");
    field.type = *type;
    if (words.size() >= 3 && !ReadCount(words[2], &field.length)) {
      return LineError(lineNumber, "the length '" + std::string(words[2]) + "' is not a number");
    }
    if (words.size() == 4 && !ReadCount(words[3], &field.decimals)) {
      return LineError(lineNumber, "the decimals '" + std::string(words[3]) + "' are not a number");
    }
    if (words.size() == 2 && TypeTakesLength(field.type)) {
      return LineError(lineNumber,
                       "field " + field.name + " (" + std::string(words[1]) + ") needs a length");
    }
    if (Status status = CheckFieldDef(field); !status.ok()) {
      return LineError(lineNumber, status.text());
    }
    // The set holds folded names, so "Id" after "ID" is refused, at the line of the second one.
    if (!names.insert(FoldedName(field.name)).second) {
      return LineError(lineNumber, "field name " + field.name + " is used twice");
    }
    // Tested before the field is added: field 1024 is taken and the line of the next one gets the
    // error.
    if (result.fields.size() == kMaxFieldCount) {
      return LineError(lineNumber,
                       "a table has at most " + std::to_string(kMaxFieldCount) + " fields");
    }
    result.fields.push_back(std::move(field));
  }
  if (result.fields.empty()) {
    return Status::Error(StatusCode::kInvalid, "the schema defines no fields");
  }
  // Tags are checked once every field is known, so an index line may stand anywhere.
  for (size_t i = 0; i < result.tags.size(); ++i) {
    // Each round checks the tags up to number i. The fields and the earlier tags have passed by
    // then, so a failure belongs to the newest tag and tagLines[i] is its line. If the second of
    // three tags is bad, round 0 passes and round 1 reports it.
    TableSchema probe{result.fields, {result.tags.begin(), result.tags.begin() + i + 1}};
    if (Status status = CheckSchema(probe); !status.ok()) {
      return LineError(tagLines[i], status.text());
    }
  }
  *schema = std::move(result);
  return Status::Ok();
}

}  // namespace quorvane::engine
