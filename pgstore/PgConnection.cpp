/*
 * Opens a libpq connection, prepares its session and turns each libpq result into a PgResult or a
 * one-line Status. Connect hands the object over only once the schema is known and the session
 * settings are in force. Run and Execute send SQL and pass failures to FailureOf, which takes code
 * and text from the server's result or falls back to Failure and the connection's last message.
 * Transaction puts BEGIN and COMMIT around a body that works on the same connection. Error texts
 * that quote libpq or the server go through WithoutPassword.
 */
#include "pgstore/PgConnection.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "pgstore/ConnectionText.h"

namespace quorvane::pgstore {

namespace {

// The session settings every connection starts with (see the header); the search_path follows.
constexpr const char* kSessionSetUp =
    "SET client_encoding = 'WIN1252'; SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 1;"
    "SET client_min_messages = warning; SET lock_timeout = '5s'; SET search_path = pg_catalog, ";

constexpr std::string_view kSchemaSetting = "quorvane.schema=";

// Our schema as the connection's options name it ("-c quorvane.schema=NAME", also written
// "-cquorvane.schema=NAME" or "--quorvane.schema=NAME", a backslash escaping the next
// character as the server reads them); "public" when they name none.
std::string SchemaOf(PGconn* conn) {
  std::string schema = "public";
  PQconninfoOption* options = PQconninfo(conn);
  // PQconninfo gives null when memory runs out; the default then stands.
  if (options == nullptr) return schema;
  std::string text;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "options" && option->val != nullptr) {
      text = option->val;
    }
  }
  PQconninfoFree(options);
  std::vector<std::string> words(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      words.back().push_back(text[++i]);
    } else if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back().push_back(text[i]);
    }
  }
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    // A bare -c takes the next word as its setting and is tested first, because the branch below
    // would match it too. A bare -c at the end does reach that branch, is left empty and matches
    // no setting.
    if (word == "-c" && i + 1 < words.size()) {
      word = words[++i];
    } else if (word.substr(0, 2) == "-c" || word.substr(0, 2) == "--") {
      word.remove_prefix(2);
    } else {
      continue;
    }
    // A later setting overrides an earlier one. Nothing after the equals sign gives an empty
    // schema, which Connect refuses.
    if (word.substr(0, kSchemaSetting.size()) == kSchemaSetting) {
      schema = std::string(word.substr(kSchemaSetting.size()));
    }
  }
  return schema;
}

void IgnoreNotice(void*, const char*) {}

// libpq's messages end with a newline and may run over several lines; ours are one line.
std::string OneLine(const char* message) {
  std::string text = message == nullptr ? "" : message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

// A host that begins with a slash is a socket directory and is shown without the port; a host name
// gets it, as in db1:5432.
std::string DescribeServer(PGconn* conn) {
  std::string text = std::string("database \"") + PQdb(conn) + "\" on ";
  const char* host = PQhost(conn);
  text += (host == nullptr || *host == '\0') ? "the local socket" : host;
  if (host != nullptr && host[0] != '/') text += std::string(":") + PQport(conn);
  return text;
}

StatusCode CodeOf(const char* sqlState) {
  if (sqlState == nullptr) return StatusCode::kIoError;
  const std::string_view state(sqlState);
  // Exact codes come before their classes: 23505 must give kAlreadyExists, while 23502 falls
  // through to class 23 and gives kArgument.
  if (state == "55P03" || state == "40P01") return StatusCode::kInUse;  // lock wait, deadlock
  if (state == "42P01") return StatusCode::kNotFound;                   // no such table
  if (state == "42P07" || state == "23505") return StatusCode::kAlreadyExists;  // exists
  if (state.substr(0, 2) == "22" || state.substr(0, 2) == "23") return StatusCode::kArgument;
  return StatusCode::kIoError;
}

}  // namespace

bool PgResult::Integer(int row, int column, int64_t* value) const {
  // rows() is 0 when there is no result, so the first test also keeps a null pointer from the
  // calls after it.
  if (row >= rows() || column >= PQnfields(result_.get()) || IsNull(row, column)) return false;
  const std::string text(Text(row, column));
  // The longest bigint, -9223372036854775808, has 20 characters. A 20-digit number beyond the
  // range passes here and from_chars reports it.
  if (text.empty() || text.size() > 20) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // The whole text must be used up: 12a stores 12 in *value and still gives false, so *value
  // counts only after true.
  return error == std::errc() && end == text.data() + text.size();
}

Status PgConnection::Connect(const std::string& conninfo,
                             std::unique_ptr<PgConnection>* connection) {
  // With expand_dbname set, libpq reads the dbname value as a whole connection string or URI. The
  // fallback name applies only where the user gave no application name.
  const char* keys[] = {"dbname", "fallback_application_name", nullptr};
  const char* values[] = {conninfo.c_str(), "quorvane", nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
  if (conn == nullptr) {
    return Status::Error(StatusCode::kIoError, "cannot connect to the database server: no memory");
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to conn, so it is copied before PQfinish frees it.
    const std::string reason = OneLine(PQerrorMessage(conn));
    PQfinish(conn);
    const std::string named = conninfo.empty()
                                  ? "the default database server"
                                  : "the database server \"" + ShownConnection(conninfo) + "\"";
    return Status::Error(StatusCode::kIoError,
                         WithoutPassword("cannot connect to " + named + ": " + reason));
  }
  PQsetNoticeProcessor(conn, &IgnoreNotice, nullptr);
  // From here on the object owns conn, so the early returns below close it.
  std::unique_ptr<PgConnection> made(
      new PgConnection(conn, WithoutPassword(DescribeServer(conn)), SchemaOf(conn)));
  if (made->schema().empty()) {
    return Status::Error(
        StatusCode::kInvalid,
        "the connection's quorvane.schema names no schema (" + made->server() + ")");
  }
  // The settings text ends in an open list that the quoted schema completes, as in SET search_path
  // = pg_catalog, "public".
  if (Status status = made->Execute(kSessionSetUp + made->Quote(made->schema()),
                                    "cannot set up the connection");
      !status.ok()) {
    return status;
  }
  *connection = std::move(made);
  return Status::Ok();
}

PgConnection::~PgConnection() { PQfinish(conn_); }

std::string PgConnection::Quote(std::string_view name) const {
  char* quoted = PQescapeIdentifier(conn_, name.data(), name.size());
  if (quoted == nullptr) {
    // Only a name the client encoding cannot hold fails (a byte of no character in
    // Windows-1252): quoted by hand, the server then refuses it with its own message.
    std::string text = "\"";
    for (char c : name) text += (c == '"') ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
  }
  std::string text(quoted);
  PQfreemem(quoted);
  return text;
}

std::string PgConnection::Qualified(std::string_view name) const {
  return Quote(schema_) + "." + Quote(name);
}

Status PgConnection::Run(const std::string& sql, const std::vector<Parameter>& parameters,
                         const std::string& what, PgResult* result) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(parameters.size());
  for (const Parameter& parameter : parameters) {
    // These pointers lead into parameters, which outlives the call. The lengths matter to libpq
    // only for binary parameters; a text ends at its first zero byte.
    values.push_back(parameter ? parameter->c_str() : nullptr);
    lengths.push_back(parameter ? static_cast<int>(parameter->size()) : 0);
  }
  PgResult got(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                            values.data(), lengths.data(), nullptr, 0));
  const ExecStatusType state = got.get() ? PQresultStatus(got.get()) : PGRES_FATAL_ERROR;
  if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) return FailureOf(got, what);
  // *result is replaced only on success; a failed statement leaves it as it was.
  if (result != nullptr) *result = std::move(got);
  return Status::Ok();
}

Status PgConnection::Execute(const std::string& sql, const std::string& what) {
  // PQexec gives the result of the last statement run and stops at the first that fails. Several
  // statements without a BEGIN of their own form one transaction, so such a failure undoes the
  // earlier ones too.
  PgResult got(PQexec(conn_, sql.c_str()));
  const ExecStatusType state = got.get() ? PQresultStatus(got.get()) : PGRES_FATAL_ERROR;
  if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) return FailureOf(got, what);
  return Status::Ok();
}

// The body must return the failure of any statement in it: the server answers COMMIT in a failed
// transaction with a rollback and no error, which would pass for Ok here. Calls must not be
// nested, since the inner COMMIT would end the outer transaction.
Status PgConnection::Transaction(const std::function<Status()>& body, const std::string& what) {
  if (Status s = Execute("BEGIN", what); !s.ok()) return s;
  Status result = body();
  if (result.ok()) result = Execute("COMMIT", what);
  if (!result.ok()) PQclear(PQexec(conn_, "ROLLBACK"));  // a failed rollback leaves nothing either
  return result;
}

// Call this right after the libpq call that failed, as the next command on the connection replaces
// the message it reads.
Status PgConnection::Failure(StatusCode code, const std::string& what) const {
  return Status::Error(
      code, WithoutPassword(what + " (" + server_ + "): " + OneLine(PQerrorMessage(conn_))));
}

Status PgConnection::FailureOf(const PgResult& result, const std::string& what) const {
  if (result.get() == nullptr) return Failure(StatusCode::kIoError, what);
  // The server's own sentence, without the severity and position lines around it.
  const char* message = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
  // Results made by libpq itself, as when the connection drops, may lack the primary field; the
  // full message and then the connection's own stand in.
  if (message == nullptr || *message == '\0') message = PQresultErrorMessage(result.get());
  if (message == nullptr || *message == '\0') return Failure(StatusCode::kIoError, what);
  return Status::Error(CodeOf(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)),
                       WithoutPassword(what + " (" + server_ + "): " + OneLine(message)));
}

}  // namespace quorvane::pgstore
