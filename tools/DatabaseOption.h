// The database a tool works on: `--database CONNINFO` (or `--database=CONNINFO`) on its command
// line, else the environment's QUORVANE_DATABASE, else "" (the table files of the current
// directory). The option is taken out of the arguments before anything else reads them, and the
// connection string's bytes in the process's argument memory are overwritten with the string
// without its password, so that `ps` and /proc never show a password given there.
#pragma once

#include <string>
#include <utility>

namespace quorvane {

// What the option chose: the database, or what is wrong with the command line (for the usage
// message).
class DatabaseOption {
 public:
  static DatabaseOption Chosen(std::string database) {
    return DatabaseOption(std::move(database), std::string());
  }
  // Requires: problem is not empty.
  static DatabaseOption Wrong(std::string problem) {
    return DatabaseOption(std::string(), std::move(problem));
  }

  bool ok() const { return problem_.empty(); }
  // The chosen database ("" for the table files of the current directory). Requires: ok().
  const std::string& database() const { return database_; }
  // Requires: !ok().
  const std::string& problem() const { return problem_; }

 private:
  DatabaseOption(std::string database, std::string problem)
      : database_(std::move(database)), problem_(std::move(problem)) {}
  std::string database_;
  std::string problem_;
};

// On return argv[1 .. *argc) holds the other arguments in their order. Wrong when --database
// has no value or is given twice.
// Requires: argc is not null; argv[*argc] == nullptr.
DatabaseOption TakeDatabaseOption(int* argc, char** argv);

}  // namespace quorvane
