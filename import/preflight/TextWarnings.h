// The check's warnings about the character set of the texts that go into text fields:
//  - read as they are (no --encoding), a text that is UTF-8 is stored as its bytes, which the
//    table's 8-bit set shows otherwise: "line 2, column 1 (NAME): "Müller" is UTF-8 text, but the
//    table keeps 8-bit text, where it reads as "MÃ¼ller": read the file with --encoding utf-8"
//    (the first few dozen named, the rest counted);
//  - read as UTF-8, texts that are not UTF-8 but Windows-1252 or Latin-1 text (each such line is
//    refused): one warning for the file, with the first of them and the encoding that reads it.
// Memory does not grow with the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "import/preflight/CheckWarning.h"
#include "import/preflight/LineFamily.h"
#include "import/reading/SourceReading.h"
#include "import/reading/SplitLine.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

class TextWarnings {
 public:
  // Requires: columns was made from profile.
  TextWarnings(const ImportProfile& profile, const MappingColumns& columns,
               const engine::TableSchema& schema, const SourceReading& reading);

  // The fields of a line as it was read (before any conversion); ascii: the whole line holds
  // only ASCII (then no text of it is a finding).
  void Add(int64_t number, const FieldList& fields, bool ascii, bool refused,
           const WarningSink& found);
  void Finish(const WarningSink& found) const;

 private:
  struct Watched {
    int column = 0;
    std::string place;  // " (FIELD)"
  };
  std::vector<Watched> watched_;
  TextEncoding encoding_;
  LineFamily utf8_;
  int64_t eightBitLines_ = 0;
  std::string firstEightBit_;  // "line 3, column 1 (NAME): "Müller""
};

}  // namespace quorvane
