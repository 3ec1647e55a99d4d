#include "engine/TableFileSet.h"

#include <cassert>

namespace quorvane {

TableFileSet TableFileSet::For(std::string_view baseName) {
  // Requires: a bare file name, so every file of the set lies in the working directory.
  assert(!baseName.empty() && baseName.find('/') == std::string_view::npos);
  const std::string base(baseName);
  return TableFileSet{base + ".adt", base + ".adi",       base + ".xdt",
                      base + ".xdi", "b" + base + ".adt", "b" + base + ".adi"};
}

}  // namespace quorvane
