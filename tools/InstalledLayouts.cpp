#include "tools/InstalledLayouts.h"

#include <filesystem>
#include <system_error>

namespace quorvane {

std::string InstalledLayoutFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::string();
  // QUORVANE_LAYOUTS_FROM_BIN: the layout folder relative to the bin folder, set by the build.
  return (program.parent_path() / QUORVANE_LAYOUTS_FROM_BIN).lexically_normal().string();
}

std::string InstalledLayoutFile(std::string_view baseName) {
  return InstalledLayoutFolder() + "/" + std::string(baseName) + ".schema";
}

}  // namespace quorvane
