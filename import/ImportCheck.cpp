/*
 * Converts a source file line by line against a table's schema without posting a record, and hands
 * what it finds to two callbacks: refused lines to one, warnings to the other. CheckImport reads
 * the schema first, because the field names, the stand-alone record and the watched columns all
 * come from it. Each line then passes through SplitLine and FillRecord, and the warnings look at
 * the same fields and record. Findings that can repeat go through a LineFamily, which decides
 * which ones are listed and sums up the rest after the last line.
 */
#include "import/ImportCheck.h"

#include <string>
#include <vector>

#include "db/DatabaseErrors.h"
#include "db/StandaloneRecord.h"
#include "db/TAdsConnection.h"
#include "import/CtrlZTail.h"
#include "import/CutValues.h"
#include "import/DecimalCommaGuess.h"
#include "import/ErrorText.h"
#include "import/FileSurvey.h"
#include "import/HeaderRow.h"
#include "import/LineFamily.h"
#include "import/ResetTableFiles.h"
#include "import/SourceReader.h"
#include "import/SplitLine.h"
#include "import/TableFileSet.h"
#include "import/VisibleText.h"
#include "platform/Exceptions.h"
#include "storage/SchemaReader.h"

namespace quorvane {

namespace {

constexpr char kComma = 44;
constexpr char kTab = 9;
// A table error carries at most this much of the engine's text, as an open table's does.
constexpr size_t kMaxEngineText = 600;
// How much of a value a warning shows.
constexpr size_t kShownCharacters = 30;

// The name of the table's field at an ordinal, or "" when it has none there.
std::string FieldNameAt(const storage::TableSchema& schema, int ordinal) {
  // The range is tested before the cast to size_t: an ordinal of -1, which CheckImport uses when
  // no entry is at fault, would otherwise become a huge index.
  return ordinal >= 0 && ordinal < static_cast<int>(schema.fields.size())
             ? schema.fields[static_cast<size_t>(ordinal)].name
             : std::string();
}

// " (FIELD)" for a field name, " (no field at ordinal O)" when there is none.
std::string FieldPart(const std::string& fieldName, int ordinal) {
  // An empty name is the only sign of a missing field, so FieldPart("", 25) gives " (no field at
  // ordinal 25)".
  return fieldName.empty() ? " (no field at ordinal " + std::to_string(ordinal) + ")"
                           : " (" + fieldName + ")";
}

// "column C", "--columns item I" or "constant "TEXT"": where on the line an entry takes its text.
std::string EntryPart(const ImportProfile& profile, const FillPlace& place) {
  // The cases run from the most exact place to the least. A mapping entry whose column number is
  // still 0 cannot be named by column, so it falls through to its item number.
  if (place.mapping != nullptr && place.columnNumber != 0) {
    return "column " + std::to_string(place.columnNumber);
  }
  if (place.mapping != nullptr) {
    // The item number is a pointer difference, so place.mapping must point into this very
    // profile's mapping array. The third entry is 2 past data() and becomes item 3.
    return "--columns item " + std::to_string(place.mapping - profile.mapping.data() + 1);
  }
  if (place.constant != nullptr) return "constant " + QuotedVisibleText(place.constant->text, 30);
  // Neither a mapping nor a constant entry had been reached, so the text can blame only the record
  // as a whole.
  return "record";
}

std::string At(int64_t lineNumber) { return "line " + std::to_string(lineNumber); }

// The settings the check converts with, as a warning names them.
std::string SettingsText(const RegionalSettings& settings, const UnknownLocale& locale) {
  std::string text;
  // Only what the unknown locale governs is listed: the number part, the date and time part, or
  // both joined by a comma.
  if (locale.numeric)
    text += "decimal separator \"" + std::string(1, settings.decimalSeparator) + "\"";
  if (locale.time) {
    if (!text.empty()) text += ", ";
    text += "dates " + VisibleText(settings.shortDateFormat) + " with \"" +
            std::string(1, settings.dateSeparator) + "\", times with \"" +
            std::string(1, settings.timeSeparator) + "\" and " + VisibleText(settings.amText) +
            "/" + VisibleText(settings.pmText);
  }
  return text;
}

// The text of a cut value's warning, after "line K, ".
std::string CutText(const ImportProfile& profile, const CutValue& cut) {
  // A value of 40 bytes cut to 25 in column 3 reads "column 3 (CITY): cut from 40 to 25 bytes".
  std::string text = EntryPart(profile, cut.place) + " (" + std::string(cut.fieldName) +
                     "): cut from " + std::to_string(cut.from) + " to " +
                     Counted(static_cast<int64_t>(cut.to), "byte", "bytes");
  if (cut.utf8) {
    // The end of what is stored, where the cut is.
    std::string_view shown = cut.stored;
    std::string lead;
    if (shown.size() > kShownCharacters) {
      // Starts 30 bytes before the end, then moves forward past UTF-8 continuation bytes
      // (10xxxxxx), so that the excerpt does not open in the middle of a character. With 50 bytes
      // stored, from is 20; if byte 20 is 0xA9, the second byte of a two-byte character, from
      // becomes 21 and 29 bytes are shown.
      size_t from = shown.size() - kShownCharacters;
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

std::string RefusalText(const ImportProfile& profile, const RefusedLine& refusal) {
  return "line " + std::to_string(refusal.lineNumber) + ", " + EntryPart(profile, refusal.place) +
         FieldPart(refusal.fieldName, refusal.ordinal) + ": " +
         VisibleText(ErrorText(refusal.message));
}

// Only an Exception from FillRecord counts as a finding; a failure to connect, to read the schema
// or to read the source ends the check and reaches the caller. The result counts every line,
// refusal and warning, and its refused count can exceed the number of calls to refused.
ImportCheckResult CheckImport(const ImportProfile& profile, bool commaChosen, bool appendChosen,
                              const std::string& sourceFile, const MappingBoxes& boxes,
                              const RegionalSettings& settings, const std::string& tableName,
                              const std::function<void(const RefusedLine&)>& refused,
                              const WarningSink& warned) {
  const TableFileSet files = TableFileSet::For(profile.tableBaseName);
  // Append keeps the table files as they are, so only replace mode has a reset to check.
  if (!appendChosen) CheckTableFilesReset(profile.tableBaseName, tableName);

  TAdsConnection connection;
  connection.Connect();
  // Append is checked against the fields of the table it adds to, replace against those of the
  // template.
  const std::string tablePath = connection.PathOf(appendChosen ? files.table : files.tableTemplate);
  storage::TableSchema schema;
  const storage::Status read = storage::ReadTableSchema(tablePath, &schema);
  if (!read.ok()) RaiseTableError(tableName, read.text().substr(0, kMaxEngineText));
  StandaloneRecord record(schema.fields, tableName);

  ImportCheckResult result;
  // All warnings below go through this wrapper; calling warned directly would leave
  // result.warnings too low.
  const WarningSink warn = [&](const CheckWarning& warning) {
    ++result.warnings;
    warned(warning);
  };
  const MappingColumns columns(profile, boxes);  // the boxes do not change during the check
  const char delimiter = commaChosen ? kComma : kTab;

  // What is known before the first line: the settings, and boxes that name no column.
  for (const UnknownLocale& locale : UnknownLocales()) {
    // Line number 0 marks a warning that belongs to no line of the file.
    warn({0, "the locale " + QuotedVisibleText(locale.name, 60) + " (" + locale.variable +
                 ") is not one Qt knows: the United States settings are used instead: " +
                 SettingsText(settings, locale)});
  }
  std::vector<bool> noColumn(profile.mapping.size(), false);  // by entry
  // Holds views, not copies, so the captions and schema.fields must stay unchanged while the
  // titles are in use.
  std::vector<std::string_view> titles;
  std::vector<DecimalCommaGuess::Watched> watched;
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    const MappingEntry& entry = profile.mapping[i];
    // columns() runs parallel to profile.mapping: the same index is the same entry in both.
    const MappingColumns::Column& box = columns.columns()[i];
    const std::string fieldName = FieldNameAt(schema, entry.ordinal);
    titles.push_back(entry.caption);
    // An empty box is no finding. Its caption has already been added to the titles, so a header
    // row can still match it.
    if (box.empty) continue;
    // A box with "x" fails the first test and one with "0" the second, since columns count from 1.
    if (!box.isNumber || box.columnNumber < 1) {
      noColumn[i] = true;
      warn({0, "--columns item " + std::to_string(i + 1) + FieldPart(fieldName, entry.ordinal) +
                   " is " + QuotedVisibleText(box.boxText, kShownCharacters) +
                   ", which is no column number: the import refuses every line that reaches it; "
                   "only the first is listed"});
    } else if (!fieldName.empty()) {
      // The cast is sound because a name that is not empty proves the ordinal to be within
      // schema.fields.
      const FieldKind kind = KindOf(schema.fields[static_cast<size_t>(entry.ordinal)]);
      if (kind == FieldKind::kFloat || kind == FieldKind::kCurrency) {
        watched.push_back({box.columnNumber, fieldName});
      }
    }
  }
  for (const storage::FieldDef& field : schema.fields) titles.push_back(field.name);
  const HeaderRow header(titles);
  // " (FIELD)" for the first box that takes a column.
  const auto fieldOf = [&](int column) -> std::string {
    // An entry without a named field does not end the search. If items 1 and 4 both take column 3,
    // and item 1's ordinal is outside the schema, item 4's field is given.
    for (size_t i = 0; i < profile.mapping.size(); ++i) {
      const MappingColumns::Column& box = columns.columns()[i];
      if (!box.empty && box.isNumber && box.columnNumber == column) {
        const std::string name = FieldNameAt(schema, profile.mapping[i].ordinal);
        if (!name.empty()) return " (" + name + ")";
      }
    }
    return std::string();
  };
  FileSurvey survey(delimiter, fieldOf);
  // A decimal comma can split a value only when the comma is the delimiter: 3,14 then arrives as 3
  // and 14. With tabs the watch list is empty.
  DecimalCommaGuess decimalCommas(commaChosen ? watched
                                              : std::vector<DecimalCommaGuess::Watched>{});
  LineFamily quotes("more line begins a value with a double quote",
                    "more lines begin a value with a double quote");
  LineFamily empty("more line is empty", "more lines are empty");
  LineFamily cuts("more value is cut", "more values are cut");
  const CutValues cutValues(profile, columns, schema.fields);
  bool listedNoColumn = false;
  int64_t lineBytes = 0;

  SourceReader reader;
  reader.Open(sourceFile);
  std::string line;
  FieldList fields;
  while (!reader.AtEnd()) {
    const int64_t number = ++result.lines;
    reader.ReadLine(line);
    lineBytes += static_cast<int64_t>(line.size());
    // Asked after the read, so it tells whether the line just read was the last one.
    const bool last = reader.AtEnd();
    SplitLine(line, delimiter, fields);
    record.Clear();  // every line starts from an empty record, as every pending record does
    // Declared outside the try block so that the handler can see which entry FillRecord had
    // reached when it raised.
    FillPlace place;
    bool refusedHere = false;
    try {
      FillRecord(profile, columns, fields, settings, record, place);
    } catch (const Exception& error) {
      // The line's refusal is the finding; it is reported, and the check goes on.
      refusedHere = true;
      ++result.refused;
      const bool atNoColumn = place.mapping != nullptr &&
                              noColumn[static_cast<size_t>(place.mapping - profile.mapping.data())];
      // A box that names no column can refuse every line, so only its first refusal is passed on.
      // If it refuses 1000 lines, result.refused grows by 1000 and refused is called once.
      if (!atNoColumn || !listedNoColumn) {
        listedNoColumn = listedNoColumn || atNoColumn;
        RefusedLine refusal;
        refusal.lineNumber = number;
        refusal.place = place;
        // The entry reached gives the ordinal; with none it is -1, for which FieldNameAt returns
        // an empty name.
        refusal.ordinal = place.mapping != nullptr    ? place.mapping->ordinal
                          : place.constant != nullptr ? place.constant->ordinal
                                                      : -1;
        refusal.fieldName = FieldNameAt(schema, refusal.ordinal);
        refusal.message = error.Message();
        refused(refusal);
      }
    }

    // Stands before the empty-line branch, so the survey gets refused and empty lines too. The
    // flag is true only for a file of a single line.
    survey.Add(number, line, fields, number == 1 && last, warn);
    if (line.empty()) {
      const std::string what =
          refusedHere ? ": its one column is empty, and a box that names a later column refuses it"
                      : ": it becomes a record with no value from the file";
      // The empty last line has its own text and does not call Take, so it is not counted among
      // the further empty lines.
      if (last) {
        warn({number, At(number) +
                          ", the last line, is empty (the file ends in one line end more)" + what});
      } else if (empty.Take()) {
        warn({number, At(number) + " is empty" + what});
      }
      // An empty line has no quotes, titles or cut values to look for, and it is kept out of the
      // decimal-comma guess.
      continue;
    }
    for (size_t c = 0; c < fields.size(); ++c) {
      if (fields[c].empty() || fields[c][0] != '"') continue;
      if (quotes.Take()) {
        const int column = static_cast<int>(c) + 1;
        warn({number, At(number) + ", column " + std::to_string(column) + fieldOf(column) +
                          ": begins with a double quote: quotes are not read; they stay in the "
                          "value, and a delimiter between them splits it"});
      }
      // Leaves the loop whether or not the warning was listed, so the family counts lines and not
      // values, as its wording says.
      break;
    }
    if (number == 1) {
      const std::vector<std::string_view> titled = header.Matches(fields);
      if (!titled.empty()) {
        std::string names;
        for (const std::string_view text : titled) {
          names += (names.empty() ? "" : ", ") + QuotedVisibleText(text, kShownCharacters);
        }
        warn({number, At(number) + " reads as a header row (" + names +
                          (titled.size() == 1 ? " is the title" : " are titles") +
                          " of the page's fields): the import " +
                          (refusedHere ? "refuses it, as listed above"
                                       : "stores it as a record like any other line")});
      }
    }
    // After a refusal the record is only partly filled, so it cannot be compared with the fields.
    if (!refusedHere) {
      cutValues.Find(fields, record, [&](const CutValue& cut) {
        if (cuts.Take()) warn({number, At(number) + ", " + CutText(profile, cut)});
      });
    }
    decimalCommas.Add(number, fields);
  }
  reader.Close();

  // What is about the whole file.
  if (const auto stop = FindCtrlZStop(sourceFile, result.lines, lineBytes);
      stop && stop->after > 0) {
    // No line was read when the Ctrl-Z is the very first byte, so there is no line number to name.
    const std::string where = result.lines == 0
                                  ? std::string("the file begins with a Ctrl-Z")
                                  : "line " + std::to_string(result.lines) + " ends at a Ctrl-Z";
    // The offset counts from 0 and the text from 1: offset 120 is shown as byte 121.
    warn({result.lines, where + " (byte " + std::to_string(stop->offset + 1) +
                            " of the file): the import reads no further; " +
                            Counted(stop->after, "byte after it is", "bytes after it are") +
                            " not read"});
  }
  // The sums can be given only now, when each family has seen the whole file.
  for (const LineFamily* family : {&empty, &quotes, &cuts}) {
    if (const auto rest = family->Rest()) warn(*rest);
  }
  survey.Finish(warn);
  if (const auto hint = decimalCommas.Hint()) warn(*hint);
  return result;
}

}  // namespace quorvane
