#include "import/ImportCheck.h"

#include <string>

#include "db/DatabaseErrors.h"
#include "db/StandaloneRecord.h"
#include "db/TAdsConnection.h"
#include "import/ResetTableFiles.h"
#include "import/SourceReader.h"
#include "import/SplitLine.h"
#include "import/TableFileSet.h"
#include "platform/Exceptions.h"
#include "storage/SchemaReader.h"

namespace quorvane {

namespace {

constexpr char kComma = 44;
constexpr char kTab = 9;
// A table error carries at most this much of the engine's text, as an open table's does.
constexpr size_t kMaxEngineText = 600;

}  // namespace

ImportCheckResult CheckImport(const ImportProfile& profile, bool commaChosen, bool appendChosen,
                              const std::string& sourceFile, const MappingBoxes& boxes,
                              const RegionalSettings& settings, const std::string& tableName,
                              const std::function<void(const RefusedLine&)>& refused) {
  const TableFileSet files = TableFileSet::For(profile.tableBaseName);
  if (!appendChosen) CheckTableFilesReset(profile.tableBaseName, tableName);

  TAdsConnection connection;
  connection.Connect();
  const std::string tablePath = connection.PathOf(appendChosen ? files.table : files.tableTemplate);
  storage::TableSchema schema;
  const storage::Status read = storage::ReadTableSchema(tablePath, &schema);
  if (!read.ok()) RaiseTableError(tableName, read.text().substr(0, kMaxEngineText));
  StandaloneRecord record(schema.fields, tableName);

  ImportCheckResult result;
  SourceReader reader;
  reader.Open(sourceFile);
  std::string line;
  FieldList fields;
  const MappingColumns columns(profile, boxes);  // the boxes do not change during the check
  const char delimiter = commaChosen ? kComma : kTab;
  while (!reader.AtEnd()) {
    ++result.lines;
    reader.ReadLine(line);
    SplitLine(line, delimiter, fields);
    record.Clear();  // every line starts from an empty record, as every pending record does
    FillPlace place;
    try {
      FillRecord(profile, columns, fields, settings, record, place);
    } catch (const Exception& error) {
      // The line's refusal is the finding; it is reported, and the check goes on.
      RefusedLine refusal;
      refusal.lineNumber = result.lines;
      refusal.place = place;
      refusal.ordinal = place.mapping != nullptr    ? place.mapping->ordinal
                        : place.constant != nullptr ? place.constant->ordinal
                                                    : -1;
      if (refusal.ordinal >= 0 && refusal.ordinal < record.FieldCount()) {
        refusal.fieldName = record.Fields(refusal.ordinal).FieldName();
      }
      refusal.message = error.Message();
      ++result.refused;
      refused(refusal);
    }
  }
  reader.Close();
  return result;
}

}  // namespace quorvane
