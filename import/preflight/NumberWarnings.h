// The check's warnings about numbers that go into fixed-point (numeric) fields:
//  - a number with more decimals than its field keeps is rounded without a word: "line 4,
//    column 6 (PRICE): 1.999 becomes 2.00 (PRICE keeps 2 decimals)" (the first few dozen named,
//    the rest counted);
//  - a number the field cannot hold is refused with "Numeric out of range.", which names no
//    range: the warning names it, "line 5, column 5 (COST): 123456789 is outside the range of
//    COST (numeric 10 with 2 decimals): -999999.99 to 9999999.99".
// Numbers are shown with the regional decimal separator, as the file writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/RecordFields.h"
#include "engine/FieldDef.h"
#include "import/preflight/CheckWarning.h"
#include "import/preflight/LineFamily.h"
#include "import/reading/SplitLine.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

class NumberWarnings {
 public:
  // Requires: columns was made from profile.
  NumberWarnings(const ImportProfile& profile, const MappingColumns& columns,
                 const engine::TableSchema& schema, char decimalSeparator);

  // A line that the import stores, with its record as filled.
  void Add(int64_t number, const FieldList& fields, RecordFields& record, const WarningSink& found);
  // A line refused at place with message.
  void Refused(int64_t number, const FillPlace& place, const std::string& message,
               const FieldList& fields, const WarningSink& found);
  void Finish(const WarningSink& found) const;

  // The range of values a numeric field of that width and decimals holds, as "-999999.99 to
  // 9999999.99" with the separator.
  static std::string RangeText(int width, int decimals, char separator);

 private:
  struct Watched {
    int column = 0;
    int ordinal = 0;
    std::string name;  // escaped
    int width = 0;
    int decimals = 0;
  };
  std::vector<Watched> watched_;
  char separator_;
  LineFamily rounded_;
  LineFamily ranges_;
};

}  // namespace quorvane
