// A PostgreSQL server of the test process's own, for the tests of code that keeps its tables on
// a server: made with initdb in a fresh directory under /tmp, listening on a Unix socket in that
// directory and, as a shop's server would, on localhost at a free TCP port with TLS only, on a
// certificate for "localhost" that the start makes (openssl), with one database "quorvane" and
// the superuser "quorvane" (trusted on the socket, and not let in over TCP); every other role
// gives its password (scram-sha-256), over TLS when over TCP.
//
// The server never runs as root (it refuses to): when the tests run as root, as in CI, initdb
// and the server run as the system's unprivileged user "nobody", which owns the directory; the
// tests connect through the socket as before. /tmp, because "nobody" must reach the directory
// and a socket's path is limited to about 100 bytes.
//
// It is stopped, and its directory removed, when the object goes (fast shutdown, then a kill
// after a few seconds); if the test process dies without that (a crash, a kill -9), the server
// gets SIGQUIT from the kernel at once (parent-death signal) and shuts down, and the next start
// removes the directories of test processes that are gone. A process forked from the test
// process leaves the server alone.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>

namespace quorvane::testing {

class PostgresServer {
 public:
  // Starts the server and waits until it takes connections. Throws std::runtime_error with the
  // server's log when it cannot.
  PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;
  ~PostgresServer();

  // key=value connection string of the database "quorvane" as its superuser, with `more`
  // (further key=value pairs) after it.
  std::string ConnInfo(const std::string& more = "") const;
  // key=value connection string of a database over TCP to localhost within TLS, the server's
  // certificate verified in full (sslmode=verify-full), as the role with its password.
  std::string TlsConnInfo(const std::string& user, const std::string& password,
                          const std::string& database = "quorvane") const;
  const std::string& socketDirectory() const { return dir_; }
  // The server's certificate, which a client trusts to verify it.
  std::string certificateFile() const { return dir_ + "/server.crt"; }
  pid_t postmasterPid() const { return postmaster_; }
  // The TCP port on localhost, which also names the socket file.
  int port() const { return port_; }

  // Runs SQL as the superuser; throws with the server's message when it fails.
  void Execute(const std::string& sql) const;
  // Runs a query as the superuser and gives its first row's first value ("" when it has none).
  std::string Query(const std::string& sql) const;
  // Waits (up to a minute) until no session but idle ones is left on the server: the sessions
  // of processes that were killed have ended, and what the server was doing for them is done.
  void WaitForIdleSessions() const;

  // Removes the directories under /tmp that servers of test processes now gone left behind.
  // Every start does it first.
  static void RemoveLeftovers();

  // The server of this test executable, started by PostgresEnvironment; nullptr when it could
  // not be started (the environment then failed).
  static PostgresServer* Instance();

 private:
  void Stop();
  std::string Log() const;

  std::string dir_;
  pid_t postmaster_ = -1;
  int port_ = 0;
  pid_t owner_ = -1;  // the process that started it, the only one that stops it
};

// Starts the one server of a test executable before its first test and stops it after its last,
// whatever the tests did. Register once per executable:
//   static auto* const env = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);
class PostgresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace quorvane::testing
