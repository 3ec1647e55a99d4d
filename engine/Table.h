// The table interface that the database components hold: one open table of the engine, whichever
// engine keeps it (the table files of a data directory, or a database server), and the data
// source that opens and makes the tables. Every implementation keeps the promises that
// TableFile.h states for Append, Commit, Close, RecordCount, ForEachRecord and Check: a record
// stored whole or not at all, committed within 100 ms of its Append and by Commit and Close,
// tables shared with other programs, error texts that name the table and never a password.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/ImportEntry.h"
#include "engine/KeyMatches.h"
#include "engine/Status.h"
#include "engine/Value.h"

namespace quorvane::engine {

class Table {
 public:
  virtual ~Table() = default;  // closes; a failure to commit then is lost, so Close() first

  virtual const TableSchema& schema() const = 0;

  // The values are read, never kept or changed: the record is left as given.
  virtual Status Append(const std::vector<Value>& record) = 0;
  virtual Status Commit() = 0;
  // Commits and closes; afterwards only the destructor may be called.
  virtual Status Close() = 0;
  virtual Status RecordCount(int64_t* count) const = 0;
  // Requires: visit does not use this table.
  virtual Status ForEachRecord(
      const std::function<bool(const std::vector<Value>&)>& visit) const = 0;
  virtual Status Check() const = 0;

  // What the open mended, for check to say ("" when nothing).
  virtual const std::string& RepairNote() const = 0;

  // Commits and closes as Close does, and clears the unfinished mark that replace mode sets on
  // the fresh table, with no replace or restore coming in between: what a completed import does.
  // A failure after every record is committed says so.
  virtual Status Finish() = 0;

  // The import history (ImportEntry.h), kept in the table in the same transactions as the
  // records. BeginImport starts the entry of an import: it is written with the first record
  // appended or changed, so that an import that stores nothing leaves the table as it was
  // (*entry is 0 until then); from then on the records appended and changed are recorded as that
  // import's, until EndImport writes how it ended (kCompleted, or "refused at line K: ..."). An
  // import killed before its end is listed as killed, with what it had stored. An engine that
  // keeps no history says so (KeepsHistory false) and refuses these.
  virtual bool KeepsHistory() const { return false; }
  virtual Status BeginImport(const ImportStart& start, int64_t* entry) {
    (void)start;
    (void)entry;
    return NoHistory();
  }
  virtual Status EndImport(int64_t lines, const std::string& outcome) {
    (void)lines;
    (void)outcome;
    return NoHistory();
  }
  // Every entry of this table's history, newest first. Requires: entries != nullptr.
  virtual Status History(std::vector<ImportEntry>* entries) const {
    (void)entries;
    return NoHistory();
  }

  // Update by key (the records of many keys are found with MatchKeys). ReadRecord gives a
  // record's values (kNotFound when there is none).
  virtual Status ReadRecord(int64_t record, std::vector<Value>* values) {
    (void)record;
    (void)values;
    return NoHistory();
  }
  // What an update by key does with the record its line's key matched, without reading it
  // first: the fields marked in `set` take the values' (the others keep the record's), in place
  // (its number stays), recording the values before and after in the history of the import
  // begun; a record that would not change is left as it is, neither written nor recorded. The
  // engine reads the record once, where it changes it (for the table files in the change's own
  // transaction, with the group of changes). Committed within 100 ms of the call while calls go
  // on, and by Commit, Close and EndImport, except that an engine may keep changes that come out of
  // record order to write them in record order by UpdateCounts, Commit, Close or EndImport (the
  // table files do: a file in no order would write a page per change). UpdateCounts writes the
  // changes that wait and gives how many records SetFields changed and left as they were since the
  // open. Requires: set and values one per field.
  virtual Status SetFields(int64_t record, const std::vector<bool>& set,
                           const std::vector<Value>& values) {
    (void)record;
    (void)set;
    (void)values;
    return NoHistory();
  }
  virtual Status UpdateCounts(int64_t* changed, int64_t* unchanged) {
    (void)changed;
    (void)unchanged;
    return NoHistory();
  }
  // The matcher of an update's keys on the field (by ordinal) against this table's records
  // (KeyMatches.h): how an update by key finds the records of its lines' keys.
  // Requires: matches != nullptr; the table outlives the matcher.
  virtual Status MatchKeys(size_t field, std::unique_ptr<KeyMatches>* matches) {
    (void)field;
    (void)matches;
    return NoHistory();
  }

 protected:
  static Status NoHistory() { return NoHistoryText(); }

 public:
  // The refusal of an engine that keeps no history.
  static Status NoHistoryText() {
    return Status::Error(StatusCode::kArgument,
                         "this engine keeps no import history (update by key and undo need it)");
  }

  // Of the records appended through this handle, those not known to be stored after a failure:
  // *waiting were not stored (they wait, or a failed Close dropped them), *unknown may or may not
  // be (their commit got no answer). Both 0 where every appended record is stored once Append or
  // Commit returned Ok, as in the table files.
  virtual void NotStored(int64_t* waiting, int64_t* unknown) const {
    *waiting = 0;
    *unknown = 0;
  }
};

// What a replace did, for the import and its report.
struct ReplaceOutcome {
  // True when the working table was a finished one and is now the backup; false when an
  // unfinished table was discarded or there was none (the backups then hold what they held).
  bool keptTableAsBackup = false;
  // What the source repaired or removed before it began, one sentence each.
  std::vector<std::string> notes;
  // Keeps the set held against other programs until the fresh table is open; let go then
  // (empty where the source holds the set otherwise).
  std::shared_ptr<void> hold;
};

// Where the tables are. Table names are those of the table file set ("customer.adt", the
// template "bcustomer.adt", the backup "customer.xdt"); a source that keeps its tables under
// other names maps them.
class DataSource {
 public:
  virtual ~DataSource() = default;

  // Where the tables are, for messages (a folder, or a database and its server without a
  // password).
  virtual const std::string& Description() const = 0;

  // Ok when the tables can be reached; the reason why not otherwise (the text a connection
  // error shows).
  virtual Status Connect() = 0;

  // Opens the named table, shared and read-write. Requires: table != nullptr.
  virtual Status Open(const std::string& tableName, std::unique_ptr<Table>* table) = 0;

  // Makes a blank table from the schema; kAlreadyExists when the name is taken.
  virtual Status Create(const std::string& tableName, const TableSchema& schema) = 0;

  // The fields of the named table, changing nothing and holding nothing open (ReadTableSchema's
  // promises). Requires: schema != nullptr.
  virtual Status ReadLayout(const std::string& tableName, TableSchema* schema) = 0;

  // What the user reads as the name of a table: the name as given for a table file
  // ("customer.adt"), the server's table and its database for a server.
  virtual std::string TableLabel(const std::string& tableName) const = 0;

  // Where the named table is kept, for a listing: (what, where) pairs, such as ("table file",
  // "customer.adt") and ("index file", "customer.adi").
  virtual std::vector<std::pair<std::string, std::string>> Places(
      const std::string& tableName) const = 0;

  // Whether the named table carries the unfinished mark of a replace whose import has not
  // completed. Requires: unfinished != nullptr.
  virtual Status IsUnfinished(const std::string& tableName, bool* unfinished) = 0;

  // Replace mode and restore of the tables of one base name ("customer"), each done by the
  // source whose tables they are: the table files of a folder move their files under the set's
  // lock (tablefiles/TableFilesReset.h, RestoreTableFiles.h), a server changes its tables in one
  // transaction (pgstore/PgTableSet.h).
  //
  // What ReplaceTables would refuse before it changes anything (a blank template missing or not
  // one the engine can open, the table held open), with the same text, changing nothing; Ok
  // where the source finds that out only in the replace's own transaction.
  virtual Status CheckReplace(const std::string& baseName) = 0;
  // What the user reads as the name of the backup that a replace keeps ("customer.xdt and
  // customer.xdi" for the table files; the server's backup table and its database).
  virtual std::string BackupLabel(const std::string& baseName) const = 0;
  // The reset before a replace-mode import: the working table becomes the backup and a fresh one
  // is made from the blank template, marked unfinished (Finish clears the mark). Changes nothing
  // when it stops, or says in the text what it put back. Requires: outcome != nullptr.
  virtual Status ReplaceTables(const std::string& baseName, ReplaceOutcome* outcome) = 0;
  // The same, what it did dropped (the hold let go at once).
  Status ReplaceTables(const std::string& baseName) {
    ReplaceOutcome outcome;
    return ReplaceTables(baseName, &outcome);
  }
  // Undoes the last replace; *done says what was done, for the user.
  virtual Status RestoreTables(const std::string& baseName, std::string* done) = 0;

  // Undoes the last import into the named table that is not undone yet, in one transaction,
  // holding the table set's lock alone (as a restore does): an append's records are removed, an
  // update's changed records get their old values back and its new records are removed; *done
  // says what was done, for the user. When that import is a replace, nothing is done and
  // *replace is true: a replace is undone by restoring the table set (RestoreTables, or for the
  // table files the import's restore). Refuses, changing nothing, when there is no import to
  // undo, or a record the import changed was changed since. Requires: replace, done != nullptr.
  virtual Status UndoLastImport(const std::string& tableName, bool* replace, std::string* done) {
    (void)tableName;
    (void)replace;
    (void)done;
    return Table::NoHistoryText();
  }

  // The named table's import history, newest first, read as ReadLayout reads the fields:
  // changing nothing and holding nothing open. None from an engine that keeps no history.
  // Requires: entries != nullptr.
  virtual Status ReadHistory(const std::string& tableName, std::vector<ImportEntry>* entries) {
    (void)tableName;
    entries->clear();
    return Status::Ok();
  }

  // Whether the tables are on a database server: one that has roles to grant a till (GrantTill),
  // and whose tables are made with create from the record layouts rather than by quorvane-table's
  // init, which makes the blank templates and working tables of a data folder. What the tools ask
  // to know which of those two commands the source takes, before anything is reached.
  virtual bool IsServer() const { return false; }

  // Grants a role of the database server what a till needs on the tables (PgDataSource.h); *done
  // says what was granted. Refused where there are no roles, as for the table files.
  virtual Status GrantTill(const std::string& role, std::string* done) {
    (void)role;
    (void)done;
    return Status::Error(StatusCode::kInvalid, "the table files of a folder have no roles");
  }
};

}  // namespace quorvane::engine
