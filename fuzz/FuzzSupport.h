// What the fuzz targets share: a scratch directory for the files a target writes, made once per
// process and removed when it ends, removing a table's files, a reference reading of the
// source-file line rules to check the reader against, and the fault report that ends a run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tablefiles/EngineFileState.h"

namespace quorvane::fuzz {

// A table layout with one field of every kind (numeric both as floating and as short integer)
// and two index tags, for the targets that import into or open a real table.
inline constexpr const char* kEveryKindSchema =
    "L logical\n"
    "N numeric 8 2\n"
    "NS numeric 4\n"
    "D date\n"
    "C character 10\n"
    "M memo\n"
    "B blob\n"
    "IM image\n"
    "V varchar 30\n"
    "CD compactdate\n"
    "DB double\n"
    "IN integer\n"
    "SI shortint\n"
    "T time\n"
    "TS timestamp\n"
    "A autoinc\n"
    "R raw 6\n"
    "CU currency\n"
    "index BYC C\n"
    "index BYIN IN\n";
// Reports a broken property and ends the run; libFuzzer keeps the input that did it.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Require(bool holds, const std::string& what) {
  if (!holds) Fail(what);
}

// A fresh directory under the system's temporary directory for the life of the process.
class ScratchDir {
 public:
  // In memory where the system offers it (/dev/shm), unless TMPDIR names a place: the targets
  // write files on every run, and a disk's syncs would make them a hundred times slower.
  ScratchDir() {
    const bool inMemory = std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK) == 0;
    const std::filesystem::path base =
        inMemory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = base / "quorvane-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch directory");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;  // the process is ending; a left-over directory in /tmp is harmless
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Removes a file of the engine and the journal, log and shared-memory files beside it, so that
// the next run meets none of them.
inline void RemoveWithCompanions(const std::string& path) {
  ::unlink(path.c_str());
  for (tablefiles::Companion companion : tablefiles::kCompanions) {
    ::unlink(tablefiles::CompanionPath(path, companion).c_str());
  }
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) Fail("cannot write " + path);
}

// The lines of a source file by the rules written out plainly: the file ends at its end or at the
// first Ctrl-Z; CR, with one LF directly after it, ends a line; a lone LF is text; text after the
// last line end is a line; a line end right before the end starts no line. (Searches go through
// find, which is memchr, so that the reference costs little beside the code under test.)
inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  const std::string_view file = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < file.size()) {
    const size_t cr = file.find('\r', at);
    const size_t stop = cr == std::string_view::npos ? file.size() : cr;
    lines.emplace_back(file.substr(at, stop - at));
    at = stop;
    if (at < file.size()) {
      ++at;  // the CR
      if (at < file.size() && file[at] == '\n') ++at;
    }
  }
  return lines;
}

// The fields of a line cut plainly at every delimiter byte.
inline std::vector<std::string> ReferenceFields(std::string_view line, char delimiter) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    const size_t next = line.find(delimiter, at);
    fields.emplace_back(line.substr(at, next == std::string_view::npos ? line.npos : next - at));
    if (next == std::string_view::npos) return fields;
    at = next + 1;
  }
}

}  // namespace quorvane::fuzz
