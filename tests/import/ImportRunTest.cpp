// Imports end to end through ImportRun on real tables: table files in a temporary working
// directory, or tables on the test server; every body runs on both.
#include "import/run/ImportRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "db/DatabaseErrors.h"
#include "import/ImportTestFixture.h"
#include "import/run/ImportProfile.h"
#include "platform/Exceptions.h"
#include "support/BackendImportFixture.h"

namespace quorvane::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The working directory's tables, or the test server's with the connection on them.
class ImportRunFixture : public BackendImportFixture {
 protected:
  void SetUp() override {
    BackendImportFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(place_->Create("customer.adt", kCustomerSchema));
    ASSERT_NO_FATAL_FAILURE(place_->Create("product.adt", kProductSchema));
  }

  // Runs an import of the named source file with the given boxes.
  void Import(const ImportProfile& profile, const std::string& source,
              const std::map<std::string, std::string>& boxes, bool comma = true) {
    selected_ = source;
    SetBoxes(boxes);
    ImportContext context = Context();
    ImportRun(profile, comma, /*appendChosen=*/true, context);
  }

  // Runs an import that must fail, and gives its message.
  template <typename Error>
  std::string FailingImport(const ImportProfile& profile, const std::string& source,
                            const std::map<std::string, std::string>& boxes) {
    try {
      Import(profile, source, boxes);
    } catch (const Error& error) {
      return error.what();
    }
    ADD_FAILURE() << "the import did not fail as expected";
    return "";
  }
};

class ImportRunTest : public ImportRunFixture, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(, ImportRunTest, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return BackendName(info.param); });

// The name of a test of a table of cases on a backend: the case's name and the backend's.
template <typename Case>
std::string CaseOnBackend(const ::testing::TestParamInfo<std::tuple<Backend, Case>>& info) {
  return std::string(std::get<Case>(info.param).name) + "_" +
         BackendName(std::get<Backend>(info.param));
}

TEST_P(ImportRunTest, EveryLineBecomesOneRecordInFileOrder) {
  WriteFile("in.csv", "Ann,1 Main St,ann@x.org,Springfield\r\nBob,2 Oak Ave,,Shelbyville\r\n");
  Import(CustomerProfile, "in.csv",
         {{"Edit1", "1"}, {"Edit2", "2"}, {"Edit3", "3"}, {"Edit4", "4"}});
  const Rows rows = Records("customer.adt");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "Ann");
  EXPECT_EQ(rows[0][1], "1 Main St");
  EXPECT_EQ(rows[0][2], "ann@x.org");
  EXPECT_EQ(rows[0][3], "Springfield");
  EXPECT_EQ(rows[0][4], "<null>");
  EXPECT_EQ(rows[1][0], "Bob");
  EXPECT_EQ(rows[1][2], "<null>");  // an empty field text leaves the field empty
  // A completed run returns to idle and consumes the selection.
  EXPECT_FALSE(table_.Active());
  EXPECT_FALSE(connection_.IsConnected());
  EXPECT_TRUE(selected_.empty());
  EXPECT_EQ(progress_.position, 0);
  EXPECT_EQ(state_.TableBaseName, "customer");
  EXPECT_EQ(state_.Delimiter, 44);
}

TEST_P(ImportRunTest, TabDelimiterLeavesCommasAsText) {
  WriteFile("in.txt", "Smith, Ann\tBoston\r\n");
  Import(CustomerProfile, "in.txt", {{"Edit1", "1"}, {"Edit4", "2"}}, /*comma=*/false);
  const Rows rows = Records("customer.adt");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "Smith, Ann");
  EXPECT_EQ(rows[0][3], "Boston");
  EXPECT_EQ(state_.Delimiter, 9);
}

TEST_P(ImportRunTest, EveryBoxEmptyStillAddsOneRecordPerLine) {
  WriteFile("in.csv", "a,b\r\n\r\nc\r\n");
  Import(CustomerProfile, "in.csv", {});
  const Rows rows = Records("customer.adt");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) {
    for (const auto& cell : row) EXPECT_EQ(cell, "<null>");
  }
}

TEST_P(ImportRunTest, ProductRecordsReceiveTheConstantsAndNothingElseWithEmptyBoxes) {
  WriteFile("in.csv", "x,y\r\nz\r\n");
  Import(ProductProfile, "in.csv", {});
  const Rows rows = Records("product.adt");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 11u);
    for (int ordinal = 0; ordinal < 11; ++ordinal) {
      if (ordinal == 3) {
        EXPECT_EQ(row[3], "0");
      } else if (ordinal == 8) {
        EXPECT_EQ(row[8], "1");  // logical true
      } else if (ordinal == 10) {
        EXPECT_EQ(row[10], "IMPORT");
      } else {
        EXPECT_EQ(row[ordinal], "<null>") << "ordinal " << ordinal;
      }
    }
  }
}

// A run converts each constant once and keeps its value from record to record: on every line,
// also where a box of the line feeds the same field first (with another text, an empty one, or
// the constant's own), the record holds the constant.
TEST_P(ImportRunTest, AConstantIsStoredOnEveryRecordAlsoWhereABoxFeedsItsField) {
  const ImportProfile profile = {
      "customer", {{"Edit1", "Customer Name", 0}, {"Edit4", "City", 3}}, {{3, "Ogdenville"}}};
  WriteFile("in.csv", "Ann,Boston\r\nBob,\r\nCy,Ogdenville\r\nDi,Paris\r\n");
  Import(profile, "in.csv", {{"Edit1", "1"}});
  Import(profile, "in.csv", {{"Edit1", "1"}, {"Edit4", "2"}});
  const Rows rows = Records("customer.adt");
  ASSERT_EQ(rows.size(), 8u);
  const char* names[] = {"Ann", "Bob", "Cy", "Di"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], names[i % 4]) << "record " << i;
    EXPECT_EQ(rows[i][3], "Ogdenville") << "record " << i;
  }
}

TEST_P(ImportRunTest, TwoBoxesWithTheSameColumnGetTheSameText) {
  WriteFile("in.csv", "Ann,Boston\r\n");
  Import(CustomerProfile, "in.csv", {{"Edit1", "2"}, {"Edit4", "2"}});
  const Rows rows = Records("customer.adt");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "Boston");
  EXPECT_EQ(rows[0][3], "Boston");
}

TEST_P(ImportRunTest, ProductBoxesFeedTheirOrdinalsOutOfPageOrder) {
  WriteFile("in.csv", "Tools,Hammer,0123456789,12,3.50,7.25,Acme\r\n");
  Import(ProductProfile, "in.csv",
         {{"Edit14", "1"},
          {"Edit15", "2"},
          {"Edit16", "3"},
          {"Edit17", "4"},
          {"Edit18", "5"},
          {"Edit19", "6"},
          {"Edit20", "7"}});
  const Rows rows = Records("product.adt");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "Tools");
  EXPECT_EQ(rows[0][1], "Hammer");
  EXPECT_EQ(rows[0][9], "0123456789");
  EXPECT_EQ(rows[0][2], "12");
  EXPECT_EQ(rows[0][4], "3.5");
  EXPECT_EQ(rows[0][5], "7.25");
  EXPECT_EQ(rows[0][6], "<null>");
  EXPECT_EQ(rows[0][7], "Acme");
}

// Box texts and the failures of the column mapping, with their classes and exact messages.
struct BoxCase {
  const char* name;
  const char* box;      // the text of Edit1
  const char* line;     // the only line of the file
  const char* message;  // "" when the import succeeds
  const char* stored;   // the name stored on success
};

class BoxTextTest : public ImportRunFixture,
                    public ::testing::WithParamInterface<std::tuple<Backend, BoxCase>> {
 protected:
  Backend backend() const override { return std::get<Backend>(GetParam()); }
};

TEST_P(BoxTextTest, ColumnNumberRules) {
  const BoxCase& c = std::get<BoxCase>(GetParam());
  WriteFile("in.csv", std::string(c.line) + "\r\n");
  if (*c.message == '\0') {
    Import(CustomerProfile, "in.csv", {{"Edit1", c.box}});
    const Rows rows = Records("customer.adt");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], c.stored);
    return;
  }
  try {
    Import(CustomerProfile, "in.csv", {{"Edit1", c.box}});
    ADD_FAILURE() << "no failure";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
  EXPECT_TRUE(Records("customer.adt").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxTextTest,
    ::testing::Combine(
        ::testing::ValuesIn(Backends()),
        ::testing::Values(
            BoxCase{"LeadingSpace", " 3", "a,b,c", "", "c"},
            BoxCase{"PlusSign", "+2", "a,b,c", "", "b"},
            BoxCase{"HexDollar", "$3", "a,b,c", "", "c"}, BoxCase{"HexX", "x03", "a,b,c", "", "c"},
            BoxCase{"HexZeroX", "0X3", "a,b,c", "", "c"},
            BoxCase{"TrailingSpace", "3 ", "a,b,c", "'3 ' is not a valid integer value", ""},
            BoxCase{"Decimal", "2.0", "a,b,c", "'2.0' is not a valid integer value", ""},
            BoxCase{"SpacesOnly", "   ", "a,b,c", "'   ' is not a valid integer value", ""},
            BoxCase{"Zero", "0", "a,b,c", "List index out of bounds (-1)", ""},
            BoxCase{"MinusOne", "-1", "a,b,c", "List index out of bounds (-2)", ""},
            BoxCase{"BeyondTheLine", "4", "a,b,c", "List index out of bounds (3)", ""},
            BoxCase{"EmptyLineColumnTwo", "2", "", "List index out of bounds (1)", ""},
            BoxCase{"EmptyLineColumnOne", "1", "", "", "<null>"})),
    CaseOnBackend<BoxCase>);

TEST_P(ImportRunTest, MappingFailuresRaiseTheirOwnClasses) {
  WriteFile("in.csv", "a,b\r\n");
  FailingImport<EConvertError>(CustomerProfile, "in.csv", {{"Edit1", "one"}});
  table_.SetActive(false);  // what ending the program does after a failed import
  FailingImport<EStringListError>(CustomerProfile, "in.csv", {{"Edit1", "3"}});
}

TEST_P(ImportRunTest, AnOrdinalTheTableLacksIsAListError) {
  place_->Drop("customer.adt");
  std::string twelve(kCustomerSchema);
  twelve = twelve.substr(0, twelve.find("cardtype")) + "index name name\n";
  ASSERT_NO_FATAL_FAILURE(place_->Create("customer.adt", twelve));
  WriteFile("in.csv", "a,b,c\r\n");
  // Without Edit13 a table of twelve fields takes the import.
  Import(CustomerProfile, "in.csv", {{"Edit1", "1"}, {"Edit12", "2"}});
  EXPECT_EQ(Records("customer.adt").size(), 1u);
  selected_ = "in.csv";
  EXPECT_EQ(FailingImport<EListError>(CustomerProfile, "in.csv", {{"Edit13", "3"}}),
            "List index out of bounds (12)");
}

TEST_P(ImportRunTest, AProductTableOfTenFieldsFailsAtTheLastConstant) {
  place_->Drop("product.adt");
  std::string ten(kProductSchema);
  ten = ten.substr(0, ten.find("source")) + "index barcode barcode\n";
  ASSERT_NO_FATAL_FAILURE(place_->Create("product.adt", ten));
  WriteFile("in.csv", "a\r\n");
  EXPECT_EQ(FailingImport<EListError>(ProductProfile, "in.csv", {{"Edit14", "1"}}),
            "List index out of bounds (10)");
  // The ordinals before it were assigned to the pending record, which is never stored.
  EXPECT_EQ(table_.Fields(3).IsNull(), false);
  EXPECT_EQ(table_.Fields(8).IsNull(), false);
  EXPECT_TRUE(table_.HasPending());
  table_.SetActive(false);
  EXPECT_TRUE(Records("product.adt").empty());
}

TEST_P(ImportRunTest, AFailureAtLineKKeepsTheLinesBeforeItAndBlocksLaterImports) {
  WriteFile("in.csv", "a,1\r\nb,2\r\nc\r\nd,4\r\n");
  EXPECT_EQ(FailingImport<EStringListError>(CustomerProfile, "in.csv", {{"Edit1", "2"}}),
            "List index out of bounds (1)");
  // Lines 1 and 2 are stored and committed, visible to another reader right away.
  const Rows rows = Records("customer.adt");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[1][0], "2");
  EXPECT_EQ(progress_.position, 2);
  EXPECT_EQ(progress_.max, 104);
  EXPECT_EQ(selected_, "in.csv");  // kept, so Import can be pressed again
  EXPECT_EQ(state_.lineNumber, 3);
  EXPECT_EQ(state_.columnNumber, 2);
  EXPECT_TRUE(table_.Active());
  EXPECT_TRUE(connection_.IsConnected());

  // Every later import in append mode, from either page, stops when it names the table.
  for (const ImportProfile* profile : {&CustomerProfile, &ProductProfile, &CustomerProfile}) {
    EXPECT_EQ(FailingImport<EADSDatabaseError>(*profile, "in.csv", {{"Edit1", "1"}}),
              "AdsTable1: Cannot perform this operation on an open dataset");
  }
  EXPECT_EQ(progress_.max, 104);  // the source was not read again
  table_.SetActive(false);
  EXPECT_EQ(Records("customer.adt").size(), 2u);
}

TEST_P(ImportRunTest, ReplaceModeAfterAFailureStopsBeforeTouchingAnyFile) {
  WriteFile("in.csv", "a\r\nb,2\r\n");
  FailingImport<EStringListError>(CustomerProfile, "in.csv", {{"Edit1", "2"}});
  ASSERT_NO_FATAL_FAILURE(place_->Create("bcustomer.adt", kCustomerSchema));
  selected_ = "in.csv";
  ImportContext context = Context();
  try {
    ImportRun(CustomerProfile, true, /*appendChosen=*/false, context);
    ADD_FAILURE() << "replace mode went ahead with the table open";
  } catch (const EADSDatabaseError& error) {
    EXPECT_STREQ(error.what(), "AdsTable1: Cannot perform this operation on an open dataset");
  }
  EXPECT_FALSE(place_->Has("customer.xdt"));
  EXPECT_FALSE(std::filesystem::exists("customer.xdi"));
}

TEST_P(ImportRunTest, AMissingTableFailsAtOpenAndSucceedsOnceItIsBack) {
  place_->MoveAside("customer.adt");
  WriteFile("in.csv", "Ann\r\n");
  const std::string message =
      FailingImport<EADSDatabaseError>(CustomerProfile, "in.csv", {{"Edit1", "1"}});
  EXPECT_EQ(message.rfind("AdsTable1: ", 0), 0u) << message;
  EXPECT_NE(message.find(place_->Name("customer.adt")), std::string::npos) << message;
  EXPECT_FALSE(table_.Active());
  EXPECT_TRUE(connection_.IsConnected());
  EXPECT_EQ(selected_, "in.csv");

  place_->PutBack("customer.adt");
  Import(CustomerProfile, selected_, {{"Edit1", "1"}});
  EXPECT_EQ(Records("customer.adt").size(), 1u);
}

// An append counts the lines while the table opens; when the open fails, its failure is the one
// told, whatever the count met, and the count leaves the source closed.
TEST_P(ImportRunTest, AFailedOpenIsToldBeforeAnythingOfTheCount) {
  std::string manyLines;
  for (int i = 0; i < 200000; ++i) manyLines += "Ann " + std::to_string(i) + "\r\n";
  WriteFile("many.csv", manyLines);
  place_->MoveAside("customer.adt");
  for (const char* source : {"nothing-here.csv", "many.csv"}) {
    SCOPED_TRACE(source);
    const std::string message =
        FailingImport<EADSDatabaseError>(CustomerProfile, source, {{"Edit1", "1"}});
    EXPECT_NE(message.find(place_->Name("customer.adt")), std::string::npos) << message;
    EXPECT_FALSE(table_.Active());
    EXPECT_FALSE(state_.Reader.IsOpen());
  }
  place_->PutBack("customer.adt");
  Import(CustomerProfile, "many.csv", {{"Edit1", "1"}});
  EXPECT_EQ(Records("customer.adt").size(), 200000u);
}

TEST_P(ImportRunTest, AMissingSourceFileIsAnInOutError) {
  try {
    Import(CustomerProfile, "nothing-here.csv", {});
    ADD_FAILURE() << "no failure";
  } catch (const EInOutError& error) {
    EXPECT_STREQ(error.what(), "File not found");
  }
  EXPECT_TRUE(table_.Active());  // left open by the failed run
}

TEST_P(ImportRunTest, NoSelectedFileDoesNothingAtAll) {
  state_.Delimiter = 7;
  progress_.max = 123;
  for (bool append : {true, false}) {
    selected_.clear();
    ImportContext context = Context();
    ImportRun(CustomerProfile, true, append, context);
  }
  EXPECT_EQ(state_.Delimiter, 7);
  EXPECT_EQ(progress_.max, 123);
  EXPECT_FALSE(connection_.IsConnected());
  EXPECT_FALSE(place_->Has("customer.xdt"));
}

// A box's text is judged when a line reaches its entry, and only then: the run reads the boxes
// once, yet every failure still comes at the line and entry where the box is used.
struct BoxPlaceCase {
  const char* name;
  std::map<std::string, std::string> boxes;
  const char* source;
  const char* message;  // "" when the import succeeds
  size_t stored;        // records in the table afterwards
  int64_t lineNumber;   // where the run stands afterwards
  int columnNumber;
};

class BoxPlaceTest : public ImportRunFixture,
                     public ::testing::WithParamInterface<std::tuple<Backend, BoxPlaceCase>> {
 protected:
  Backend backend() const override { return std::get<Backend>(GetParam()); }
};

TEST_P(BoxPlaceTest, FailuresComeAtTheLineAndEntryThatUseTheBox) {
  const BoxPlaceCase& c = std::get<BoxPlaceCase>(GetParam());
  WriteFile("in.csv", c.source);
  std::string message;
  try {
    Import(CustomerProfile, "in.csv", c.boxes);
  } catch (const Exception& error) {
    message = error.what();
  }
  EXPECT_EQ(message, c.message);
  table_.SetActive(false);  // a failed run leaves the table open
  EXPECT_EQ(Records("customer.adt").size(), c.stored);
  EXPECT_EQ(state_.lineNumber, c.lineNumber);
  EXPECT_EQ(state_.columnNumber, c.columnNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxPlaceTest,
    ::testing::Combine(
        ::testing::ValuesIn(Backends()),
        ::testing::Values(BoxPlaceCase{"NoLineNoJudgement", {{"Edit1", "abc"}}, "", "", 0, 0, 0},
                          BoxPlaceCase{"NotANumberAtTheFirstLine",
                                       {{"Edit1", "1"}, {"Edit2", "abc"}},
                                       "a\r\nb\r\n",
                                       "'abc' is not a valid integer value",
                                       0,
                                       1,
                                       0},
                          BoxPlaceCase{"ALaterBoxFailsAfterTheEarlierOnesTook",
                                       {{"Edit1", "1"}, {"Edit13", "x"}},
                                       "a\r\n",
                                       "'x' is not a valid integer value",
                                       0,
                                       1,
                                       0},
                          BoxPlaceCase{"TheSameBoxFitsOneLineAndNotTheNext",
                                       {{"Edit1", "1"}, {"Edit2", "3"}},
                                       "a,b,c\r\nd,e,f\r\ng,h\r\n",
                                       "List index out of bounds (2)",
                                       2,
                                       3,
                                       3},
                          BoxPlaceCase{"EmptyBoxesBetweenAreSkippedOnEveryLine",
                                       {{"Edit1", "2"}, {"Edit2", ""}, {"Edit7", "1"}},
                                       "a,b\r\nc,d\r\n",
                                       "",
                                       2,
                                       2,
                                       0})),
    CaseOnBackend<BoxPlaceCase>);

TEST_P(ImportRunTest, AnEmptyFileOpensAndClosesTheTableAndAddsNothing) {
  WriteFile("empty.csv", "");
  Import(CustomerProfile, "empty.csv", {{"Edit1", "1"}});
  EXPECT_TRUE(Records("customer.adt").empty());
  EXPECT_EQ(progress_.max, 100);
  EXPECT_TRUE(selected_.empty());
}

TEST_P(ImportRunTest, ProgressMaximumGrowsByTheLinesOfEveryImport) {
  std::string fifty;
  for (int i = 1; i <= 50; ++i) fifty += "name" + std::to_string(i) + "\r\n";
  WriteFile("fifty.csv", fifty);
  Import(CustomerProfile, "fifty.csv", {{"Edit1", "1"}});
  EXPECT_EQ(progress_.max, 150);
  EXPECT_EQ(progress_.highest, 50);
  EXPECT_EQ(progress_.position, 0);

  progress_.highest = 0;
  Import(ProductProfile, "fifty.csv", {{"Edit14", "1"}});  // another page, no restart needed
  EXPECT_EQ(progress_.max, 200);
  EXPECT_EQ(progress_.highest, 50);
  EXPECT_EQ(progress_.position, 0);
  EXPECT_EQ(Records("customer.adt").size(), 50u);
  EXPECT_EQ(Records("product.adt").size(), 50u);
  EXPECT_EQ(Records("customer.adt")[49][0], "name50");
}

}  // namespace
}  // namespace quorvane::testing
