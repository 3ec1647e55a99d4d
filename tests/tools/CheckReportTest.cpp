// The lines of quorvane-import --check made in the process: a refused line for each kind of
// place the import can stop at, the warning and summary lines, and the exit status of each
// outcome.
#include "tools/CheckReport.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

// Fills a RefusedLine from one row of the table below. The ordinal counts from 0 and is -1 when no
// field was being filled; an empty field name means that the table has none at that ordinal.
RefusedLine Refused(int64_t line, FillPlace place, int ordinal, std::string field,
                    std::string message) {
  RefusedLine refusal;
  refusal.lineNumber = line;
  refusal.place = place;
  refusal.ordinal = ordinal;
  refusal.fieldName = std::move(field);
  refusal.message = std::move(message);
  return refusal;
}

// The place decides what the line names: a column when its number is above 0, the --columns item
// when that number is 0, the quoted constant when there is one, and "record" when the place is
// empty. A message gets a period unless it ends in ')'.
TEST(CheckReport, SaysWhereEachRefusedLineStopsAndWhy) {
  // The second entry of the mapping, which is why the case with column 0 expects "--columns item
  // 2": items count from 1.
  const MappingEntry* address = &CustomerProfile.mapping[1];
  const ConstantEntry* marked = &ProductProfile.constants[1];
  const struct {
    const char* name;
    const ImportProfile& profile;
    RefusedLine refusal;
    std::string line;
  } cases[] = {
      {"at a column, the message with its period", CustomerProfile,
       Refused(4, {address, nullptr, 3}, 1, "ADDRESS1", "'x' is not a valid integer value"),
       "line 4, column 3 (ADDRESS1): 'x' is not a valid integer value.\n"},
      {"a message that ends in ')' gets no period", CustomerProfile,
       Refused(7, {address, nullptr, 12}, 1, "ADDRESS1", "List index out of bounds (11)"),
       "line 7, column 12 (ADDRESS1): List index out of bounds (11)\n"},
      {"at a box whose text is no column number", CustomerProfile,
       Refused(1, {address, nullptr, 0}, 1, "ADDRESS1", "'B' is not a valid integer value"),
       "line 1, --columns item 2 (ADDRESS1): 'B' is not a valid integer value.\n"},
      {"at a constant", ProductProfile,
       Refused(2, {nullptr, marked, 0}, 8, "IMPORTED", "Invalid value"),
       "line 2, constant \"T\" (IMPORTED): Invalid value.\n"},
      {"at the record, with no entry at work", CustomerProfile,
       Refused(9, {}, -1, "", "AdsTable1: the disk is full"),
       "line 9, record (no field at ordinal -1): AdsTable1: the disk is full.\n"},
      {"a table with no field at the ordinal", CustomerProfile,
       Refused(3, {address, nullptr, 2}, 1, "", "too long"),
       "line 3, column 2 (no field at ordinal 1): too long.\n"},
      {"the message's and the field name's control bytes escaped", CustomerProfile,
       Refused(5, {address, nullptr, 1}, 1, "AD\x1b[2J", "'a\tb' is not a valid integer value"),
       "line 5, column 1 (AD\\x1b[2J): 'a\\tb' is not a valid integer value.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalLine(c.profile, c.refusal), c.line) << c.name;
}

// The line number is not printed separately, so 0 changes nothing. The backslashes come out just
// as they went in: a warning is not escaped again, while a refusal's control bytes are.
TEST(CheckReport, WritesAWarningAsItIs) {
  EXPECT_EQ(WarningLine({3, "line 3 is empty"}), "warning: line 3 is empty\n");
  EXPECT_EQ(WarningLine({0, "a \\\"quoted\\\" text"}), "warning: a \\\"quoted\\\" text\n");
}

// Each result is lines, refused, warnings. A refusal outweighs warnings, so 3 refused with 5
// warnings gives 1; warnings alone give 3, the value of kCheckFoundWarningsOnly. 5000000000 does
// not fit in 32 bits, so the count must stay 64 bits wide up to the text.
TEST(CheckReport, SumsUpAndEndsWithTheStatusOfWhatItFound) {
  const struct {
    ImportCheckResult result;
    std::string summary;
    int status;
  } cases[] = {
      {{0, 0, 0}, "0 lines, 0 would be refused, 0 warnings\n", 0},
      {{1, 0, 0}, "1 line, 0 would be refused, 0 warnings\n", 0},
      {{2, 0, 1}, "2 lines, 0 would be refused, 1 warning\n", kCheckFoundWarningsOnly},
      {{12, 1, 0}, "12 lines, 1 would be refused, 0 warnings\n", 1},
      {{12, 3, 5}, "12 lines, 3 would be refused, 5 warnings\n", 1},
      {{5000000000, 0, 2}, "5000000000 lines, 0 would be refused, 2 warnings\n", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckSummaryLine(c.result), c.summary);
    EXPECT_EQ(CheckExitStatus(c.result), c.status) << c.summary;
  }
}

}  // namespace
}  // namespace quorvane
