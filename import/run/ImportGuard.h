// The refusals of an import that would misread its file wholesale and still end as a success:
// every box empty (each line would become a record with no value from the file), or, under the
// window's line rules, a file that holds line feeds and not a single carriage return (its lines
// end in LF alone, so the whole file would be one record). A front end asks before it imports
// and stops, writing nothing, with the message, which names the fix; an "import anyway" choice
// (the terminal's --as-is) skips the question.
#pragma once

#include <optional>
#include <string>

#include "import/reading/SourceReading.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

// The message of the first misreading found, or nothing (always nothing for an empty file: it has
// no line to misread). Reads the file up to its first carriage return (the whole file only when
// it has none); raises the source file's I/O errors (SourceFile.h).
std::optional<std::string> WholesaleMisreading(const ImportProfile& profile,
                                               const SourceReading& reading,
                                               const MappingColumns& columns,
                                               const std::string& file);

struct SourceLineEnds {
  bool empty = true;  // the file holds no byte
  bool lineFeed = false;
  bool carriageReturn = false;
};
// What line ends the file holds, read up to its first carriage return.
SourceLineEnds ScanLineEnds(const std::string& file);

}  // namespace quorvane
