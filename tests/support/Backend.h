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

// "Files" or "Server": the part of a test's name that says where its tables are.
inline std::string BackendName(Backend backend) {
  return backend == Backend::kFiles ? "Files" : "Server";
}

// How gtest shows the parameter; the server's environment looks for "on the server" among the
// parameters of the tests that are to run (BackendPlace.h).
inline void PrintTo(Backend backend, std::ostream* out) {
  *out << (backend == Backend::kFiles ? "tables in files" : "tables on the server");
}

}  // namespace quorvane::testing
