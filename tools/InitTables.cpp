/*
 * Makes a template table and a working table from one layout file. InitTables first looks at every
 * place of both tables, then parses the layout, and only then creates the template and after it
 * the working table. If that last step fails, it goes back to the template's files to remove them
 * and says in the status how that went.
 */
#include "tools/InitTables.h"

#include <cassert>
#include <filesystem>
#include <system_error>

#include "engine/Table.h"
#include "engine/TableFileSet.h"
#include "tools/SchemaFile.h"

namespace quorvane {

using engine::Status;
using engine::StatusCode;

namespace {

// True when an entry of that name is there, whatever it is (a dangling link included).
bool Present(const std::string& name) {
  std::error_code error;
  // A missing entry gives not_found. An entry that cannot be looked at for another reason, such as
  // a folder without search permission, counts as present, so InitTables refuses.
  return std::filesystem::symlink_status(name, error).type() !=
             std::filesystem::file_type::not_found ||
         (error && error != std::errc::no_such_file_or_directory);
}

// The places of one table joined by `separator` ("bcustomer.adt and bcustomer.adi").
std::string PlacesOf(const engine::DataSource& source, const std::string& table,
                     const char* separator) {
  std::string joined;
  for (const auto& [what, where] : source.Places(table)) {
    joined += (joined.empty() ? "" : separator) + where;
  }
  return joined;
}

}  // namespace

Status InitTables(engine::DataSource& source, std::string_view baseName,
                  const std::string& layoutFile, std::string* made) {
  assert(made != nullptr);
  const TableFileSet files = TableFileSet::For(baseName);
  for (const std::string* table : {&files.tableTemplate, &files.table}) {
    for (const auto& [what, name] : source.Places(*table)) {
      if (Present(name)) {
        return Status::Error(StatusCode::kAlreadyExists,
                             name + " exists; init overwrites nothing, so nothing was made");
      }
    }
  }
  engine::TableSchema schema;
  // Read before anything is created, so a bad layout leaves nothing behind.
  if (Status loaded = LoadSchemaFile(layoutFile, &schema); !loaded.ok()) return loaded;
  if (Status status = source.Create(files.tableTemplate, schema); !status.ok()) return status;
  if (Status status = source.Create(files.table, schema); !status.ok()) {
    bool removed = true;
    for (const auto& [what, name] : source.Places(files.tableTemplate)) {
      std::error_code error;
      removed = removed && std::filesystem::remove(name, error);
    }
    // The status keeps the code of the failed Create; the removal's outcome only changes the text.
    return Status::Error(
        status.code(),
        status.text() + (removed ? "; nothing was made"
                                 : "; and removing the templates made failed: " +
                                       PlacesOf(source, files.tableTemplate, ", ") + " stay"));
  }
  *made = "made " + PlacesOf(source, files.tableTemplate, " and ") + " (the blank templates) and " +
          PlacesOf(source, files.table, " and ") + " from " + layoutFile;
  return Status::Ok();
}

}  // namespace quorvane
