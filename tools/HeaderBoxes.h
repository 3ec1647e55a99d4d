// The "Field #" boxes of a quorvane-import run whose reading has a header row: the --columns
// items, titles among them, or "--columns auto", turned into column numbers by the file's header
// (HeaderColumns.h), with the mapping that was used. Without titles to map, the items as given.
#pragma once

#include <string>
#include <vector>

#include "tools/ImportOptions.h"

namespace quorvane {

struct HeaderBoxes {
  std::vector<std::string> columns;  // the box texts, as ColumnBoxes takes them
  std::vector<std::string> mapping;  // "columns: BOX <- column C \"TITLE\"" lines, unescaped
  std::string problem;               // not empty: a usage error, unescaped
};

// Reads the header of options.file by options.reading when titles are to be mapped (raising the
// reader's errors for the file); the field names come from the table the import would fill.
HeaderBoxes BoxesFromHeader(const ImportOptions& options);

}  // namespace quorvane
