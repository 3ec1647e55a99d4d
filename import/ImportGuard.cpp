/*
 * Looks for two choices that would misread a whole file: no column named at all, and lines ending
 * in LF alone under the plain rules. WholesaleMisreading returns the message for the first that
 * applies, or nullopt, and relies on ScanLineEnds for the file's bytes.
 */
#include "import/ImportGuard.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "import/SourceFile.h"
#include "import/VisibleText.h"

namespace quorvane {

SourceLineEnds ScanLineEnds(const std::string& file) {
  const int fd = OpenSourceFile(file);
  std::vector<char> block(64 * 1024);
  SourceLineEnds ends;
  try {
    // One carriage return settles the question, so the scan stops at its block. lineFeed is
    // therefore complete only when carriageReturn is false, the one case in which it is used.
    while (!ends.carriageReturn) {
      const size_t got = ReadSourceBlock(fd, block.data(), block.size());
      if (got == 0) break;
      ends.empty = false;
      ends.carriageReturn = std::memchr(block.data(), '\r', got) != nullptr;
      ends.lineFeed = ends.lineFeed || std::memchr(block.data(), '\n', got) != nullptr;
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);  // only read: nothing to lose
  return ends;
}

std::optional<std::string> WholesaleMisreading(const ImportProfile& profile,
                                               const SourceReading& reading,
                                               const MappingColumns& columns,
                                               const std::string& file) {
  const SourceLineEnds ends = ScanLineEnds(file);
  if (ends.empty) return std::nullopt;  // no line to misread
  bool anyBox = false;
  for (const MappingColumns::Column& box : columns.columns()) anyBox = anyBox || !box.empty;
  // A profile without mapping entries has no boxes to fill, so empty boxes say nothing there.
  if (!anyBox && !profile.mapping.empty()) {
    return std::string(
        "every \"Field #\" box is empty, so every line would become a record with no value from "
        "the file: name the columns with --columns (--preview shows them; with --header, "
        "--columns auto maps the titles), or give --as-is to import anyway");
  }
  if (reading.rules == LineRules::kPlain && ends.lineFeed && !ends.carriageReturn) {
    return VisibleText(file) +
           " holds line feeds and not a single carriage return: its lines end in LF alone, and "
           "the import's own reading ends lines at CR or CR LF only, so the whole file would be "
           "one record: read it with --csv (lines end at CR LF, LF or CR), or give --as-is to "
           "import it as it is read now";
  }
  return std::nullopt;
}

}  // namespace quorvane
