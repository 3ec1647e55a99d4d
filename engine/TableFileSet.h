// The six files of one target table for a base name B: B.adt (table), B.adi (index), B.xdt and
// B.xdi (backups of the last replace import), bB.adt and bB.adi (blank templates). Bare
// lower-case names, resolved against the working directory.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

struct TableFileSet {
  std::string table;
  std::string index;
  std::string tableBackup;
  std::string indexBackup;
  std::string tableTemplate;
  std::string indexTemplate;

  static TableFileSet For(std::string_view baseName);
  // The same names in a folder; in the working directory ("" or "./") they stay bare.
  static TableFileSet In(std::string_view directory, std::string_view baseName);
  // The path of a file named relative to a folder ("" is the working directory).
  static std::string PathIn(std::string_view directory, std::string_view name);
};

}  // namespace quorvane
