/*
 * Holds a source file against the table it is meant for: whether the table's history already has
 * an import of the same content, and what an update by key would do with its lines. Each function
 * makes its own connection for the one question and keeps nothing afterwards. SameFileWarning
 * finishes with the source file before it connects, so a source error comes ahead of a table
 * error.
 */
#include "import/preflight/UpdateCheck.h"

#include <sys/stat.h>

#include <vector>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/Table.h"
#include "engine/TableFileSet.h"
#include "import/reading/Delimiter.h"
#include "import/run/ContentHash.h"
#include "import/run/ImportHistory.h"
#include "import/run/NoProgress.h"

namespace quorvane {

std::optional<std::string> SameFileWarning(const ImportProfile& profile,
                                           const std::string& sourceFile,
                                           const std::string& database) {
  ContentHash hash;
  {
    SourceReader reader;
    reader.Open(sourceFile);
    // The hash has to be handed over before the reading starts: CountLines is called for its pass
    // over the file, not for a count.
    reader.HashInto(&hash);
    std::string line;
    reader.CountLines(line);
    reader.Close();
  }
  struct stat info {};
  // A failing stat does not raise here; the size is then 0 and the search goes on with it.
  const int64_t size = ::stat(sourceFile.c_str(), &info) == 0 ? info.st_size : 0;
  TAdsConnection connection;
  connection.SetDatabase(database);
  connection.Connect();
  const TAdsTable namer;  // the table object's name opens the message of a table error
  const std::string tableName = TableFileSet::For(profile.tableBaseName).table;
  std::vector<engine::ImportEntry> entries;
  namer.RaiseIfFailed(connection.Source().ReadHistory(tableName, &entries));
  const auto same = SameFileImport(entries, size, hash.Hex());
  if (!same) return std::nullopt;
  return SameFileText(*same, connection.Source().TableLabel(tableName));
}

UpdatePlanCounts CheckUpdate(const ImportProfile& profile, const SourceReading& reading,
                             const std::string& sourceFile, const MappingBoxes& boxes,
                             const RegionalSettings& settings, const ImportChoices& choices,
                             const std::string& database,
                             const std::function<void(const PlannedLine&)>& planned) {
  TAdsConnection connection;
  connection.SetDatabase(database);
  // Declared after the connection it points to, so it is destroyed first, also when Plan throws
  // and Close is not reached.
  TAdsTable table;
  table.SetAdsConnection(&connection);
  table.SetTableName(TableFileSet::For(profile.tableBaseName).table);
  table.Open();
  NoProgress progress;
  ImportState state;
  state.Delimiter = reading.delimiter;
  std::string selected = sourceFile;
  ImportContext context{connection, table, progress, selected, boxes, state, settings, &choices};
  UpdateByKey update(profile, boxes, table, choices, reading);
  const UpdatePlanCounts counts = update.Plan(context, planned);
  table.Close();
  return counts;
}

}  // namespace quorvane
