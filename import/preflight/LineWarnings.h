// The warnings of the check about the lines of a file, gathered as the check reads them: what the
// import would do with each line without a word and, once the file is read, what is about it as
// a whole (the lines not named of each kind among them); the kinds are listed in
// CheckWarningKinds.h. Memory does not grow with the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/RecordFields.h"
#include "engine/FieldDef.h"
#include "import/preflight/CheckWarning.h"
#include "import/preflight/CutValues.h"
#include "import/preflight/DecimalCommaGuess.h"
#include "import/preflight/HeaderRow.h"
#include "import/preflight/LineFamily.h"
#include "import/preflight/NumberWarnings.h"
#include "import/preflight/TextWarnings.h"
#include "import/reading/FileSurvey.h"
#include "import/reading/SourceReading.h"
#include "import/reading/SplitLine.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

class LineWarnings {
 public:
  // Requires: columns was made from profile; schema is the layout the lines are filled into. All
  // three outlive this object. decimalSeparator: the regional settings' one. reading: how the
  // lines are read; what its rules read right (quotes and line feeds under the spreadsheet's, a
  // header row it takes off) is no finding.
  LineWarnings(const ImportProfile& profile, const MappingColumns& columns,
               const engine::TableSchema& schema, const SourceReading& reading,
               char decimalSeparator);
  LineWarnings(const LineWarnings&) = delete;
  LineWarnings& operator=(const LineWarnings&) = delete;

  // Takes the next line (numbers from 1, in order) with its fields; last: no line follows;
  // refused: the import would refuse it, else record holds it as filled. found gets the
  // warnings about this line.
  void Add(int64_t number, std::string_view line, const FieldList& fields, bool last, bool refused,
           RecordFields& record, const WarningSink& found);

  // A line refused at place with message (before Add takes it): what the refusal does not say.
  void Refused(int64_t number, const FillPlace& place, const std::string& message,
               const FieldList& fields, const WarningSink& found);

  // The warnings about the whole file, once every line of sourceFile was added.
  void Finish(const std::string& sourceFile, const WarningSink& found) const;

  // " (FIELD)" for a column that a box feeds, else "".
  std::string FieldOf(int column) const;

 private:
  // Whether the first line would read as a header row if cut at its first line feed and by
  // another delimiter (the spreadsheet's reading would see it so).
  bool ReadsAsHeaderRowOtherwise(std::string_view line) const;

  const ImportProfile& profile_;
  const MappingColumns& columns_;
  const engine::TableSchema& schema_;
  SourceReading reading_;
  FileSurvey survey_;
  HeaderRow header_;
  CutValues cutValues_;
  DecimalCommaGuess decimalCommas_;
  TextWarnings texts_;
  NumberWarnings numbers_;
  LineFamily quotes_;
  LineFamily empty_;
  LineFamily cuts_;
  int64_t lines_ = 0;
  int64_t lineBytes_ = 0;
};

}  // namespace quorvane
