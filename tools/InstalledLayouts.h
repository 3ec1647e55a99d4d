// Where the record layouts (customer.schema, product.schema) are installed: the folder
// share/quorvane beside the bin folder that holds the running program, found from the program's
// own path, so an installed tool finds its layouts under any prefix, also in a package unpacked
// into another root. The build puts a copy of the layouts at the same place relative to the
// build's tools, so the tools work from the build folder as they do installed.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The folder, or "" when the program's own path cannot be read (no /proc).
std::string InstalledLayoutFolder();

// The layout file for a table base name ("customer"): FOLDER/customer.schema.
std::string InstalledLayoutFile(std::string_view baseName);

}  // namespace quorvane
