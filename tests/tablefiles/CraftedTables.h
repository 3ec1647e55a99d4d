// Table files of the customer layout (data/customer.schema, made by our engine) broken or
// crafted by another program's SQL: a dropped or retyped column, records or field definitions
// made a view, triggers and other objects of others, out-of-bounds layouts. Shared by the tests
// that run each through the engine, the tools and the window: every one must be refused with
// its reason, and nothing may crash.
#pragma once

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

struct CraftedTable {
  const char* name;
  const char* file;  // the file the SQL changes: "adt" (the table file) or "adi" (its index)
  const char* sql;
  // The refusal, with {adt} and {adi} standing for the two files' paths as the program names them.
  const char* refusal;
};

inline const std::vector<CraftedTable>& CraftedCustomerTables() {
  static const std::vector<CraftedTable> tables = {
      {"dropped_column", "adt", "ALTER TABLE records DROP COLUMN CARDTYPE",
       "not a table file: {adt} (its records table has 12 columns for 13 fields)"},
      {"renamed_column", "adt", "ALTER TABLE records RENAME COLUMN ZIP TO POSTCODE",
       "not a table file: {adt} (column 6 of its records table is POSTCODE, not the field ZIP)"},
      {"zip_of_integer_affinity", "adt",
       "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = "
       "replace(sql, '\"ZIP\" TEXT', '\"ZIP\" INTEGER') WHERE name = 'records'",
       "not a table file: {adt} (its records table keeps field ZIP (character) in a column of "
       "type INTEGER, not TEXT)"},
      {"records_strict", "adt",
       "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = sql || ' STRICT' "
       "WHERE name = 'records'",
       "not a table file: {adt} (table records is not declared as this engine declares it)"},
      {"records_a_view", "adt", "DROP TABLE records; CREATE VIEW records AS SELECT 1 AS _recno",
       "not a table file: {adt} (records is a view, not a table)"},
      {"fields_a_view_of_100000_rows", "adt",
       "DROP TABLE fields; CREATE VIEW fields AS WITH RECURSIVE n(i) AS "
       "(SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
       "SELECT i AS ordinal, 'F' || i AS name, 4 AS type, 10 AS length, 0 AS decimals FROM n",
       "not a table file: {adt} (fields is a view, not a table)"},
      {"trigger_naming_a_missing_table", "adt",
       "CREATE TRIGGER t AFTER INSERT ON records BEGIN INSERT INTO missing VALUES (1); END",
       "not a table file: {adt} (it holds the trigger t, which this engine does not make)"},
      {"trigger_on_a_missing_table", "adt",
       "PRAGMA writable_schema=ON; INSERT INTO sqlite_schema VALUES ('trigger', 'x', 'gone', 0, "
       "'CREATE TRIGGER x AFTER INSERT ON gone BEGIN SELECT 1; END')",
       "not a table file: {adt} (malformed database schema (x) - no such table: main.gone)"},
      {"schema_entry_not_sql", "adt",
       "PRAGMA writable_schema=ON; INSERT INTO sqlite_schema VALUES ('table', 'y', 'y', 0, "
       "'this is not SQL')",
       "not a table file: {adt} (malformed database schema (y))"},
      {"table_of_others", "adt", "CREATE TABLE notes (t TEXT)",
       "not a table file: {adt} (it holds the table notes, which this engine does not make)"},
      {"view_of_others", "adt", "CREATE VIEW v AS SELECT 1",
       "not a table file: {adt} (it holds the view v, which this engine does not make)"},
      {"index_of_others", "adt", "CREATE INDEX by_city ON records (CITY)",
       "not a table file: {adt} (it holds the index by_city, which this engine does not make)"},
      {"length_of_2_to_the_40_plus_10", "adt",
       "UPDATE fields SET length = 1099511627786 WHERE name = 'ZIP'",
       "table file {adt} has a bad field definition: field ZIP (character) needs a length of 1 "
       "to 65535, not 1099511627786"},
      {"decimals_of_2_to_the_32", "adt",
       "UPDATE fields SET decimals = 4294967296 WHERE name = 'ZIP'",
       "table file {adt} has a bad field definition: field ZIP (character) takes no decimals, "
       "not 4294967296"},
      {"more_than_1024_fields", "adt",
       "WITH RECURSIVE n(i) AS (SELECT 13 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
       "INSERT INTO fields SELECT i, 'F' || i, 4, 10, 0 FROM n",
       "table file {adt} has a bad field definition: it has more than 1024 fields"},
      {"identity_declared_otherwise", "adt",
       "DROP TABLE identity; CREATE TABLE identity (id, generation, unfinished)",
       "not a table file: {adt} (table identity is not declared as this engine declares it)"},
      {"index_identity_a_view", "adi",
       "DROP TABLE identity; CREATE VIEW identity AS SELECT 'x' AS id, 'y' AS generation, "
       "0 AS unfinished",
       "not an index file: {adi} (identity is a view, not a table)"},
      {"index_without_ordered", "adi", "DROP TABLE ordered",
       "not an index file: {adi} (it lacks the table ordered)"},
      {"index_with_a_spinning_trigger", "adi",
       "CREATE TRIGGER spin AFTER UPDATE ON merged BEGIN UPDATE merged SET upto = upto; END",
       "not an index file: {adi} (it holds the trigger spin, which this engine does not make)"},
      {"index_trigger_of_ours_changed", "adi",
       "DROP TRIGGER ordered_deleted; CREATE TRIGGER ordered_deleted AFTER DELETE ON ordered "
       "BEGIN DELETE FROM records; END",
       "not an index file: {adi} (trigger ordered_deleted is not declared as this engine "
       "declares it)"},
      {"more_than_64_tags", "adi",
       "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 70) "
       "INSERT INTO tags SELECT i, 'T' || i, 'NAME' FROM n",
       "index file {adi} has more than 64 tags"},
  };
  return tables;
}

// Runs the SQL on a file through a connection of its own, as another program would; "" when it
// ran, else SQLite's text.
inline std::string RunSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  char* error = nullptr;
  if (code == SQLITE_OK) code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string text = code == SQLITE_OK ? "" : error != nullptr ? error : sqlite3_errmsg(db);
  sqlite3_free(error);
  sqlite3_close(db);
  return text;
}

// The crafted table's refusal for a table named `table` (its index beside it).
inline std::string RefusalFor(const CraftedTable& crafted, const std::string& table,
                              const std::string& index) {
  std::string text = crafted.refusal;
  for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{adt}", table},
                                   std::pair<std::string, std::string>{"{adi}", index}}) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), path);
      at += path.size();
    }
  }
  return text;
}

}  // namespace quorvane::testing
