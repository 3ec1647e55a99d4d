// quorvane-table run as a process: create, info, dump and check, on real tables in a fresh
// directory.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolPaths.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "tablefiles/TableFile.h"

namespace quorvane {
namespace {

using engine::Bytes;
using engine::FieldDef;
using engine::Value;
using tablefiles::TableFile;
using testing::RunTool;
using testing::ToolResult;
using T = engine::FieldType;

// GoogleTest builds a new fixture object for each test, so each one starts in a directory of its
// own and can reuse names such as t.adt.
class TableTool : public ::testing::Test {
 protected:
  // The tool runs in dir_ and is given bare names, which is why the expected messages say "t.adt"
  // with no folder before it.
  ToolResult Run(const std::vector<std::string>& args) {
    return RunTool(QUORVANE_TABLE_TOOL, args, dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    testing::WriteBytes(dir_ + "/" + name, text);
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ + "/" + name); }

  // Must stay declared before dir_: members are initialised in the order of their declaration, and
  // dir_ takes its value from temp_.path().
  testing::TempDir temp_;
  const std::string dir_ = temp_.path();
};

TEST_F(TableTool, CreateThenInfoShowsTheLayout) {
  // The first line is a remark that must not count as a field: the three lines after it give
  // "fields: 3", with ordinals from 0 to 2.
  Write("shop.schema",
        "# a small layout\nNAME character 40\nPRICE numeric 10 2\nSOLD date\n"
        "index BYNAME NAME\n");
  ToolResult created = Run({"create", "shop.adt", "shop.schema"});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  EXPECT_TRUE(Exists("shop.adt"));
  EXPECT_TRUE(Exists("shop.adi"));
  ToolResult info = Run({"info", "shop.adt"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // Compared as a whole, so the order of the lines and the tabs are fixed too. A type declared
  // without a length, like the date, shows 0 for length and decimals.
  EXPECT_EQ(info.out,
            "table file: shop.adt\n"
            "index file: shop.adi\n"
            "fields: 3\n"
            "ordinal\tname\ttype\tlength\tdecimals\n"
            "0\tNAME\tcharacter\t40\t0\n"
            "1\tPRICE\tnumeric\t10\t2\n"
            "2\tSOLD\tdate\t0\t0\n"
            "records: 0\n"
            "index tags: 1\n"
            "BYNAME\tNAME\n"
            "state: finished\n");
}

// Names that the layout rules let through but that would steer a terminal (a C1 control, a
// direction override) are shown as escapes, as the importer shows data.
TEST_F(TableTool, InfoAndCheckWriteNamesInTheirVisibleForm) {
  // The literals are cut after \x9b on purpose: a hex escape in C++ takes in every hex digit that
  // follows, so "\x9b2J" written in one piece would swallow the 2.
  Write("odd.schema",
        "N\xc2\x9b"
        "2J character 10\nR\xe2\x80\xae"
        "X integer\nindex T\xc2\x9b N\xc2\x9b"
        "2J\n");
  // The file name goes to the tool as raw bytes and names the real file; just the printed form is
  // escaped.
  ASSERT_EQ(Run({"create", "odd\xc2\x85.adt", "odd.schema"}).exitCode, 0);
  ToolResult info = Run({"info", "odd\xc2\x85.adt"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // Each escaped byte comes out as four plain characters, a backslash, an x and two hex digits,
  // hence the doubled backslashes here. The plain "2J" after the control stays as it is.
  EXPECT_EQ(info.out,
            "table file: odd\\xc2\\x85.adt\n"
            "index file: odd\\xc2\\x85.adi\n"
            "fields: 2\n"
            "ordinal\tname\ttype\tlength\tdecimals\n"
            "0\tN\\xc2\\x9b2J\tcharacter\t10\t0\n"
            "1\tR\\xe2\\x80\\xaeX\tinteger\t0\t0\n"
            "records: 0\n"
            "index tags: 1\n"
            "T\\xc2\\x9b\tN\\xc2\\x9b2J\n"
            "state: finished\n");
  ToolResult check = Run({"check", "odd\xc2\x85.adt"});
  ASSERT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.out, "odd\\xc2\\x85.adt: sound, 0 records\n");
}

TEST_F(TableTool, CreateRefusesToOverwriteAndNamesABadSchemaLine) {
  Write("good.schema", "A integer\n");
  Write("bad.schema", "A integer\nB chars 4\n");
  ASSERT_EQ(Run({"create", "t.adt", "good.schema"}).exitCode, 0);
  // Taken before the failing runs, to compare with the same command's output after them.
  const std::string before = Run({"info", "t.adt"}).out;

  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"create", "t.adt", "good.schema"}, "quorvane-table: table file exists: t.adt"},
      {{"create", "u.adt", "bad.schema"},
       "quorvane-table: schema file bad.schema: line 2: unknown type 'chars'"},
      {{"create", "u.adt", "none.schema"},
       "quorvane-table: cannot read schema file: none.schema (No such file or directory)"},
      {{"info", "none.adt"}, "quorvane-table: table file not found: none.adt"},
      {{"dump", "none.adt"}, "quorvane-table: table file not found: none.adt"},
      {{"info", "new\x1b[2J.adt"}, "quorvane-table: table file not found: new\\x1b[2J.adt"},
      {{"check", "bad.schema"},
       "quorvane-table: not a table file: bad.schema (file is not a database)"},
  };
  // Exit code 1 stands for a well-formed command that failed, against 2 for bad arguments.
  // Standard output must stay empty, so a caller that reads it never takes an error for data.
  for (const auto& c : cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(result.LastErrorLine(), c.error);
    EXPECT_EQ(result.out, "");
  }
  // Two of the rows tried to create u.adt, one with a bad schema and one with a missing schema;
  // neither may leave a table or an index behind.
  EXPECT_FALSE(Exists("u.adt"));
  EXPECT_FALSE(Exists("u.adi"));
  EXPECT_EQ(Run({"info", "t.adt"}).out, before) << "the existing table is untouched";
}

TEST_F(TableTool, BadArgumentsGiveTheUsageAndExit2) {
  // No command, too few arguments, too many and an unknown command all end the same way.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"create", "t.adt"}, {"info"}, {"dump", "a.adt", "b.adt"}, {"frobnicate", "t.adt"}};
  for (const auto& args : cases) {
    ToolResult result = Run(args);
    EXPECT_EQ(result.exitCode, 2) << args.size();
    EXPECT_NE(result.err.find("usage: quorvane-table create FILE.adt SCHEMA"), std::string::npos);
  }
}

// One column of a test table: its definition (name, type, length, decimals), the value appended to
// it, and the exact text dump must print, with any CSV quotes already in it.
struct Cell {
  FieldDef field;
  Value value;
  std::string cell;
};

// Makes a table file at path with a field for each cell, holding a record of the cells' values
// and after it `emptyRecords` empty records.
void MakeTableOf(const std::string& path, const std::vector<Cell>& cells, size_t emptyRecords) {
  engine::TableSchema schema;
  std::vector<Value> record;
  // Fields and values are pushed in step, so record[i] belongs to schema.fields[i].
  for (const Cell& c : cells) {
    schema.fields.push_back(c.field);
    record.push_back(c.value);
  }
  ASSERT_TRUE(TableFile::Create(path, schema).ok());
  std::unique_ptr<TableFile> table;
  ASSERT_TRUE(TableFile::Open(path, &table).ok());
  const engine::Status status = table->Append(record);
  ASSERT_TRUE(status.ok()) << status.text();
  for (size_t i = 0; i < emptyRecords; ++i) {
    ASSERT_TRUE(table->Append(std::vector<Value>(cells.size())).ok());
  }
  // Closed, with its status checked, before the tool's own process opens the file.
  ASSERT_TRUE(table->Close().ok());
}

// The lines that dump writes for the cells: the field names, then the cells' texts.
std::string HeaderAndRow(const std::vector<Cell>& cells) {
  std::string header;
  std::string row;
  for (const Cell& c : cells) {
    // The comma depends on whether text has been gathered yet, so the first cell must not be an
    // empty one: the row would still be "" at the second cell and lose a comma. The empty cell of
    // the dump test therefore stands last.
    header += (header.empty() ? "" : ",") + c.field.name;
    row += (row.empty() ? "" : ",") + c.cell;
  }
  return header + "\r\n" + row + "\r\n";
}

TEST_F(TableTool, DumpWritesEachFieldTypeInItsCellForm) {
  // The BLOB value is given its length of 3 because its first byte is zero, which would end a
  // plain C string. RAW has a length of 4 but holds two bytes and prints as "0102", with no
  // padding. AUTO is appended empty and gets its number, 1, from the engine.
  const std::vector<Cell> cells = {
      {{"LOG_T", T::kLogical, 0, 0}, int64_t{1}, "true"},
      {{"LOG_F", T::kLogical, 0, 0}, int64_t{0}, "false"},
      {{"NUM_ROUNDED", T::kNumeric, 6, 2}, 123.46, "123.46"},
      {{"NUM_PADDED", T::kNumeric, 6, 2}, -12.5, "-12.50"},
      {{"NUM_WHOLE", T::kNumeric, 5, 0}, 13.0, "13"},
      {{"DBL", T::kDouble, 0, 0}, 12.5, "12.5"},
      {{"DBL_TENTH", T::kDouble, 0, 0}, 0.1, "0.1"},
      {{"CUR", T::kCurrency, 0, 0}, 1234.56, "1234.56"},
      {{"INT", T::kInteger, 0, 0}, int64_t{-2147483648}, "-2147483648"},
      {{"SHORT", T::kShortInt, 0, 0}, int64_t{32767}, "32767"},
      {{"AUTO", T::kAutoInc, 0, 0}, std::monostate{}, "1"},
      {{"DAY", T::kDate, 0, 0}, std::string("1999-12-31"), "1999-12-31"},
      {{"CDAY", T::kCompactDate, 0, 0}, std::string("2024-02-29"), "2024-02-29"},
      {{"TIME", T::kTime, 0, 0}, std::string("07:30:15.250"), "07:30:15.250"},
      {{"STAMP", T::kTimestamp, 0, 0},
       std::string("1899-12-30 23:59:00.000"),
       "1899-12-30 23:59:00.000"},
      {{"TEXT", T::kCharacter, 20, 0}, std::string("plain text"), "plain text"},
      {{"COMMA", T::kCharacter, 20, 0}, std::string("a,b"), "\"a,b\""},
      {{"QUOTE", T::kCharacter, 20, 0}, std::string("say \"hi\""), "\"say \"\"hi\"\"\""},
      {{"MEMO", T::kMemo, 0, 0}, std::string("one\r\ntwo"), "\"one\r\ntwo\""},
      {{"VAR", T::kVarChar, 10, 0}, std::string("varchar"), "varchar"},
      {{"BLOB", T::kBlob, 0, 0}, Bytes{std::string("\x00\xab\xff", 3)}, "00abff"},
      {{"IMAGE", T::kImage, 0, 0}, Bytes{"PNG"}, "504e47"},
      {{"RAW", T::kRaw, 4, 0}, Bytes{"\x01\x02"}, "0102"},
      {{"EMPTY", T::kCharacter, 5, 0}, std::monostate{}, ""},
  };
  // The second record is empty but for the number the engine gives it.
  std::string emptyRow;
  // Commas go by index here, since nearly all the cells are empty: with 24 fields and AUTO at
  // index 10, the row is ten commas, "2" and thirteen more commas. An empty logical or number must
  // print as nothing, not as false or 0.
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) emptyRow += ",";
    if (cells[i].field.type == T::kAutoInc) emptyRow += "2";
  }
  ASSERT_NO_FATAL_FAILURE(MakeTableOf(dir_ + "/cells.adt", cells, 1));
  ToolResult dump = Run({"dump", "cells.adt"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out, HeaderAndRow(cells) + emptyRow + "\r\n");
}

// A numeric field's value that another program stored unrounded is printed by the one
// fixed-point rule, the one by which the components store values: half away from zero on the
// value as written, so 1.005 prints as an import of "1.005" stores it.
TEST_F(TableTool, DumpPrintsANumericValueByTheFixedPointRuleOfTheComponents) {
  // The double nearest to 1.005 lies just below it, so rounding the binary value would print 1.00.
  // 0.125 is exact and tells half away from zero (0.13) from half to even (0.12). 1.0049 must give
  // 1.00: rounding first to 1.005 and then again would give 1.01. -0.004 loses its minus sign
  // along with its digits.
  const std::vector<Cell> cells = {
      {{"HALF_BELOW_DOUBLE", T::kNumeric, 4, 2}, 1.005, "1.01"},
      {{"HALF_2675", T::kNumeric, 6, 2}, 2.675, "2.68"},
      {{"HALF_123455", T::kNumeric, 6, 2}, 123.455, "123.46"},
      {{"HALF_AWAY_UP", T::kNumeric, 6, 2}, 0.125, "0.13"},
      {{"HALF_AWAY_DOWN", T::kNumeric, 6, 2}, -0.125, "-0.13"},
      {{"CARRY", T::kNumeric, 6, 2}, 9.995, "10.00"},
      {{"TO_ZERO", T::kNumeric, 6, 2}, -0.004, "0.00"},
      {{"WHOLE_HALF", T::kNumeric, 5, 0}, 12.5, "13"},
      {{"WHOLE_NEG_HALF", T::kNumeric, 5, 0}, -12.5, "-13"},
      {{"PADDED", T::kNumeric, 8, 3}, 7.0, "7.000"},
      {{"BELOW_HALF", T::kNumeric, 6, 2}, 1.0049, "1.00"},
  };
  ASSERT_NO_FATAL_FAILURE(MakeTableOf(dir_ + "/numbers.adt", cells, 0));
  ToolResult dump = Run({"dump", "numbers.adt"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.out, HeaderAndRow(cells));
}

TEST_F(TableTool, CheckTellsASoundTableFromADamagedOne) {
  Write("t.schema", "QTY integer\nNAME character 10\nindex BYNAME NAME\n");
  ASSERT_EQ(Run({"create", "t.adt", "t.schema"}).exitCode, 0);
  {
    // The block ends the handle's life before the tool and SQLite open the same file.
    std::unique_ptr<TableFile> table;
    ASSERT_TRUE(TableFile::Open(dir_ + "/t.adt", &table).ok());
    for (int64_t i = 0; i < 3; ++i) ASSERT_TRUE(table->Append({i, "n" + std::to_string(i)}).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  ToolResult sound = Run({"check", "t.adt"});
  EXPECT_EQ(sound.exitCode, 0) << sound.err;
  EXPECT_EQ(sound.out, "t.adt: sound, 3 records\n");

  // The table file is a SQLite database, so a plain connection can put in a value without going
  // through TableFile. "many" cannot be read as a number and stays a text in the integer field.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/t.adt").c_str(), &db), SQLITE_OK);
  // SQLite also answers SQLITE_OK when an UPDATE matches no row; that record 2 was really changed
  // is shown by the error expected below.
  ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET QTY = 'many' WHERE _recno = 2", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  // Closed before the check runs, so that this connection cannot stand in the tool's way.
  sqlite3_close(db);
  ToolResult damaged = Run({"check", "t.adt"});
  EXPECT_EQ(damaged.exitCode, 1);
  // The message must lead to the one bad value: its record, its field with the field's type, and
  // the kind of value found there.
  EXPECT_EQ(damaged.LastErrorLine(),
            "quorvane-table: record 2 of t.adt: field QTY (integer) does not take a text");
}

}  // namespace
}  // namespace quorvane
