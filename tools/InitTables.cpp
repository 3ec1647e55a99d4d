#include "tools/InitTables.h"

#include <cassert>
#include <filesystem>
#include <system_error>

#include "engine/TableFileSet.h"
#include "tablefiles/TableFile.h"
#include "tools/SchemaFile.h"

namespace quorvane {

using engine::Status;
using engine::StatusCode;
using tablefiles::TableFile;

namespace {

// True when an entry of that name is there, whatever it is (a dangling link included).
bool Present(const std::string& name) {
  std::error_code error;
  return std::filesystem::symlink_status(name, error).type() !=
             std::filesystem::file_type::not_found ||
         (error && error != std::errc::no_such_file_or_directory);
}

}  // namespace

Status InitTables(std::string_view baseName, const std::string& layoutFile, std::string* made) {
  assert(made != nullptr);
  const TableFileSet files = TableFileSet::For(baseName);
  assert(tablefiles::IndexPathFor(files.tableTemplate) == files.indexTemplate);
  assert(tablefiles::IndexPathFor(files.table) == files.index);
  for (const std::string* name :
       {&files.tableTemplate, &files.indexTemplate, &files.table, &files.index}) {
    if (Present(*name)) {
      return Status::Error(StatusCode::kAlreadyExists,
                           *name + " exists; init overwrites nothing, so nothing was made");
    }
  }
  engine::TableSchema schema;
  if (Status loaded = LoadSchemaFile(layoutFile, &schema); !loaded.ok()) return loaded;
  if (Status status = TableFile::Create(files.tableTemplate, schema); !status.ok()) {
    return status;
  }
  if (Status status = TableFile::Create(files.table, schema); !status.ok()) {
    std::error_code error;
    const bool removed = std::filesystem::remove(files.tableTemplate, error) &&
                         std::filesystem::remove(files.indexTemplate, error);
    return Status::Error(
        status.code(),
        status.text() + (removed ? "; nothing was made"
                                 : "; and removing the templates made failed: " +
                                       files.tableTemplate + ", " + files.indexTemplate + " stay"));
  }
  *made = "made " + files.tableTemplate + " and " + files.indexTemplate +
          " (the blank templates) and " + files.table + " and " + files.index + " from " +
          layoutFile;
  return Status::Ok();
}

}  // namespace quorvane
