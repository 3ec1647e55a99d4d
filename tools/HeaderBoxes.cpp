#include "tools/HeaderBoxes.h"

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/TableFileSet.h"
#include "import/conversion/IntegerText.h"
#include "import/reading/SourceLines.h"
#include "import/run/HeaderColumns.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

// The field names of the table the import would fill, by ordinal. A table that cannot be read
// gives none: the titles are then matched by the captions alone, and the import that follows
// reports the table's own failure.
std::vector<std::string> FieldNames(const ImportOptions& options) {
  const TableFileSet files = TableFileSet::For(options.profile->tableBaseName);
  std::vector<std::string> names;
  try {
    TAdsConnection connection;
    connection.SetDatabase(options.database);
    connection.Connect();
    const TAdsTable namer;
    const engine::TableSchema schema =
        connection.TableLayout(options.replace ? files.tableTemplate : files.table, namer.Name());
    for (const engine::FieldDef& field : schema.fields) names.push_back(field.name);
  } catch (const Exception&) {
    names.clear();  // see above: the import reports it
  }
  return names;
}

bool NeedsTitles(const ImportOptions& options) {
  if (options.columnsAuto) return true;
  for (const std::string& item : options.columns) {
    if (!item.empty() && !IntegerTextValue(item)) return true;
  }
  return false;
}

}  // namespace

HeaderBoxes BoxesFromHeader(const ImportOptions& options) {
  HeaderBoxes boxes;
  if (!options.reading.header || !NeedsTitles(options)) {
    boxes.columns = options.columns;
    return boxes;
  }
  SourceLines lines(options.reading);
  lines.Open(options.file);
  const std::vector<std::string> titles = lines.titles();
  lines.Close();
  const HeaderColumns mapped = MapHeaderColumns(*options.profile, options.columns,
                                                options.columnsAuto, titles, FieldNames(options));
  boxes.problem = mapped.problem;
  boxes.columns = mapped.boxTexts;
  for (const std::string& line : mapped.mapping) boxes.mapping.push_back("columns: " + line);
  return boxes;
}

}  // namespace quorvane
