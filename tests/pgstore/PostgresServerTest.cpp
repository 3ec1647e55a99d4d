// The test server's own promise: a test process that dies without stopping its server (a crash,
// a kill -9) takes the server with it, and the directory it leaves is removed by the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "support/PostgresServer.h"

namespace quorvane::testing {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Gone, or ended and waiting to be reaped (where the container's first process reaps nothing).
bool Ended(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');
  return name != std::string::npos && line.size() > name + 2 && line[name + 2] == 'Z';
}

TEST(PostgresServerTest, AKilledTestProcessTakesItsServerWithItAndLeavesNoDirectoryForLong) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    try {
      PostgresServer server;
      const std::string line =
          std::to_string(server.postmasterPid()) + " " + server.socketDirectory() + "\n";
      if (::write(report[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        ::_exit(2);
      }
      for (;;) ::pause();  // killed here, with the server running
    } catch (...) {
      ::_exit(3);
    }
  }
  ::close(report[1]);
  char buffer[512] = {};
  const ssize_t got = ::read(report[0], buffer, sizeof buffer - 1);
  ::close(report[0]);
  ASSERT_GT(got, 0) << "the child could not start a server";
  long postmaster = 0;
  char dir[400] = {};
  ASSERT_EQ(std::sscanf(buffer, "%ld %399s", &postmaster, dir), 2);
  ASSERT_EQ(::kill(static_cast<pid_t>(postmaster), 0), 0) << "the server runs";

  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The server is the child's child: the kernel signals it at its parent's death. Waits for it to
  // end, for at most a minute.
  bool gone = false;
  for (int tries = 0; tries < 6000 && !gone; ++tries) {
    gone = Ended(static_cast<pid_t>(postmaster));
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the server of a killed test process runs on";

  ASSERT_TRUE(Exists(dir));
  PostgresServer::RemoveLeftovers();
  EXPECT_FALSE(Exists(dir));
}

}  // namespace
}  // namespace quorvane::testing
