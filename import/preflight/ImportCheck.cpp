#include "import/preflight/ImportCheck.h"

#include <string>
#include <vector>

#include "db/StandaloneRecord.h"
#include "db/TAdsConnection.h"
#include "engine/TableFileSet.h"
#include "import/preflight/LineWarnings.h"
#include "import/reading/Delimiter.h"
#include "import/reading/SourceLines.h"
#include "import/reading/SplitLine.h"
#include "import/reading/VisibleText.h"
#include "import/run/EntryPlace.h"
#include "import/run/ResetTableFiles.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

// How much of a box's text a warning shows.
constexpr size_t kShownCharacters = 30;

// The settings the check converts with, as a warning names them.
std::string SettingsText(const RegionalSettings& settings, const UnknownLocale& locale) {
  std::string text;
  if (locale.numeric) {
    text += "decimal separator \"" + std::string(1, settings.decimalSeparator) + "\"";
  }
  if (locale.time) {
    if (!text.empty()) text += ", ";
    text += "dates " + VisibleText(settings.shortDateFormat) + " with \"" +
            std::string(1, settings.dateSeparator) + "\", times with \"" +
            std::string(1, settings.timeSeparator) + "\" and " + VisibleText(settings.amText) +
            "/" + VisibleText(settings.pmText);
  }
  return text;
}

// What is known before the first line: a locale that Qt does not know (or that cannot be looked
// up), and boxes whose text is no column number (which refuse every line that reaches them).
// Gives those boxes, by entry.
std::vector<bool> WarnBeforeTheLines(const ImportProfile& profile, const MappingColumns& columns,
                                     const engine::TableSchema& schema,
                                     const RegionalSettings& settings, const WarningSink& warn) {
  for (const UnknownLocale& locale : UnknownLocales()) {
    const std::string what =
        locale.why.empty() ? "is not one Qt knows" : "cannot be looked up: " + locale.why;
    warn({0, "the locale " + QuotedVisibleText(locale.name, 60) + " (" + locale.variable + ") " +
                 what + ": the United States settings are used instead: " +
                 SettingsText(settings, locale)});
  }
  bool anyBox = false;
  for (const MappingColumns::Column& box : columns.columns()) anyBox = anyBox || !box.empty;
  if (!anyBox && !profile.mapping.empty()) {
    warn({0,
          "every \"Field #\" box is empty (no --columns): every line becomes a record with "
          "no value from the file, which the import refuses unless --as-is: name the columns "
          "with --columns"});
  }
  std::vector<bool> noColumn(profile.mapping.size(), false);
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    const MappingColumns::Column& box = columns.columns()[i];
    if (box.empty || (box.isNumber && box.columnNumber >= 1)) continue;
    noColumn[i] = true;
    const int ordinal = profile.mapping[i].ordinal;
    warn({0, "--columns item " + std::to_string(i + 1) +
                 FieldPlace(FieldNameAt(schema, ordinal), ordinal) + " is " +
                 QuotedVisibleText(box.boxText, kShownCharacters) +
                 ", which is no column number: the import refuses every line that reaches it; "
                 "only the first is listed"});
  }
  return noColumn;
}

// Where a text refused by the encoding stands: the first entry whose box takes its column.
FillPlace PlaceOfColumn(const ImportProfile& profile, const MappingColumns& columns, int column) {
  FillPlace place;
  place.columnNumber = column;
  if (const int entry = columns.EntryOfColumn(column); entry >= 0) {
    place.mapping = &profile.mapping[static_cast<size_t>(entry)];
  }
  return place;
}

}  // namespace

ImportCheckResult CheckImport(const ImportProfile& profile, bool commaChosen, bool appendChosen,
                              const std::string& sourceFile, const MappingBoxes& boxes,
                              const RegionalSettings& settings, const std::string& tableName,
                              const std::function<void(const RefusedLine&)>& refused,
                              const WarningSink& warned, const std::string& database) {
  return CheckImport(profile, SourceReading::Plain(commaChosen), appendChosen, sourceFile, boxes,
                     settings, tableName, refused, warned, database);
}

ImportCheckResult CheckImport(const ImportProfile& profile, const SourceReading& reading,
                              bool appendChosen, const std::string& sourceFile,
                              const MappingBoxes& boxes, const RegionalSettings& settings,
                              const std::string& tableName,
                              const std::function<void(const RefusedLine&)>& refused,
                              const WarningSink& warned, const std::string& database,
                              const std::function<void(int64_t)>& linesRead) {
  const TableFileSet files = TableFileSet::For(profile.tableBaseName);
  TAdsConnection connection;
  connection.SetDatabase(database);
  // What the reset would refuse before it moves anything; a server's reset checks its template
  // in its own transaction, and what it would refuse for want of one is the template's layout
  // read below.
  if (!appendChosen) CheckTableFilesReset(connection, profile.tableBaseName, tableName);
  connection.Connect();
  const engine::TableSchema schema =
      connection.TableLayout(appendChosen ? files.table : files.tableTemplate, tableName);
  StandaloneRecord record(schema.fields, tableName);

  ImportCheckResult result;
  const WarningSink warn = [&](const CheckWarning& warning) {
    ++result.warnings;
    warned(warning);
  };
  const MappingColumns columns(profile, boxes);  // the boxes do not change during the check

  const std::vector<bool> noColumn = WarnBeforeTheLines(profile, columns, schema, settings, warn);
  LineWarnings lineWarnings(profile, columns, schema, reading, settings.decimalSeparator);
  bool listedNoColumn = false;

  SourceLines lines(reading);
  lines.Open(sourceFile);
  if (lines.encoder().Converts()) {
    lines.SetConvertedColumns(columns.UsedColumns(),
                              columns.ColumnFieldNames(profile, [&](int ordinal) {
                                return FieldNameAt(schema, ordinal);
                              }));
  }
  std::string line;
  FieldList fields;
  while (!lines.AtEnd()) {
    ++result.lines;
    if (linesRead && result.lines % kCheckProgressLines == 0) linesRead(result.lines);
    lines.ReadLine(line, fields);
    const int64_t number = lines.reader().FirstSourceLine();
    const bool last = lines.AtEnd();
    record.Clear();  // every line starts from an empty record, as every pending record does
    FillPlace place;
    bool refusedHere = false;
    try {
      int column = 0;
      try {
        lines.Convert(fields, &column);
      } catch (const Exception&) {
        place = PlaceOfColumn(profile, columns, column);
        throw;
      }
      FillRecord(profile, columns, fields, settings, record, place);
    } catch (const Exception& error) {
      // The line's refusal is the finding; it is reported, and the check goes on.
      refusedHere = true;
      ++result.refused;
      const bool atNoColumn = place.mapping != nullptr &&
                              noColumn[static_cast<size_t>(place.mapping - profile.mapping.data())];
      if (!atNoColumn || !listedNoColumn) {
        listedNoColumn = listedNoColumn || atNoColumn;
        RefusedLine refusal;
        refusal.lineNumber = number;
        refusal.place = place;
        refusal.ordinal = place.mapping != nullptr    ? place.mapping->ordinal
                          : place.constant != nullptr ? place.constant->ordinal
                                                      : -1;
        refusal.fieldName = FieldNameAt(schema, refusal.ordinal);
        refusal.message = error.Message();
        refused(refusal);
      }
      lineWarnings.Refused(number, place, error.Message(), fields, warn);
    }

    lineWarnings.Add(number, line, fields, last, refusedHere, record, warn);
  }
  lines.Close();

  lineWarnings.Finish(sourceFile, warn);
  return result;
}

}  // namespace quorvane
