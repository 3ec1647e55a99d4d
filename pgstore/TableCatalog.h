// The tables of one database as our engine keeps them: for every table, a row in the catalog,
// its layout (the same engine types, lengths and decimals as a table file's) and its index tags,
// beside the table of records itself. Every function runs in the caller's transaction, so that a
// table and its catalog rows are made, renamed and dropped together.
//
//   quorvane_tables (name text PRIMARY KEY, unfinished boolean NOT NULL)
//     One row per table. `unfinished` is set on a table that a replace made and no import has
//     completed into yet (see PgTableSet.h).
//   quorvane_fields (table_name, ordinal, name, type, length, decimals), key (table_name, ordinal)
//     The layout: one row per field, ordinals 0 .. n-1 in record order, type the engine type code
//     1..17, length and decimals as engine/SchemaRules.h describes them.
//   quorvane_tags (table_name, tag, name, field), key (table_name, tag)
//     One row per index tag: its name and the name of the field it keys.
//   The rows of quorvane_fields and quorvane_tags follow their table's row when it is renamed or
//   dropped (ON UPDATE / ON DELETE CASCADE).
//
//   The records: a table named after the table, with "_recno" bigint (the record number, given
//   by the server in order of arrival, the primary key) and one column per field, named after it,
//   of the type ColumnForm.h gives; an auto-increment column is numbered by the server and unique.
//   Each index tag is an index of the server on its field's column.
//
// Every one of these tables is in our schema (PgConnection::schema) and named qualified with it.
// Names reach SQL only as quoted identifiers, values only as parameters.
#pragma once

#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "pgstore/PgConnection.h"

namespace quorvane::pgstore {

using engine::TableSchema;

// Longest table or field name the server keeps whole (it cuts longer ones).
constexpr size_t kMaxServerNameLength = 63;

// Makes the catalog tables when the database has none yet; waits for another connection that is
// making them.
Status EnsureCatalog(PgConnection& db);

// Whether a table of that name stands in the catalog or among the server's tables.
Status TableExists(PgConnection& db, const std::string& name, bool* exists);

// Whether the table has its row in the catalog (is a table of ours).
// Requires: the catalog exists (EnsureCatalog).
Status InCatalog(PgConnection& db, const std::string& name, bool* present);

// Ok when the name may name a table on the server; kInvalid saying why otherwise.
Status CheckTableName(const std::string& name);

// Makes the table: its catalog rows and its records table with the columns and indexes.
// kAlreadyExists when the name is taken; kInvalid for a schema the engine refuses.
Status MakeTable(PgConnection& db, const std::string& name, const TableSchema& schema,
                 bool unfinished);

// The layout of a table in the catalog. kNotFound naming the table when it is not there.
Status ReadLayout(PgConnection& db, const std::string& name, TableSchema* schema);

// Ok when the table's records table is a plain table that nothing of the server but ours acts
// on: no trigger, rule, row-level security or policy (each could drop, change or copy away the
// records appended, or hide some from a reader). kInvalid naming what was found otherwise, or
// that there is no records table.
Status CheckRecordsTable(PgConnection& db, const std::string& name);

// Copies the records of `from` into `to` (same layout), numbers and all.
Status CopyRecords(PgConnection& db, const std::string& from, const std::string& to,
                   const TableSchema& schema);

// A privilege on a table held by a role other than its owner.
struct TableGrant {
  std::string privilege;  // the server's keyword: "SELECT", "INSERT", ...
  std::string grantee;    // as SQL: a quoted role name, or PUBLIC
  bool grantable = false;
};

// The privileges that roles other than its owner hold on the table, and granting them on
// another: what a replace does, so that the tills that could append to the old table can append
// to the fresh one.
Status GrantsOf(PgConnection& db, const std::string& name, std::vector<TableGrant>* grants);
Status Grant(PgConnection& db, const std::vector<TableGrant>& grants, const std::string& name);

// Grants the role what a till needs, and nothing more: use of our schema, reading the catalog,
// and reading and appending to every working table of the catalog (not the blank templates "bB"
// nor the backups "B_backup" of another table there). *granted gets the tables' names.
Status GrantTill(PgConnection& db, const std::string& role, std::vector<std::string>* granted);

Status DropTable(PgConnection& db, const std::string& name);
Status RenameTable(PgConnection& db, const std::string& from, const std::string& to);

Status SetUnfinished(PgConnection& db, const std::string& name, bool unfinished);
Status IsUnfinished(PgConnection& db, const std::string& name, bool* unfinished);

}  // namespace quorvane::pgstore
