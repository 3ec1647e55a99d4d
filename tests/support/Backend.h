// Where a test keeps its tables: the table files of a working directory, or the tables of a
// database on the test executable's own PostgreSQL server. Tests of the import that hold for
// both are written once, as value-parameterized tests on a Backend, and instantiated for every
// backend the build can test:
//   INSTANTIATE_TEST_SUITE_P(, ImportToolTest, ::testing::ValuesIn(Backends()),
//                            [](const auto& info) { return BackendName(info.param); });
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvane::testing {

enum class Backend { kFiles, kServer };

// The files, and the server where the build has the engine over a server and a server to test
// it on (QUORVANE_TEST_SERVER).
inline const std::vector<Backend>& Backends() {
#ifdef QUORVANE_TEST_SERVER
  static const std::vector<Backend> backends = {Backend::kFiles, Backend::kServer};
#else
  static const std::vector<Backend> backends = {Backend::kFiles};
#endif
  return backends;
}

// Each backend's names: the part of a test's name that says where its tables are, and how gtest
// shows the parameter (the server's environment looks for "on the server" among the parameters
// of the tests that are to run, BackendPlace.h). A backend more is one line here.
struct BackendNames {
  Backend backend;
  const char* name;
  const char* shown;
};
inline constexpr BackendNames kBackendNames[] = {
    {Backend::kFiles, "Files", "tables in files"},
    {Backend::kServer, "Server", "tables on the server"},
};

inline const BackendNames& NamesOf(Backend backend) {
  for (const BackendNames& names : kBackendNames) {
    if (names.backend == backend) return names;
  }
  ADD_FAILURE() << "a backend without its names";
  return kBackendNames[0];
}

// "Files" or "Server".
inline std::string BackendName(Backend backend) { return NamesOf(backend).name; }

inline void PrintTo(Backend backend, std::ostream* out) { *out << NamesOf(backend).shown; }

}  // namespace quorvane::testing
