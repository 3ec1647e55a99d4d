// One connection to a PostgreSQL server, set up the way every part of the engine over the server
// relies on: texts exchanged in the tables' character set, Windows-1252 (client encoding WIN1252,
// so that a server in UTF8 stores é, ü and € as those characters, a till reading with plain SQL
// sees them so, every text comes back unchanged and a character counts as one byte), dates and
// times in
// ISO form, reals printed exactly, no notices on the terminal, and a wait of at most a few
// seconds for a lock another connection holds.
//
// Every text this class gives (the server's name, error texts) has the password taken out of it.
// The password itself comes from where libpq takes it: the connection string as the user gave
// it, PGPASSWORD or the password file.
#pragma once

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Status.h"

namespace quorvane::pgstore {

using engine::Status;
using engine::StatusCode;

// The result of one statement; cells are texts (or null).
class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* result) : result_(result, &PQclear) {}

  int rows() const { return result_ ? PQntuples(result_.get()) : 0; }
  bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string_view Text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<size_t>(PQgetlength(result_.get(), row, column))};
  }
  PGresult* get() const { return result_.get(); }
  // The cell as a whole decimal integer in a bigint's range; false for null, an empty text or
  // anything else (a cell is never converted unchecked: the server's tables can be altered).
  bool Integer(int row, int column, int64_t* value) const;

 private:
  std::unique_ptr<PGresult, decltype(&PQclear)> result_{nullptr, &PQclear};
};

// A statement parameter: a text, or null.
using Parameter = std::optional<std::string>;

class PgConnection {
 public:
  // Connects with conninfo (a postgresql:// URI or key=value pairs). kIoError naming the server
  // (without its password) and the server's reason when it refuses or cannot be reached.
  // Requires: connection != nullptr.
  static Status Connect(const std::string& conninfo, std::unique_ptr<PgConnection>* connection);

  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  ~PgConnection();

  PGconn* get() const { return conn_; }

  // The server for messages: 'database "shop" on /run/postgresql' or '... on host:port'.
  const std::string& server() const { return server_; }

  // The name as a quoted identifier, for SQL text.
  std::string Quote(std::string_view name) const;

  // The schema of our tables: "public", unless the connection string's options name another
  // with "-c quorvane.schema=NAME" (read from the connection string on our side, never from the
  // server's settings or the session's search_path).
  const std::string& schema() const { return schema_; }
  // A table of ours by its name as SQL text: qualified with our schema, both quoted
  // ("public"."customer"). Every statement names our tables so, and the session's search_path
  // is pg_catalog and our schema alone, so that no table of another schema is ever taken for one
  // of ours.
  std::string Qualified(std::string_view name) const;

  // Runs one statement with its parameters as data. `what` says what was being done, for the
  // error text ("cannot read the layout of table customer"); the error says it, the server and
  // the server's reason. Lock waits that time out give kInUse, a missing table kNotFound.
  Status Run(const std::string& sql, const std::vector<Parameter>& parameters,
             const std::string& what, PgResult* result = nullptr);
  // Runs statements without parameters (several may be given, separated by ';').
  Status Execute(const std::string& sql, const std::string& what);

  // Runs body in one transaction: committed when body gives Ok, rolled back otherwise (also when
  // the commit fails, which then is the error).
  Status Transaction(const std::function<Status()>& body, const std::string& what);

  // An error of `code`: what, the server and the connection's last message.
  Status Failure(StatusCode code, const std::string& what) const;
  // The error of a failed result: its code from the server's SQLSTATE.
  Status FailureOf(const PgResult& result, const std::string& what) const;

 private:
  PgConnection(PGconn* conn, std::string server, std::string schema)
      : conn_(conn), server_(std::move(server)), schema_(std::move(schema)) {}
  PGconn* conn_;
  std::string server_;
  std::string schema_;
};

}  // namespace quorvane::pgstore
