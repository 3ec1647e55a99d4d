// Tables made from the point-of-sale record layouts of the repository (data/customer.schema,
// data/product.schema), as the tests of the windows make them: a table file in a folder, or a
// table of any data source (a test server's). The framework-free core: each test layer reports a
// failure its own way.
#pragma once

#include <string>

#include "engine/SchemaParser.h"
#include "engine/Table.h"
#include "support/FileBytes.h"
#include "tablefiles/TableFile.h"

namespace quorvane::testing {

// The layout data/LAYOUT.schema of the source tree at sourceDir, into *schema.
inline engine::Status ReadLayout(const std::string& sourceDir, const std::string& layout,
                                 engine::TableSchema* schema) {
  return engine::ParseSchema(ReadBytes(sourceDir + "/data/" + layout + ".schema"), schema);
}

// Makes the table files path (NAME.adt and its index) from the layout.
inline engine::Status CreateFileFromLayout(const std::string& sourceDir, const std::string& path,
                                           const std::string& layout) {
  engine::TableSchema schema;
  engine::Status status = ReadLayout(sourceDir, layout, &schema);
  if (status.ok()) status = tablefiles::TableFile::Create(path, schema);
  return status;
}

// Makes the table of the data source from the layout.
inline engine::Status CreateFromLayout(const std::string& sourceDir, engine::DataSource& source,
                                       const std::string& table, const std::string& layout) {
  engine::TableSchema schema;
  engine::Status status = ReadLayout(sourceDir, layout, &schema);
  if (status.ok()) status = source.Create(table, schema);
  return status;
}

}  // namespace quorvane::testing
