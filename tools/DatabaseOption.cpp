/*
 * Takes the database option out of the command line by compacting argv in place: one pass reads at
 * i and writes the arguments it keeps at kept, which never runs ahead of i. The environment is
 * consulted only when the option was absent.
 */
#include "tools/DatabaseOption.h"

#include <cstring>
#include <string_view>

#include "db/DataSourceChoice.h"

namespace quorvane {

namespace {

constexpr std::string_view kOption = "--database";

// Overwrites the argument in place with what may be shown of it; the rest becomes NUL bytes.
void HidePassword(char* argument, size_t valueOffset) {
  char* value = argument + valueOffset;
  const size_t length = std::strlen(value);
  const std::string shown = ShownDatabase(value);
  // Cut to the old length, so that the write stays inside the argument's own bytes.
  const size_t kept = shown.size() < length ? shown.size() : length;
  std::memcpy(value, shown.data(), kept);
  std::memset(value + kept, '\0', length - kept);
}

}  // namespace

DatabaseOption TakeDatabaseOption(int* argc, char** argv) {
  std::string database;
  bool given = false;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      // Everything after "--" is an operand.
      while (i < *argc) argv[kept++] = argv[i++];
      break;
    }
    size_t offset = 0;
    char* holder = nullptr;
    if (arg == kOption) {
      if (i + 1 >= *argc) return DatabaseOption::Wrong("--database needs a connection string");
      holder = argv[++i];
    } else if (arg.substr(0, kOption.size() + 1) == std::string(kOption) + "=") {
      holder = argv[i];
      // Skips the name and the equals sign: in "--database=dbname=x" the value starts at offset
      // 11.
      offset = kOption.size() + 1;
    } else {
      argv[kept++] = argv[i];
      continue;
    }
    if (given) return DatabaseOption::Wrong("--database is given twice");
    given = true;
    // Copied before HidePassword overwrites the same bytes; the other order would hand the tool
    // the masked string.
    database = holder + offset;
    HidePassword(holder, offset);
  }
  argv[kept] = nullptr;
  *argc = kept;
  if (!given) return DatabaseOption::Chosen(DatabaseFromEnvironment());
  // An option given with an empty value is an error, not a fall back to the environment.
  if (database.empty()) return DatabaseOption::Wrong("--database needs a connection string");
  return DatabaseOption::Chosen(std::move(database));
}

}  // namespace quorvane
