/*
 * Builds the six file names of a table from its base name, then puts a folder before each on
 * request. In starts from For because the template prefix "b" belongs to the bare name: folder
 * "data" and base "x" give "data/bx.adt".
 */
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

TableFileSet TableFileSet::In(std::string_view directory, std::string_view baseName) {
  TableFileSet set = For(baseName);
  // Returning early keeps "./" out of the names, since PathIn would turn "x.adt" into "./x.adt".
  if (directory.empty() || directory == "./") return set;
  for (std::string* name : {&set.table, &set.index, &set.tableBackup, &set.indexBackup,
                            &set.tableTemplate, &set.indexTemplate}) {
    *name = PathIn(directory, *name);
  }
  return set;
}

std::string TableFileSet::PathIn(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return std::string(directory) + std::string(name);
  return std::string(directory) + "/" + std::string(name);
}

}  // namespace quorvane
