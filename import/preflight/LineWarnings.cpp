/*
 * Turns each line that the check reads into warnings about what the import would do with it, then
 * adds those about the file as a whole. Add feeds every line to the survey, settles an empty one
 * at once, and takes the others through the quote, header row, cut value, number, text and decimal
 * comma checks. A refused line goes to Refused first, and Add then leaves its record alone. Finish
 * comes after the last line, since it draws on the counts and sizes that Add gathered.
 */
#include "import/preflight/LineWarnings.h"

#include <optional>
#include <vector>

#include "import/reading/CtrlZTail.h"
#include "import/reading/Delimiter.h"
#include "import/reading/VisibleText.h"
#include "import/run/EntryPlace.h"

namespace quorvane {
namespace {

// How much of a value a warning shows.
constexpr size_t kShownCharacters = 30;

std::string At(int64_t lineNumber) { return "line " + std::to_string(lineNumber); }

// The page's captions and the table's field names: what a header row's texts would be.
std::vector<std::string_view> TitlesOf(const ImportProfile& profile,
                                       const engine::TableSchema& schema) {
  // These are views, not copies: the captions and field names must outlive whatever keeps the
  // titles.
  std::vector<std::string_view> titles;
  for (const MappingEntry& entry : profile.mapping) titles.push_back(entry.caption);
  for (const engine::FieldDef& field : schema.fields) titles.push_back(field.name);
  return titles;
}

// Wider than the kinds that are watched: an integer field in the next column also makes the pair
// two numbers side by side.
bool IsNumberKind(FieldKind kind) {
  return kind == FieldKind::kFloat || kind == FieldKind::kCurrency ||
         kind == FieldKind::kShortInt || kind == FieldKind::kInteger || kind == FieldKind::kAutoInc;
}

// The columns that feed a floating or currency field: where a decimal comma would split a number.
// Under a decimal point, one whose next column feeds a number field too is left out: two number
// columns side by side ("5,20") are the plainer reading there.
std::vector<DecimalCommaGuess::Watched> NumberColumns(const ImportProfile& profile,
                                                      const MappingColumns& columns,
                                                      const engine::TableSchema& schema,
                                                      char decimalSeparator) {
  // The kind of field each column feeds, by the first box that takes it.
  const auto kindOf = [&](int column) -> std::optional<FieldKind> {
    for (size_t i = 0; i < profile.mapping.size(); ++i) {
      const MappingColumns::Column& box = columns.columns()[i];
      const int ordinal = profile.mapping[i].ordinal;
      if (box.empty || !box.isNumber || box.columnNumber != column) continue;
      // An ordinal outside the table has no kind; the search goes on, so a later box on the same
      // column can still give one.
      if (ordinal < 0 || ordinal >= static_cast<int>(schema.fields.size())) continue;
      return KindOf(schema.fields[static_cast<size_t>(ordinal)]);
    }
    return std::nullopt;
  };
  std::vector<DecimalCommaGuess::Watched> watched;
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    const MappingColumns::Column& box = columns.columns()[i];
    if (box.empty || !box.isNumber || box.columnNumber < 1) continue;
    const std::optional<FieldKind> kind = kindOf(box.columnNumber);
    if (!kind || (*kind != FieldKind::kFloat && *kind != FieldKind::kCurrency)) continue;
    const std::optional<FieldKind> next = kindOf(box.columnNumber + 1);
    // Say columns 3 and 4 feed a currency and an integer field: under a decimal point column 3 is
    // left out, under a decimal comma it stays watched.
    if (decimalSeparator != ',' && next && IsNumberKind(*next)) continue;
    const int ordinal = profile.mapping[i].ordinal;
    watched.push_back(
        {box.columnNumber, VisibleText(schema.fields[static_cast<size_t>(ordinal)].name)});
  }
  return watched;
}

// What a cut value's warning says after "line K, ".
std::string CutText(const ImportProfile& profile, const CutValue& cut) {
  std::string text = EntryPlace(profile, cut.place) + " (" + VisibleText(cut.fieldName) +
                     "): cut from " + std::to_string(cut.from) + " to " +
                     Counted(static_cast<int64_t>(cut.to), "byte", "bytes");
  // Text that is not valid UTF-8 is reported by its sizes alone, since the step to a character's
  // start below relies on the encoding.
  if (cut.utf8) {
    // The end of what is stored, where the cut is, from the start of a character.
    std::string_view shown = cut.stored;
    std::string lead;
    if (shown.size() > kShownCharacters) {
      size_t from = shown.size() - kShownCharacters;
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so the start moves forward past
      // them. Of 40 stored bytes the last 30 begin at byte 10; if that one continues a character
      // and byte 11 does not, 29 bytes are shown.
      while (from < shown.size() && (static_cast<unsigned char>(shown[from]) & 0xC0) == 0x80) {
        ++from;
      }
      shown = shown.substr(from);
      lead = "...";
    }
    text += ", stored as " + lead + QuotedVisibleText(shown, kShownCharacters);
  }
  return text;
}

}  // namespace

// The survey's callback holds this object's address, which is why the class cannot be copied.
// FieldOf reads profile_, columns_ and schema_, so these must stay declared before survey_. For a
// delimiter other than the comma the decimal comma guess gets no columns to watch and never gives
// its hint.
LineWarnings::LineWarnings(const ImportProfile& profile, const MappingColumns& columns,
                           const engine::TableSchema& schema, const SourceReading& reading,
                           char decimalSeparator)
    : profile_(profile),
      columns_(columns),
      schema_(schema),
      reading_(reading),
      survey_(reading, [this](int column) { return FieldOf(column); }),
      header_(TitlesOf(profile, schema)),
      cutValues_(profile, columns, schema.fields),
      decimalCommas_(reading.delimiter == kCommaDelimiter
                         ? NumberColumns(profile, columns, schema, decimalSeparator)
                         : std::vector<DecimalCommaGuess::Watched>{}),
      texts_(profile, columns, schema, reading),
      numbers_(profile, columns, schema, decimalSeparator),
      quotes_("more line begins a value with a double quote",
              "more lines begin a value with a double quote"),
      empty_("more line is empty", "more lines are empty"),
      cuts_("more value is cut", "more values are cut") {}

// The first box on the column whose field has a name wins; one whose ordinal gives no name is
// passed over for the next.
std::string LineWarnings::FieldOf(int column) const {
  for (size_t i = 0; i < profile_.mapping.size(); ++i) {
    const MappingColumns::Column& box = columns_.columns()[i];
    if (!box.empty && box.isNumber && box.columnNumber == column) {
      const std::string name = FieldNameAt(schema_, profile_.mapping[i].ordinal);
      if (!name.empty()) return FieldPlace(name, profile_.mapping[i].ordinal);
    }
  }
  return std::string();
}

void LineWarnings::Add(int64_t number, std::string_view line, const FieldList& fields, bool last,
                       bool refused, RecordFields& record, const WarningSink& found) {
  lines_ = number;
  lineBytes_ += static_cast<int64_t>(line.size());
  survey_.Add(number, line, fields, number == 1 && last, found);
  if (line.empty()) {
    const std::string what =
        refused ? ": its one column is empty, and a box that names a later column refuses it"
                : ": it becomes a record with no value from the file";
    // The last line is told apart before empty_ counts it, so it is named even when 36 empty lines
    // were named already, and it is not part of the rest.
    if (last) {
      found({number,
             At(number) + ", the last line, is empty (the file ends in one line end more)" + what});
    } else if (empty_.Take()) {
      found({number, At(number) + " is empty" + what});
    }
    // Leaving here keeps empty lines out of the decimal comma guess, whose share is taken of the
    // lines that hold something.
    return;
  }
  for (size_t c = 0; reading_.rules == LineRules::kPlain && c < fields.size(); ++c) {
    if (fields[c].empty() || fields[c][0] != '"') continue;
    if (quotes_.Take()) {
      const int column = static_cast<int>(c) + 1;
      found({number, At(number) + ", column " + std::to_string(column) + FieldOf(column) +
                         ": begins with a double quote: quotes are not read; they stay in the "
                         "value, and a delimiter between them splits it"});
    }
    // One column per line is enough: quotes_ counts lines, not values.
    break;
  }
  if (number == 1 && !reading_.header) {
    const std::vector<std::string_view> titled = header_.Matches(fields);
    // The survey's hint also learns of a header row that shows only under another delimiter or
    // line end; no warning is given here for it, as the line is not split that way now.
    if (titled.empty() && ReadsAsHeaderRowOtherwise(line)) survey_.hint().NoteHeaderRow();
    if (!titled.empty()) {
      survey_.hint().NoteHeaderRow();
      std::string names;
      for (const std::string_view text : titled) {
        names += (names.empty() ? "" : ", ") + QuotedVisibleText(text, kShownCharacters);
      }
      found({number, At(number) + " reads as a header row (" + names +
                         (titled.size() == 1 ? " is the title" : " are titles") +
                         " of the page's fields): the import " +
                         (refused ? "refuses it, as listed above"
                                  : "stores it as a record like any other line")});
    }
  }
  // A refused line's filling stopped at the entry that failed, so its record does not show what
  // would be stored; CutValues requires a filling that succeeded.
  if (!refused) {
    cutValues_.Find(fields, record, [&](const CutValue& cut) {
      // Each cut value takes a place of its own, so a line with two cuts uses two of the 36.
      if (cuts_.Take()) found({number, At(number) + ", " + CutText(profile_, cut)});
    });
    numbers_.Add(number, fields, record, found);
  }
  texts_.Add(number, fields, IsAscii(line), refused, found);
  decimalCommas_.Add(number, fields);
}

bool LineWarnings::ReadsAsHeaderRowOtherwise(std::string_view line) const {
  // Up to the first line feed, which ends the line in a file whose lines end in LF alone.
  const std::string_view first = line.substr(0, line.find('\n'));
  // The delimiter in use is among those tried, because cutting at the line feed can alone bring
  // out a title: the last text before it is then no longer joined to the next line's first.
  for (const char delimiter : {',', ';', '\t', '|'}) {
    if (!header_.Matches(SplitLine(first, delimiter)).empty()) return true;
  }
  return false;
}

void LineWarnings::Refused(int64_t number, const FillPlace& place, const std::string& message,
                           const FieldList& fields, const WarningSink& found) {
  numbers_.Refused(number, place, message, fields, found);
}

void LineWarnings::Finish(const std::string& sourceFile, const WarningSink& found) const {
  // A Ctrl-Z with no byte after it loses nothing and is passed over.
  if (const auto stop = FindCtrlZStop(sourceFile, lines_, lineBytes_); stop && stop->after > 0) {
    const std::string where = lines_ == 0 ? std::string("the file begins with a Ctrl-Z")
                                          : At(lines_) + " ends at a Ctrl-Z";
    // The offset counts from 0 and the warning from 1: a Ctrl-Z at the very start is byte 1.
    found({lines_, where + " (byte " + std::to_string(stop->offset + 1) +
                       " of the file): the import reads no further; " +
                       Counted(stop->after, "byte after it is", "bytes after it are") +
                       " not read"});
  }
  // The rest of each kind can be told only now, when its count is final.
  for (const LineFamily* family : {&empty_, &quotes_, &cuts_}) {
    if (const auto rest = family->Rest()) found(*rest);
  }
  texts_.Finish(found);
  numbers_.Finish(found);
  survey_.Finish(found);
  if (const auto hint = decimalCommas_.Hint()) found(*hint);
}

}  // namespace quorvane
