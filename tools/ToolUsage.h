// The usage texts of the terminal tools and the window: what --help prints on standard output and a
// usage error on standard error. Each opens with the tool's synopsis lines ("usage: " before the
// first, spaces before the others), which the tool's manual page repeats in its SYNOPSIS section.
#pragma once

#include <string>

namespace quorvane {

// quorvane-import's, with the boxes of each page as the import's profiles list them.
const std::string& ImportUsage();
// quorvane-table's, with the field types' keywords as the engine's table of types lists them.
const std::string& TableUsage();
extern const char kWindowUsage[];

}  // namespace quorvane
