// A workplace on either backend (Backend.h) for the tests that run the same body on both: a fresh
// temporary working directory, which holds the source files and, on the files, the tables; on the
// server, a schema of its own in the test server's database (named by database(), dropped when
// the place goes), which holds the tables under the same names ("customer.adt" is the server's
// table customer, "customer.xdt" its backup). Tables are made and read back through the engine's
// data source (engine/Table.h), the one the components hold, so a body reads every record the
// same way wherever they are kept.
//
// Linking this library registers the server's environment in the test executable: the test
// server starts once, before the first test, when a test on the server is among those to run,
// and stops after the last (PostgresServer.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Table.h"
#include "engine/Value.h"
#include "support/Backend.h"

namespace quorvane::testing {

class TempDir;

// A value as the tests of customer lists compare it: its text; "" for an empty field or one that
// holds no text.
inline std::string TextOf(const engine::Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr ? *text : std::string();
}

class BackendPlace {
 public:
  // In a fresh temporary directory, removed with the place.
  // Requires: on the server, the test server runs (a test on the server was to run).
  explicit BackendPlace(Backend backend);
  // In an existing directory (made and removed by the caller).
  BackendPlace(Backend backend, std::string directory);
  BackendPlace(const BackendPlace&) = delete;
  BackendPlace& operator=(const BackendPlace&) = delete;
  ~BackendPlace();

  Backend backend() const { return backend_; }
  bool OnServer() const { return backend_ == Backend::kServer; }

  // The working directory: the source files, and on the files the tables.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The connection string of the place's tables on the server; "" on the files.
  const std::string& database() const { return database_; }
  // The environment settings that make the window and the tools work on this place's tables:
  // `more`, then QUORVANE_DATABASE set to database() (empty on the files, whatever the shell that
  // runs the tests names).
  std::vector<std::string> Env(std::vector<std::string> more = {}) const;

  // The data source of the place's tables, as the components make it (db/DataSourceChoice.h).
  engine::DataSource& Source() const { return *source_; }

  // Makes a blank table from a layout text (SchemaParser.h) or a layout file; a failure is a
  // fatal test failure (ASSERT_NO_FATAL_FAILURE around the call stops the test there).
  void Create(const std::string& table, const std::string& layout) const;
  void CreateFromFile(const std::string& table, const std::string& layoutPath) const;
  // Removes a table (on the files, its table and index files).
  void Drop(const std::string& table) const;
  // Takes the table away under another name, and brings it back as it was (on the files, the
  // table file alone moves; its index stays).
  void MoveAside(const std::string& table) const { Rename(table, false); }
  void PutBack(const std::string& table) const { Rename(table, true); }
  // Whether the table is there: on the files, its table file; on the server, its layout.
  bool Has(const std::string& table) const;
  // The name the engine knows the table by: "customer.adt" on the files, "customer" on the server.
  std::string Name(const std::string& table) const;
  // The table's name as messages and the tools' output show it: "customer.adt" on the files,
  // "customer (database ... on ...)" on the server.
  std::string Label(const std::string& table) const { return source_->TableLabel(table); }

  // On the server, the names of every table in the place's schema, in name order; nothing on the
  // files.
  std::vector<std::string> ServerTables() const;

  // Waits until what killed programs left is done: on the server, until their sessions have
  // ended (a group of records a killed importer had sent whole may still be committed just after
  // the kill); on the files at once.
  void Settle() const;

  // Every record of the table in record order, through an open of its own (which brings a table
  // file's index up to date). Nothing when it cannot be opened or read; *why then says why.
  std::optional<std::vector<std::vector<engine::Value>>> Read(const std::string& table,
                                                              std::string* why = nullptr) const;
  // The same, each value as `show` writes it.
  std::optional<std::vector<std::vector<std::string>>> ReadAs(
      const std::string& table, const std::function<std::string(const engine::Value&)>& show,
      std::string* why = nullptr) const;
  // The table's record count; -1 (and a test failure) when it cannot be read.
  int64_t Count(const std::string& table) const;
  // Runs SQL as the test server's superuser in the place's schema (another program's change);
  // on the server only.
  void Sql(const std::string& sql) const;

 private:
  void Rename(const std::string& table, bool back) const;

  Backend backend_;
  std::unique_ptr<TempDir> dir_;
  std::string path_;
  std::string schema_;  // on the server
  std::string database_;
  std::unique_ptr<engine::DataSource> source_;
};

}  // namespace quorvane::testing
