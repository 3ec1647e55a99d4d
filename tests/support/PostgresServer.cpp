/*
 * Runs a private PostgreSQL server for the life of a test process and tells callers how to reach
 * it. The constructor builds up in a fixed order: a directory under /tmp, a certificate, a
 * database cluster, the server itself and at last the database that the connection strings name.
 * Each program is forked, switched to the right user and executed with its output in one log,
 * whose text is added to the error when starting fails. Stop ends the server and removes the
 * directory, but does nothing in a forked copy of the test process. The test environment at the
 * end sets and clears the shared pointer that Instance gives out.
 */
#include "support/PostgresServer.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#ifndef QUORVANE_PG_BINDIR
// The fallback when the build defines no directory; a non-empty environment variable of the same
// name wins over both, see BinDir.
#define QUORVANE_PG_BINDIR "/usr/lib/postgresql/15/bin"
#endif

namespace quorvane::testing {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// RemoveLeftovers finds old directories by this prefix and the constructor names new ones with it,
// so both must use the same text.
constexpr const char* kDirPrefix = "quorvane-pg-";
constexpr const char* kOwnerFile = "test-process";  // the pid of the test process that owns it
// Counted from the launch of the server, so the time that openssl and initdb take is not part of
// it.
constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kStopTimeout = std::chrono::seconds(10);

// Owned by PostgresEnvironment: set once a server has started fully, null before that and after
// TearDown.
PostgresServer* instance = nullptr;

std::string BinDir() {
  const char* dir = std::getenv("QUORVANE_PG_BINDIR");
  return (dir != nullptr && *dir != '\0') ? dir : QUORVANE_PG_BINDIR;
}

// The user the server runs as: "nobody" when we are root, else ourselves (uid -1).
struct RunAs {
  // The id types are unsigned, so -1 needs the cast here and in every comparison; it means that no
  // change of user is made.
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

// PostgreSQL refuses to run as root, so a root test process (as in many containers) needs another
// user for it.
RunAs ServerUser() {
  RunAs user;
  if (::geteuid() != 0) return user;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) throw std::runtime_error("running as root, and there is no user nobody");
  user.uid = nobody->pw_uid;
  user.gid = nobody->pw_gid;
  return user;
}

// In a forked child: becomes the server's user, sends output to the log, and runs the program.
[[noreturn]] void ExecAs(const RunAs& user, const std::vector<std::string>& argv,
                         const std::string& log, bool dieWithParent, pid_t parent) {
  // Opened before the change of user, since the log may belong to root. Appending lets openssl,
  // initdb and the server write to the same file one after another. The copies made by dup2 stay
  // open across exec, though this descriptor does not.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // Each step that can fail before the program runs has an exit status of its own: 126 for the
  // output, 125 for the user, 124 for the tie to the parent, 127 for exec. For openssl and initdb
  // the number shows up in the constructor's error.
  if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(126);
  const int devnull = ::open("/dev/null", O_RDONLY);
  if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
  // Nothing else of the test process stays open in the server (a pipe of the test runner
  // would otherwise wait for the server's end).
  ::close_range(3, ~0U, 0);
  if (user.uid != static_cast<uid_t>(-1)) {
    // The user id goes last: once root is given up, the groups can no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
      ::_exit(125);
    }
  }
  // Set after the change of user, which clears it; kept across exec.
  if (dieWithParent) {
    // SIGQUIT makes the server shut down at once. A parent that died between fork and prctl would
    // send no signal, so the parent's pid is compared as well. Linux sends the signal when the
    // forking thread ends, so that thread has to outlive the server.
    if (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent) ::_exit(124);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

pid_t Spawn(const RunAs& user, const std::vector<std::string>& argv, const std::string& log,
            bool dieWithParent) {
  // Taken before the fork, because the child could otherwise read the pid of whoever adopted it.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecAs(user, argv, log, dieWithParent, parent);
  return pid;
}

// Gives the exit status, or 128 plus the signal for a child that a signal ended: SIGKILL (9) gives
// 137.
int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Own(const std::string& path, const RunAs& user) {
  if (user.uid == static_cast<uid_t>(-1)) return;
  if (::chown(path.c_str(), user.uid, user.gid) != 0) {
    throw std::runtime_error("cannot give " + path + " to the server's user");
  }
}

// A TCP port of localhost that nothing listens on now: the kernel's choice for a socket bound to
// port 0, let go again for the server to take.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("cannot make a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // After the bind, getsockname replaces the 0 in address with the port the kernel chose.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("cannot find a free port on localhost");
  return ntohs(address.sin_port);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  // The flush forces buffered text out, so this one check catches a failed open as well as a
  // failed write.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void PostgresServer::RemoveLeftovers() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/tmp", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kDirPrefix, 0) != 0) continue;
    std::ifstream owner(entry.path() / kOwnerFile);
    pid_t pid = 0;
    // A directory without a readable pid is left alone: another test process may have just made it
    // and not yet written the file. Zero and negative numbers are refused because kill would take
    // them for process groups.
    if (!(owner >> pid) || pid <= 0) continue;
    // Signal 0 only asks whether the process exists. ESRCH alone means it is gone; EPERM would
    // mean that it runs under another user.
    if (::kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ignored);
  }
}

PostgresServer::PostgresServer() : owner_(::getpid()) {
  RemoveLeftovers();
  std::string pattern = std::string("/tmp/") + kDirPrefix + "XXXXXX";
  // Fails outside the try block, as there is nothing to clean up yet.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  try {
    // Written first, so that a test process killed during the later steps leaves a directory that
    // RemoveLeftovers can recognise.
    WriteFile(dir_ + "/" + kOwnerFile, std::to_string(owner_) + "\n");
    const RunAs user = ServerUser();
    // The server's user needs to write here: initdb makes the data directory in it and the server
    // its socket.
    Own(dir_, user);
    const std::string data = dir_ + "/data";
    const std::string log = dir_ + "/server.log";
    port_ = FreePort();
    // The server's certificate for TLS, made here: self-signed, for the name localhost, so that
    // a client that trusts it (sslrootcert) can verify the server fully.
    const std::string key = dir_ + "/server.key";
    // Runs as the test process's own user, hence the change of owner for both files afterwards;
    // the server has to read its key.
    const int certified = WaitFor(
        Spawn(RunAs{},
              {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
               "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", certificateFile(),
               "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"},
              log, /*dieWithParent=*/true));
    if (certified != 0) {
      throw std::runtime_error("openssl cannot make the certificate (" + std::to_string(certified) +
                               ")");
    }
    Own(key, user);
    Own(certificateFile(), user);
    ::chmod(key.c_str(), 0600);
    const int made = WaitFor(Spawn(user,
                                   {BinDir() + "/initdb", "-D", data, "-U", "quorvane", "-A",
                                    "trust", "-E", "UTF8", "--locale=C", "--no-sync"},
                                   log, /*dieWithParent=*/true));
    if (made != 0) throw std::runtime_error("initdb failed (" + std::to_string(made) + ")");
    // The superuser is trusted on the socket; every other role gives its password, and over TCP
    // only within TLS.
    const std::string hba = data + "/pg_hba.conf";
    // The first line that matches a connection decides, so the superuser's line must stand before
    // the general one for the socket.
    WriteFile(
        hba,
        "local all quorvane trust\nlocal all all scram-sha-256\n"
        "hostssl all all 127.0.0.1/32 scram-sha-256\nhostssl all all ::1/128 scram-sha-256\n");
    Own(hba, user);
    // Durability against a crash of the machine is not what these tests test.
    postmaster_ = Spawn(user,
                        {BinDir() + "/postgres",
                         "-D",
                         data,
                         "-k",
                         dir_,
                         "-p",
                         std::to_string(port_),
                         "-c",
                         "listen_addresses=localhost",
                         "-c",
                         "ssl=on",
                         "-c",
                         "ssl_cert_file=" + certificateFile(),
                         "-c",
                         "ssl_key_file=" + key,
                         "-c",
                         "password_encryption=scram-sha-256",
                         "-c",
                         "fsync=off",
                         "-c",
                         "full_page_writes=off",
                         "-c",
                         "synchronous_commit=off",
                         "-c",
                         "shared_buffers=32MB",
                         "-c",
                         "max_connections=60"},
                        log, /*dieWithParent=*/true);
    // A host that starts with a slash is a socket directory to libpq. The database is postgres,
    // since quorvane does not exist yet.
    const std::string ping = "host=" + dir_ + " port=" + std::to_string(port_) +
                             " dbname=postgres user=quorvane connect_timeout=5";
    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    while (PQping(ping.c_str()) != PQPING_OK) {
      int status = 0;
      // Notices a server that gave up early instead of waiting out the whole timeout. The call
      // reaps it, so the pid is cleared to keep Stop from signalling a number that may since
      // belong to another process.
      if (::waitpid(postmaster_, &status, WNOHANG) == postmaster_) {
        postmaster_ = -1;
        throw std::runtime_error("the server ended while starting");
      }
      if (Clock::now() > deadline) throw std::runtime_error("the server did not start in time");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PGconn* conn = PQconnectdb(ping.c_str());
    PGresult* result = PQexec(conn, "CREATE DATABASE quorvane");
    const bool created = PQresultStatus(result) == PGRES_COMMAND_OK;
    // Copied now, because PQfinish frees the connection's message.
    const std::string message = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!created) throw std::runtime_error("cannot create the test database: " + message);
  } catch (const std::runtime_error& error) {
    // The log must be read before Stop deletes it. Stop is called by hand because no destructor
    // runs for an object whose constructor throws.
    const std::string text = std::string(error.what()) + "\n" + Log();
    Stop();
    throw std::runtime_error(text);
  }
}

PostgresServer::~PostgresServer() { Stop(); }

void PostgresServer::Stop() {
  if (::getpid() != owner_) return;  // a forked child of the tests: the server is not its own
  if (postmaster_ > 0) {
    ::kill(postmaster_, SIGINT);  // fast shutdown: sessions are ended, nothing waits for them
    const Clock::time_point deadline = Clock::now() + kStopTimeout;
    int status = 0;
    // Zero means still running; any other result ends the loop. A server that outlasts the timeout
    // is killed and reaped.
    while (::waitpid(postmaster_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        ::kill(postmaster_, SIGKILL);
        ::waitpid(postmaster_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    postmaster_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    // With the pid and the path both cleared, a second Stop does nothing.
    dir_.clear();
  }
}

std::string PostgresServer::Log() const {
  std::ifstream in(dir_ + "/server.log");
  std::ostringstream text;
  text << in.rdbuf();
  return "server log:\n" + text.str();
}

std::string PostgresServer::ConnInfo(const std::string& more) const {
  std::string text =
      "host=" + dir_ + " port=" + std::to_string(port_) + " dbname=quorvane user=quorvane";
  // Settings in more come last, and libpq lets a later value of the same keyword replace an
  // earlier one.
  return more.empty() ? text : text + " " + more;
}

std::string PostgresServer::TlsConnInfo(const std::string& user, const std::string& password,
                                        const std::string& database) const {
  // Full verification compares the host with the certificate, which is made for localhost, so an
  // address would not do here. The values go in unquoted and must hold no spaces or quotes.
  return "host=localhost port=" + std::to_string(port_) + " dbname=" + database + " user=" + user +
         " password=" + password + " sslmode=verify-full sslrootcert=" + certificateFile();
}

void PostgresServer::Execute(const std::string& sql) const { Query(sql); }

// Opens a connection for each call and returns the first field of the first row, or an empty
// string for no rows or NULL. A failed connection also ends in the throw below, since PQexec then
// gives a null result, which counts as an error.
std::string PostgresServer::Query(const std::string& sql) const {
  PGconn* conn = PQconnectdb(ConnInfo().c_str());
  // Drops notices, which libpq would otherwise print to stderr among the test output.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  PGresult* result = PQexec(conn, sql.c_str());
  const ExecStatusType state = PQresultStatus(result);
  const std::string message = PQerrorMessage(conn);
  const std::string value =
      state == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
  PQclear(result);
  PQfinish(conn);
  if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) {
    throw std::runtime_error("cannot run " + sql + ": " + message);
  }
  return value;
}

void PostgresServer::WaitForIdleSessions() const {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  // The query leaves out its own session, which is active while it counts. A session idle inside
  // an open transaction has another state and still counts as busy.
  while (Query("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' "
               "AND pid <> pg_backend_pid() AND state <> 'idle'") != "0") {
    if (Clock::now() > deadline) throw std::runtime_error("sessions stay busy on the server");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

PostgresServer* PostgresServer::Instance() { return instance; }

void PostgresEnvironment::SetUp() {
  try {
    instance = new PostgresServer();
  } catch (const std::runtime_error& error) {
    // The constructor has already cleaned up after itself, and the pointer stays null because the
    // assignment was not reached.
    FAIL() << "cannot start the test database server: " << error.what();
  }
}

void PostgresEnvironment::TearDown() {
  delete instance;
  instance = nullptr;
}

}  // namespace quorvane::testing
