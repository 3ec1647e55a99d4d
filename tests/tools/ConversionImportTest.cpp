// Imports through quorvane-import into tables with a field of every kind, under the regional
// settings of two locales, read back with quorvane-table dump; the tables kept in table files or
// on the test server.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/ToolProcess.h"
#include "support/BackendImportFixture.h"

namespace quorvane::testing {
namespace {

// Thirteen fields of thirteen kinds, fed by the Customers page's boxes 1..13.
constexpr const char* kEveryKindA =
    "L logical\nN numeric 8 2\nD date\nC character 10\nM memo\nB blob\nI image\n"
    "V varchar 20\nCD compactdate\nDB double\nIN integer\nSI shortint\nT time\n";
// The other kinds, fed by the Products page (ordinals 0,1,9,2,4,5,7 from the boxes; 3, 8 and 10
// take the constants "0", "T" and "IMPORT").
constexpr const char* kEveryKindB =
    "TS timestamp\nR raw 4\nCU currency\nN5 numeric 5\nAI autoinc\nDB double\nD date\n"
    "T time\nTX logical\nSI shortint\nSRC character 4\n";

int CurrentYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

struct LocaleCase {
  const char* name;
  const char* locale;
  bool tab;             // the German decimal comma needs the tab as delimiter
  const char* lineA;    // one line for the first table
  const char* lineB;    // one line for the second
  const char* refused;  // a line for the first table that a field refuses
  const char* message;  // the last line quorvane-import prints for it (a closing quote gets no
                        // period)
};

class ConversionImportTest : public BackendImportFixture,
                             public ::testing::WithParamInterface<std::tuple<Backend, LocaleCase>> {
 protected:
  Backend backend() const override { return std::get<Backend>(GetParam()); }
  static const LocaleCase& Locale() { return std::get<LocaleCase>(GetParam()); }
  ToolResult Tool(const char* tool, const std::vector<std::string>& args) {
    return RunTool(tool, args, dir_.string(),
                   place_->Env({std::string("LC_ALL=") + Locale().locale}));
  }
  ToolResult Import(const char* page, const char* columns, const std::string& file) {
    std::vector<std::string> args{page, "--columns", columns};
    if (Locale().tab) args.push_back("--tab");
    args.push_back(file);
    return Tool(QUORVANE_IMPORT_TOOL, args);
  }
  std::string Dump(const char* table) {
    const ToolResult result = Tool(QUORVANE_TABLE_TOOL, {"dump", table});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  }
};

TEST_P(ConversionImportTest, EveryKindReceivesItsValue) {
  const LocaleCase& c = Locale();
  ASSERT_NO_FATAL_FAILURE(place_->Create("customer.adt", kEveryKindA));
  ASSERT_NO_FATAL_FAILURE(place_->Create("product.adt", kEveryKindB));
  // The second line has thirteen empty fields: every field of its record stays empty.
  const std::string empties(12, c.tab ? '\t' : ',');
  WriteFile("a.txt", std::string(c.lineA) + "\r\n" + empties + "\r\n");
  WriteFile("b.txt", std::string(c.lineB) + "\r\n");

  ToolResult result = Import("customers", "1,2,3,4,5,6,7,8,9,10,11,12,13", "a.txt");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "2 records imported into " + place_->Label("customer.adt") + "\n");
  const std::string year = std::to_string(CurrentYear());
  EXPECT_EQ(Dump("customer.adt"),
            "L,N,D,C,M,B,I,V,CD,DB,IN,SI,T\r\n"
            "true,1234.57,1999-12-31,Hello Worl,memo text,626c6f626279,696d67,vc," +
                year +
                "-02-03,0.1,16,-32768,19:30:15.250\r\n"
                ",,,,,,,,,,,,\r\n");

  // Products boxes in page order feed ordinals 0, 1, 9, 2, 4, 5, 7.
  result = Import("products", "1,2,3,4,5,6,7", "b.txt");
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Dump("product.adt"),
            "TS,R,CU,N5,AI,DB,D,T,TX,SI,SRC\r\n"
            "1999-12-31 23:59:00.000,61626364,12.5,0,1,-0.5,,00:15:00.000,true,300,IMPO\r\n");
}

TEST_P(ConversionImportTest, ARefusedTextStopsTheImportWithTheFieldsMessage) {
  const LocaleCase& c = Locale();
  ASSERT_NO_FATAL_FAILURE(place_->Create("customer.adt", kEveryKindA));
  WriteFile("a.txt", std::string(c.lineA) + "\r\n" + c.refused + "\r\n");
  const ToolResult result = Import("customers", "1,2,3,4,5,6,7,8,9,10,11,12,13", "a.txt");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("line 2 of a.txt"), std::string::npos) << result.err;
  EXPECT_EQ(result.LastErrorLine(), c.message);
  // The line before the refused one is stored.
  const std::string dump = Dump("customer.adt");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 2) << dump;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, ConversionImportTest,
    ::testing::Combine(
        ::testing::ValuesIn(Backends()),
        ::testing::Values(
            LocaleCase{"UnitedStates", "en_US.UTF-8", false,
                       "TRUE,1234.567,12/31/99,Hello World Long,memo text,blobby,img,vc,2/3,.1,$10,"
                       "-32768,7:30:15.250 PM",
                       "12/31/1999 23:59,abcdefg,300,12.5,77,-5e-1,12:15 AM",
                       "t,1,31/12/1999,x,,,,,,,,,", "'31/12/1999' is not a valid date."},
            LocaleCase{
                "German", "de_DE.UTF-8", true,
                "tr\t1234,567\t31.12.99\tHello World Long\tmemo text\tblobby\timg\tvc\t3.2.\t0,1"
                "\t$10\t-32768\t19:30:15,250",
                "31.12.1999 23:59\tabcdefg\t300\t12,5\t77\t-5e-1\t0:15",
                "t\t1\t1.1.2000\tx\t\t\t\t\t\t12.5\t\t\t",
                "'12.5' is not a valid floating point value for field 'DB'"})),
    [](const auto& info) {
      return std::string(std::get<LocaleCase>(info.param).name) + "_" +
             BackendName(std::get<Backend>(info.param));
    });

}  // namespace
}  // namespace quorvane::testing
