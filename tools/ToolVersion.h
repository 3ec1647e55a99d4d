// The version line that --version prints, "quorvane-table 0.1": the tool's name and the version
// of the project, which the build takes from the project's one version number.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The line, ending in a line feed.
std::string VersionLine(std::string_view tool);

}  // namespace quorvane
