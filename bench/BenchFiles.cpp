/*
 * Prepares the inputs of the benchmarks: source lists made by running the generator as a child
 * process, and tables created from schema files. A generated list is kept under a name built from
 * its page, line count and delimiter, and a later call with the same three returns it without
 * running anything. Setup errors end the process through Fail, so callers get no error value to
 * check.
 */
#include "BenchFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/SchemaParser.h"
#include "tablefiles/TableFile.h"

namespace quorvane::bench {

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "benchmark setup failed: %s\n", message.c_str());
  std::exit(1);
}

std::filesystem::path CacheDir() {
  const char* named = std::getenv("QUORVANE_BENCH_CACHE");
  // A variable that is set but empty counts as unset.
  std::filesystem::path dir = named != nullptr && *named != '\0'
                                  ? std::filesystem::path(named)
                                  : std::filesystem::temp_directory_path() / "quorvane-bench-cache";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

std::string GeneratedFile(const std::string& page, int64_t lines, bool tab) {
  const std::filesystem::path path =
      CacheDir() / (page + "-" + std::to_string(lines) + (tab ? ".txt" : ".csv"));
  // An existing file is taken as it is, so a changed generator shows its effect only after the
  // cached file is removed. For "customers", 1000 lines and no tab the name is customers-1000.csv.
  if (std::filesystem::exists(path)) return path.string();
  // Written under a temporary name and renamed, so a cache never holds half a file.
  const std::string partial = path.string() + ".part." + std::to_string(getpid());
  const pid_t child = fork();
  if (child < 0) Fail("cannot start the generator");
  if (child == 0) {
    const std::string count = std::to_string(lines);
    if (tab) {
      execl(QUORVANE_GENERATOR, QUORVANE_GENERATOR, page.c_str(), "--lines", count.c_str(), "--tab",
            partial.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(QUORVANE_GENERATOR, QUORVANE_GENERATOR, page.c_str(), "--lines", count.c_str(),
            partial.c_str(), static_cast<char*>(nullptr));
    }
    // Reached only when execl failed. _exit skips the exit handlers and buffers copied from the
    // parent, and the non-zero status makes the parent fail below.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("the generator failed for " + path.string());
  }
  // The partial file lies in the same directory, so the rename stays within one file system and
  // replaces the name in one step.
  std::filesystem::rename(partial, path);
  return path.string();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's in place, so path_ is taken from the pattern only
  // after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;  // a leftover temporary directory is harmless; nothing to report to
  std::filesystem::remove_all(path_, ignored);
}

// name is the table's file name and layout picks the schema, so several tables can share one
// layout.
void CreateTable(const std::filesystem::path& dir, const std::string& name,
                 const std::string& layout) {
  const std::string schemaPath = std::string(QUORVANE_SOURCE_DIR) + "/data/" + layout + ".schema";
  engine::TableSchema schema;
  engine::Status status = engine::ParseSchema(ReadWholeFile(schemaPath), &schema);
  if (!status.ok()) Fail(schemaPath + ": " + status.text());
  status = tablefiles::TableFile::Create((dir / (name + ".adt")).string(), schema);
  if (!status.ok()) Fail(status.text());
}

}  // namespace quorvane::bench
