/*
 * Builds the --version line; QUORVANE_VERSION must be defined when this compiles.
 */
#include "tools/ToolVersion.h"

namespace quorvane {

std::string VersionLine(std::string_view tool) {
  return std::string(tool) + " " + QUORVANE_VERSION + "\n";
}

}  // namespace quorvane
