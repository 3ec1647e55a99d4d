// What the micro-benchmarks share: generated source files, made once by the list generator and
// then kept in a cache directory so that repeated runs read them from the page cache, and fresh
// temporary directories for the tables a benchmark writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorvane::bench {

// The path of a generated list ("customers" or "products") of that many lines, comma- or
// tab-delimited, made by the generator with its default seed if the cache does not hold it yet.
// The cache is $QUORVANE_BENCH_CACHE, else <temp>/quorvane-bench-cache. Exits the program with a
// message when the generator fails: a benchmark without its input has nothing to measure.
std::string GeneratedFile(const std::string& page, int64_t lines, bool tab = false);

// The whole contents of a file.
std::string ReadWholeFile(const std::string& path);

// A fresh, empty temporary directory, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Makes NAME.adt/.adi in dir from data/<layout>.schema of the source tree; exits the program
// with the engine's message when that fails.
void CreateTable(const std::filesystem::path& dir, const std::string& name,
                 const std::string& layout);

}  // namespace quorvane::bench
