// The table on a database server: a round trip of every field type, the refusals of values of
// the wrong form, the layout kept, commits visible to other connections, two appenders at once,
// and Check finding what was changed behind the engine's back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "PgTestSupport.h"
#include "engine/ValueForm.h"

namespace quorvane::pgstore::testing {
namespace {

using engine::Bytes;

TableSchema EveryTypeSchema() {
  TableSchema schema;
  schema.fields = {
      {"Paid", FieldType::kLogical, 0, 0},       {"Price", FieldType::kNumeric, 7, 2},
      {"Born", FieldType::kDate, 0, 0},          {"Name", FieldType::kCharacter, 12, 0},
      {"Notes", FieldType::kMemo, 0, 0},         {"Photo", FieldType::kBlob, 0, 0},
      {"Logo", FieldType::kImage, 0, 0},         {"Street", FieldType::kVarChar, 40, 0},
      {"Joined", FieldType::kCompactDate, 0, 0}, {"Ratio", FieldType::kDouble, 0, 0},
      {"Visits", FieldType::kInteger, 0, 0},     {"Level", FieldType::kShortInt, 0, 0},
      {"Opens", FieldType::kTime, 0, 0},         {"Seen", FieldType::kTimestamp, 0, 0},
      {"Id", FieldType::kAutoInc, 0, 0},         {"Code", FieldType::kRaw, 4, 0},
      {"Balance", FieldType::kCurrency, 0, 0},
  };
  schema.tags = {{"BYNAME", "name"}, {"BYID", "Id"}, {"BYBORN", "Born"}};
  return schema;
}

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// Records of every type at their edges, and one of nothing but empty fields. The Id given is
// ignored: the server numbers the records 1, 2, 3.
std::vector<std::vector<Value>> EveryTypeRecords() {
  return {
      {int64_t{1}, 9999.99, std::string("2024-02-29"), std::string("M\xfcller \\ \t\n\r"),
       std::string("line one\r\nline two\n\\.\nend"), Bytes{AllBytes()}, std::string("GIF89a"),
       std::string("Hauptstra\xdf"
                   "e 1"),
       std::string("0001-01-01"), 0.1, int64_t{INT32_MIN}, int64_t{-32768},
       std::string("00:00:00.000"), std::string("2024-12-31 23:59:59.999"), int64_t{77},
       Bytes{std::string("\x00\xff\x01\n", 4)}, 19.99},
      {int64_t{0}, int64_t{-999}, std::string("9999-12-31"), std::string("123456789012"),
       std::string(70000, 'x'), Bytes{}, Bytes{std::string("\\x00")}, std::string(""),
       std::string("1999-11-30"), -2.5e300, int64_t{INT32_MAX}, int64_t{32767},
       std::string("23:59:59.999"), std::string("0001-01-01 00:00:00.000"), std::monostate{},
       std::string("ab"), int64_t{-3}},
      std::vector<Value>(17, std::monostate{}),
  };
}

TEST_F(PgTest, EveryFieldTypeComesBackInItsStoredForm) {
  const TableSchema schema = EveryTypeSchema();
  CreateOrFail("every", schema);
  std::unique_ptr<PgTable> table = OpenOrFail("every");
  ASSERT_NE(table, nullptr);
  const std::vector<std::vector<Value>> records = EveryTypeRecords();
  for (const auto& record : records) {
    const Status status = table->Append(record);
    ASSERT_TRUE(status.ok()) << status.text();
  }
  ASSERT_TRUE(table->Commit().ok());
  int64_t count = 0;
  ASSERT_TRUE(table->RecordCount(&count).ok());
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(table->Check().ok()) << table->Check().text();
  ASSERT_TRUE(table->Close().ok());

  std::vector<std::vector<Value>> expected;
  for (size_t r = 0; r < records.size(); ++r) {
    std::vector<Value> record;
    for (size_t f = 0; f < schema.fields.size(); ++f) {
      record.push_back(engine::StoredForm(schema.fields[f], records[r][f]));
    }
    record[14] = static_cast<int64_t>(r + 1);  // the server's number for the Id
    expected.push_back(record);
  }
  const std::vector<std::vector<Value>> read = ReadAll("every");
  ASSERT_EQ(read.size(), expected.size());
  for (size_t r = 0; r < read.size(); ++r) {
    for (size_t f = 0; f < schema.fields.size(); ++f) {
      EXPECT_EQ(read[r][f], expected[r][f])
          << "record " << r << ", field " << schema.fields[f].name;
    }
  }

  // The layout is kept as it was made: types, lengths, decimals, tags.
  std::unique_ptr<PgTable> again = OpenOrFail("every");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->schema().fields.size(), schema.fields.size());
  for (size_t f = 0; f < schema.fields.size(); ++f) {
    const FieldDef& got = again->schema().fields[f];
    EXPECT_EQ(got.name, schema.fields[f].name);
    EXPECT_EQ(got.type, schema.fields[f].type);
    EXPECT_EQ(got.length, schema.fields[f].length);
    EXPECT_EQ(got.decimals, schema.fields[f].decimals);
  }
  ASSERT_EQ(again->schema().tags.size(), 3u);
  EXPECT_EQ(again->schema().tags[0].name, "BYNAME");
  EXPECT_EQ(again->schema().tags[0].field, "Name");  // the field's own spelling
}

TEST_F(PgTest, ColumnsHaveTheServersNativeTypesAndEachTagIsAnIndex) {
  CreateOrFail("every", EveryTypeSchema());
  // The catalog of the server itself, as another program would read it.
  Sql("CREATE TABLE seen AS SELECT attname::text AS name, format_type(atttypid, atttypmod) AS type "
      "FROM pg_attribute WHERE attrelid = 'every'::regclass AND attnum > 0 AND NOT attisdropped");
  Sql("DO $$ BEGIN IF (SELECT string_agg(name || ' ' || type, ', ' ORDER BY name) FROM seen) <> "
      "'Balance double precision, Born date, Code bytea, Id integer, Joined date, Level smallint, "
      "Logo bytea, Name character varying(12), Notes text, Opens time(3) without time zone, Paid "
      "boolean, Photo bytea, Price numeric(6,2), Ratio double precision, Seen timestamp(3) without "
      "time zone, Street text, Visits integer, _recno bigint' THEN RAISE EXCEPTION 'columns: %', "
      "(SELECT string_agg(name || ' ' || type, ', ' ORDER BY name) FROM seen); END IF; END $$");
  Sql("DO $$ BEGIN IF (SELECT count(*) FROM pg_indexes WHERE tablename = 'every' AND "
      "indexdef NOT LIKE '%UNIQUE%') <> 3 THEN RAISE EXCEPTION 'not three tag indexes'; END IF; "
      "END $$");
}

struct Refusal {
  const char* name;
  FieldDef field;
  Value value;
  const char* says;
};

TEST_F(PgTest, ValuesOfTheWrongFormAreRefusedAndNothingOfTheirRecordIsStored) {
  const std::vector<Refusal> refusals = {
      {"logical 2", {"F", FieldType::kLogical, 0, 0}, int64_t{2}, "outside 0 to 1"},
      {"integer too big", {"F", FieldType::kInteger, 0, 0}, int64_t{2147483648}, "outside"},
      {"shortint too big", {"F", FieldType::kShortInt, 0, 0}, int64_t{40000}, "outside"},
      {"numeric too wide", {"F", FieldType::kNumeric, 5, 2}, 1000.0, "wider than 5"},
      {"numeric as text", {"F", FieldType::kNumeric, 5, 2}, std::string("1.5"), "a text"},
      {"numeric rounding past its width",
       {"F", FieldType::kNumeric, 4, 2},
       9.995,
       "10.00: wider than 4"},
      {"double infinite", {"F", FieldType::kDouble, 0, 0}, 1e308 * 10, "not finite"},
      {"no leap day", {"F", FieldType::kDate, 0, 0}, std::string("2023-02-29"), "not a date"},
      {"hour 24", {"F", FieldType::kTime, 0, 0}, std::string("24:00:00.000"), "not a time"},
      {"timestamp short",
       {"F", FieldType::kTimestamp, 0, 0},
       std::string("2024-01-01"),
       "not a timestamp"},
      {"character too long", {"F", FieldType::kCharacter, 3, 0}, std::string("abcd"), "4 bytes"},
      {"raw too long", {"F", FieldType::kRaw, 2, 0}, Bytes{"abc"}, "3 bytes"},
      {"blob as integer", {"F", FieldType::kBlob, 0, 0}, int64_t{1}, "an integer"},
      {"memo with NUL", {"F", FieldType::kMemo, 0, 0}, std::string("a\0b", 3), "NUL byte"},
  };
  for (size_t i = 0; i < refusals.size(); ++i) {
    SCOPED_TRACE(refusals[i].name);
    const std::string name = "refuse" + std::to_string(i);
    TableSchema schema;
    schema.fields = {{"Before", FieldType::kInteger, 0, 0}, refusals[i].field};
    CreateOrFail(name, schema);
    std::unique_ptr<PgTable> table = OpenOrFail(name);
    ASSERT_NE(table, nullptr);
    const Status refused = table->Append({int64_t{1}, refusals[i].value});
    EXPECT_EQ(refused.code(), StatusCode::kArgument);
    EXPECT_NE(refused.text().find("cannot append to table " + name), std::string::npos)
        << refused.text();
    EXPECT_NE(refused.text().find("field F"), std::string::npos) << refused.text();
    EXPECT_NE(refused.text().find(refusals[i].says), std::string::npos) << refused.text();
    // The table goes on taking records after a refusal.
    EXPECT_TRUE(table->Append({int64_t{2}, std::monostate{}}).ok());
    ASSERT_TRUE(table->Close().ok());
    const auto records = ReadAll(name);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0], Value{int64_t{2}});
  }
}

// A numeric value appended unrounded reaches the server as its fixed-point text by the one rule
// of the components, half away from zero on the value as written, and comes back rounded so.
TEST_F(PgTest, AnUnroundedNumericValueIsStoredByTheFixedPointRule) {
  struct Rounding {
    double appended;
    double readBack;
  };
  const Rounding cases[] = {
      {1.005, 1.01}, {2.675, 2.68}, {-0.125, -0.13}, {0.125, 0.13}, {9.994, 9.99}, {-0.004, 0.0},
  };
  TableSchema schema;
  schema.fields = {{"Price", FieldType::kNumeric, 5, 2}};
  CreateOrFail("rounded", schema);
  {
    std::unique_ptr<PgTable> table = OpenOrFail("rounded");
    ASSERT_NE(table, nullptr);
    for (const Rounding& c : cases) {
      const Status status = table->Append({c.appended});
      ASSERT_TRUE(status.ok()) << status.text();
    }
    ASSERT_TRUE(table->Close().ok());
  }
  const auto records = ReadAll("rounded");
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i][0], Value{cases[i].readBack}) << cases[i].appended;
  }
}

TEST_F(PgTest, ARecordOfTheWrongSizeIsRefused) {
  CreateOrFail("shop", ShopSchema());
  std::unique_ptr<PgTable> table = OpenOrFail("shop");
  ASSERT_NE(table, nullptr);
  const Status refused = table->Append({Value{std::string("one")}});
  EXPECT_EQ(refused.code(), StatusCode::kArgument);
  EXPECT_NE(refused.text().find("1 values for 2 fields"), std::string::npos) << refused.text();
  ASSERT_TRUE(table->Close().ok());
  EXPECT_EQ(table->Append(ShopRecord("late", 1)).code(), StatusCode::kArgument);
  EXPECT_EQ(CountOf("shop"), 0);
}

TEST_F(PgTest, CreateAndOpenRefuseWhatTheyCannotDo) {
  CreateOrFail("shop", ShopSchema());
  const Status again = PgTable::Create(conninfo_, "shop", ShopSchema());
  EXPECT_EQ(again.code(), StatusCode::kAlreadyExists);
  EXPECT_NE(again.text().find("table shop exists"), std::string::npos) << again.text();

  Sql("CREATE TABLE theirs (a integer)");  // a table of another program
  EXPECT_EQ(PgTable::Create(conninfo_, "theirs", ShopSchema()).code(), StatusCode::kAlreadyExists);

  EXPECT_EQ(PgTable::Create(conninfo_, "empty", TableSchema{}).code(), StatusCode::kInvalid);
  TableSchema longName;
  longName.fields = {{std::string(64, 'n'), FieldType::kInteger, 0, 0}};
  const Status tooLong = PgTable::Create(conninfo_, "long", longName);
  EXPECT_EQ(tooLong.code(), StatusCode::kInvalid);
  EXPECT_NE(tooLong.text().find("63 bytes"), std::string::npos) << tooLong.text();
  // A refused create leaves nothing behind.
  EXPECT_TRUE(PgTable::Create(conninfo_, "long", ShopSchema()).ok());

  std::unique_ptr<PgTable> table;
  const Status missing = PgTable::Open(conninfo_, "nosuch", &table);
  EXPECT_EQ(missing.code(), StatusCode::kNotFound);
  EXPECT_NE(missing.text().find("table nosuch is missing"), std::string::npos) << missing.text();
  EXPECT_NE(missing.text().find(server_->socketDirectory()), std::string::npos) << missing.text();
  EXPECT_EQ(PgTable::Open(conninfo_, "theirs", &table).code(), StatusCode::kNotFound);
}

TEST_F(PgTest, TwoCreatesOfOneNameAtOnceMakeOneTable) {
  // The first round also makes the catalog of the fresh schema from both sides at once.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "race" + std::to_string(round);
    Status first;
    Status second;
    std::thread one([&] { first = PgTable::Create(conninfo_, name, ShopSchema()); });
    std::thread two([&] { second = PgTable::Create(conninfo_, name, ShopSchema()); });
    one.join();
    two.join();
    ASSERT_NE(first.ok(), second.ok()) << first.text() << " / " << second.text();
    const Status& refused = first.ok() ? second : first;
    EXPECT_EQ(refused.code(), StatusCode::kAlreadyExists) << refused.text();
    EXPECT_EQ(CountOf(name), 0);
  }
}

TEST_F(PgTest, NamesAreIdentifiersNotSql) {
  const std::string name = "a\"b; DROP TABLE shop; --";
  CreateOrFail("shop", ShopSchema());
  TableSchema schema;
  schema.fields = {{"x\");DROP--", FieldType::kCharacter, 30, 0}};
  schema.tags = {{"T", "x\");DROP--"}};
  CreateOrFail(name, schema);
  std::unique_ptr<PgTable> table = OpenOrFail(name);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Append({Value{std::string("'); DROP TABLE shop; --")}}).ok());
  ASSERT_TRUE(table->Close().ok());
  const auto records = ReadAll(name);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], Value{std::string("'); DROP TABLE shop; --")});
  EXPECT_EQ(CountOf("shop"), 0);  // still there
}

TEST_F(PgTest, AppendedRecordsReachOtherConnectionsWithoutCommitAndAtCommitAndClose) {
  CreateOrFail("shop", ShopSchema());
  std::unique_ptr<PgTable> writer = OpenOrFail("shop");
  std::unique_ptr<PgTable> reader = OpenOrFail("shop");
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(reader, nullptr);
  auto readerCount = [&] {
    int64_t count = -1;
    EXPECT_TRUE(reader->RecordCount(&count).ok());
    return count;
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer->Append(ShopRecord("a", i)).ok());
  ASSERT_TRUE(writer->Commit().ok());
  EXPECT_EQ(readerCount(), 3);

  // Without a Commit the writer thread commits on its own.
  ASSERT_TRUE(writer->Append(ShopRecord("b", 3)).ok());
  int64_t seen = readerCount();
  for (int tries = 0; seen != 4 && tries < 1000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = readerCount();
  }
  EXPECT_EQ(seen, 4);

  for (int i = 4; i < 10; ++i) ASSERT_TRUE(writer->Append(ShopRecord("c", i)).ok());
  ASSERT_TRUE(writer->Close().ok());
  EXPECT_EQ(readerCount(), 10);
  std::vector<int64_t> numbers;
  ASSERT_TRUE(reader
                  ->ForEachRecord([&](const std::vector<Value>& record) {
                    numbers.push_back(std::get<int64_t>(record[1]));
                    return numbers.size() < 7;  // stops early when asked
                  })
                  .ok());
  EXPECT_EQ(numbers, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));
}

// The shop table with a memo field more, to make records as large as a test needs.
TableSchema ShopWithFillerSchema() {
  TableSchema schema = ShopSchema();
  schema.fields.push_back({"Filler", FieldType::kMemo, 0, 0});
  return schema;
}

std::vector<Value> FillerRecord(int64_t number, const std::string& filler) {
  return {Value{std::string("n")}, Value{number}, Value{filler}};
}

TEST_F(PgTest, ManyRecordsInSeveralGroupsKeepTheirOrder) {
  CreateOrFail("shop", ShopWithFillerSchema());
  std::unique_ptr<PgTable> table = OpenOrFail("shop");
  ASSERT_NE(table, nullptr);
  const std::string filler(500, 'f');  // 20000 records of about 500 bytes: groups fill up
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(table->Append(FillerRecord(i, filler)).ok());
  }
  ASSERT_TRUE(table->Close().ok());
  int64_t next = 0;
  std::unique_ptr<PgTable> reader = OpenOrFail("shop");
  ASSERT_TRUE(reader
                  ->ForEachRecord([&](const std::vector<Value>& record) {
                    EXPECT_EQ(record[1], Value{next});
                    ++next;
                    return true;
                  })
                  .ok());
  EXPECT_EQ(next, 20000);
  EXPECT_TRUE(reader->Check().ok()) << reader->Check().text();
}

TEST_F(PgTest, TwoAppendersAtOnceLoseNothingAndKeepEachOnesOrder) {
  CreateOrFail("shop", ShopSchema());
  constexpr int kEach = 3000;
  auto append = [&](const std::string& who) {
    std::unique_ptr<PgTable> table = OpenOrFail("shop");
    if (table == nullptr) return;
    for (int i = 0; i < kEach; ++i) {
      const Status status = table->Append(ShopRecord(who, i));
      if (!status.ok()) {
        ADD_FAILURE() << status.text();
        return;
      }
    }
    const Status closed = table->Close();
    EXPECT_TRUE(closed.ok()) << closed.text();
  };
  std::thread first(append, "first");
  std::thread second(append, "second");
  first.join();
  second.join();
  int64_t nextFirst = 0;
  int64_t nextSecond = 0;
  for (const auto& record : ReadAll("shop")) {
    int64_t& next = std::get<std::string>(record[0]) == "first" ? nextFirst : nextSecond;
    EXPECT_EQ(record[1], Value{next});
    ++next;
  }
  EXPECT_EQ(nextFirst, kEach);
  EXPECT_EQ(nextSecond, kEach);
}

TEST_F(PgTest, AReaderInALoopSeesAWholePrefixWhileRecordsArrive) {
  CreateOrFail("shop", ShopSchema());
  constexpr int kRecords = 20000;
  std::atomic<bool> done{false};
  std::thread appender([&] {
    std::unique_ptr<PgTable> table = OpenOrFail("shop");
    for (int i = 0; table != nullptr && i < kRecords; ++i) {
      if (!table->Append(ShopRecord("n" + std::to_string(i), i)).ok()) {
        ADD_FAILURE() << "append " << i;
        break;
      }
    }
    if (table != nullptr) {
      EXPECT_TRUE(table->Close().ok());
    }
    done = true;
  });
  std::unique_ptr<PgTable> reader = OpenOrFail("shop");
  ASSERT_NE(reader, nullptr);
  int64_t last = 0;
  for (bool finished = false; !finished;) {
    finished = done;  // the read after the appender's end is the last
    int64_t next = 0;
    ASSERT_TRUE(reader
                    ->ForEachRecord([&](const std::vector<Value>& record) {
                      EXPECT_EQ(record, ShopRecord("n" + std::to_string(next), next));
                      ++next;
                      return true;
                    })
                    .ok());
    EXPECT_GE(next, last);  // what was seen stays
    last = next;
  }
  appender.join();
  EXPECT_EQ(last, kRecords);
}

TEST_F(PgTest, RecordsThatCouldNotBeCommittedWaitForTheNextCommit) {
  CreateOrFail("shop", ShopSchema());
  std::unique_ptr<PgTable> table = OpenOrFail("shop");
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Append(ShopRecord("first", 1)).ok());
  ASSERT_TRUE(table->Commit().ok());
  // The table goes away behind the engine's back, and comes back later.
  Sql("ALTER TABLE shop RENAME TO away");
  ASSERT_TRUE(table->Append(ShopRecord("second", 2)).ok());
  const Status failed = table->Commit();
  EXPECT_EQ(failed.code(), StatusCode::kNotFound);
  EXPECT_NE(failed.text().find("cannot append to table shop (database \"quorvane\""),
            std::string::npos)
      << failed.text();
  EXPECT_NE(failed.text().find("1 appended records wait to be stored"), std::string::npos)
      << failed.text();
  const Status refused = table->Append(ShopRecord("third", 3));
  EXPECT_EQ(refused.code(), StatusCode::kNotFound) << refused.text();
  Sql("ALTER TABLE away RENAME TO shop");
  ASSERT_TRUE(table->Commit().ok());
  ASSERT_TRUE(table->Close().ok());
  const auto records = ReadAll("shop");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], ShopRecord("second", 2));
}

TEST_F(PgTest, AFullGroupThatCannotBeWrittenStopsTheAppendsAndWaitsForTheNextCommit) {
  CreateOrFail("shop", ShopWithFillerSchema());
  std::unique_ptr<PgTable> table = OpenOrFail("shop");
  ASSERT_NE(table, nullptr);
  const std::string filler(1000, 'f');
  auto record = [&](int64_t i) { return FillerRecord(i, filler); };
  ASSERT_TRUE(table->Append(record(0)).ok());
  ASSERT_TRUE(table->Commit().ok());
  Sql("ALTER TABLE shop RENAME TO away");
  // Records of about 1 KiB come faster than the server refuses them: groups fill up while the
  // one before is being sent, and the appends must stop at the refusal, not wait for ever.
  int64_t taken = 0;
  Status refused;
  for (int64_t i = 1; i <= 100000 && refused.ok(); ++i) {
    refused = table->Append(record(i));
    if (refused.ok()) ++taken;
  }
  EXPECT_EQ(refused.code(), StatusCode::kNotFound) << refused.text();
  EXPECT_NE(refused.text().find("appended records wait to be stored"), std::string::npos)
      << refused.text();
  EXPECT_GT(taken, 0);
  Sql("ALTER TABLE away RENAME TO shop");
  ASSERT_TRUE(table->Commit().ok());
  ASSERT_TRUE(table->Close().ok());
  const auto records = ReadAll("shop");
  ASSERT_EQ(records.size(), static_cast<size_t>(taken + 1));
  for (int64_t i = 0; i <= taken; ++i) {
    ASSERT_EQ(records[static_cast<size_t>(i)], record(i)) << i;
  }
}

struct Damage {
  const char* name;
  const char* sql;
  const char* says;
};

TEST_F(PgTest, CheckFindsWhatWasChangedBehindTheEnginesBack) {
  const std::vector<Damage> damages = {
      {"a dropped column", "ALTER TABLE shop DROP COLUMN \"Number\"", "has 2 columns"},
      {"a changed type", "ALTER TABLE shop ALTER COLUMN \"Number\" TYPE bigint",
       "column 3 is Number bigint; its layout says Number integer"},
      {"a dropped index", "DROP INDEX \"shop_Name_idx\"", "no index for its tag NAME on Name"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    CreateOrFail("shop", ShopSchema());
    {
      std::unique_ptr<PgTable> table = OpenOrFail("shop");
      ASSERT_TRUE(table->Append(ShopRecord("Anna", 1)).ok());
      ASSERT_TRUE(table->Check().ok());
      ASSERT_TRUE(table->Close().ok());
    }
    Sql(std::string("SET search_path = ") + schema_ + "; " + damage.sql);
    std::unique_ptr<PgTable> table = OpenOrFail("shop");
    ASSERT_NE(table, nullptr);
    const Status checked = table->Check();
    EXPECT_EQ(checked.code(), StatusCode::kCorrupt);
    EXPECT_NE(checked.text().find(damage.says), std::string::npos) << checked.text();
    EXPECT_NE(checked.text().find("table shop"), std::string::npos) << checked.text();
    table.reset();
    Sql("DROP TABLE shop; DELETE FROM quorvane_tables");
  }
}

TEST_F(PgTest, CheckFindsAStoredValueOfTheWrongForm) {
  TableSchema schema;
  schema.fields = {{"Born", FieldType::kDate, 0, 0}};
  CreateOrFail("dates", schema);
  // A date before the year 1, which the server keeps and no table file can.
  Sql("INSERT INTO dates (\"Born\") VALUES ('0044-03-15 BC')");
  std::unique_ptr<PgTable> table = OpenOrFail("dates");
  ASSERT_NE(table, nullptr);
  const Status checked = table->Check();
  EXPECT_EQ(checked.code(), StatusCode::kCorrupt);
  EXPECT_NE(checked.text().find("record 1"), std::string::npos) << checked.text();
  EXPECT_NE(checked.text().find("field Born"), std::string::npos) << checked.text();
}

// A trigger, rule, policy or row-level security could take, change or hide the records the
// engine appends without an error; a table with one is refused at open, naming it.
TEST_F(PgTest, WhatActsOnTheRecordsBesideTheEngineIsRefusedAtOpen) {
  const std::vector<Damage> damages = {
      {"a trigger that drops every row",
       "CREATE FUNCTION drop_row() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END';"
       "CREATE TRIGGER swallow BEFORE INSERT ON shop FOR EACH ROW EXECUTE FUNCTION drop_row()",
       "has a trigger (swallow)"},
      {"a rule",
       "CREATE TABLE elsewhere (LIKE shop); CREATE RULE copy AS ON INSERT TO shop DO ALSO "
       "INSERT INTO elsewhere SELECT NEW.*",
       "has a rule (copy)"},
      {"a policy", "CREATE POLICY mine ON shop USING (true)", "has a policy (mine)"},
      {"row-level security", "ALTER TABLE shop ENABLE ROW LEVEL SECURITY", "row-level security"},
      {"a view in the table's place", "DROP TABLE shop; CREATE VIEW shop AS SELECT 1 AS \"Name\"",
       "is not a plain table"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    CreateOrFail("shop", ShopSchema());
    Sql(damage.sql);
    std::unique_ptr<PgTable> table;
    const Status opened = PgTable::Open(conninfo_, "shop", &table);
    EXPECT_EQ(opened.code(), StatusCode::kInvalid);
    EXPECT_NE(opened.text().find("table shop"), std::string::npos) << opened.text();
    EXPECT_NE(opened.text().find(damage.says), std::string::npos) << opened.text();
    server_->Execute("DROP SCHEMA " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
  }
}

// A trigger made while the table is open, which drops every row it is given: the server stores
// none of what was sent, and the commit says so instead of success.
TEST_F(PgTest, RowsTheServerDidNotStoreFailTheCommit) {
  CreateOrFail("shop", ShopSchema());
  std::unique_ptr<PgTable> table = OpenOrFail("shop");
  ASSERT_NE(table, nullptr);
  Sql("CREATE FUNCTION drop_row() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END';"
      "CREATE TRIGGER swallow BEFORE INSERT ON shop FOR EACH ROW EXECUTE FUNCTION drop_row()");
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(table->Append(ShopRecord("Anna", i)).ok());
  const Status committed = table->Commit();
  EXPECT_FALSE(committed.ok());
  EXPECT_NE(committed.text().find("the server stored 0 of the 10 records sent"), std::string::npos)
      << committed.text();
  int64_t waiting = -1;
  int64_t unknown = -1;
  table->NotStored(&waiting, &unknown);
  EXPECT_EQ(waiting, 10);
  EXPECT_EQ(unknown, 0);
  EXPECT_FALSE(table->Close().ok());
}

// The session ends while a group is being committed (a check deferred to the commit ends it):
// whether the server kept the group is unknown, which the failure and NotStored say; the group
// is never sent again, so that it cannot be stored twice.
TEST_F(PgTest, AGroupWhoseCommitGotNoAnswerIsOfUnknownFate) {
  CreateOrFail("shop", ShopSchema());
  std::unique_ptr<PgTable> table = OpenOrFail("shop");
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->Append(ShopRecord("kept", 1)).ok());
  ASSERT_TRUE(table->Commit().ok());
  Sql("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS "
      "'BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NULL; "
      "END';"
      "CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON shop DEFERRABLE INITIALLY DEFERRED "
      "FOR EACH ROW EXECUTE FUNCTION end_session()");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(table->Append(ShopRecord("sent", i)).ok());
  const Status committed = table->Commit();
  EXPECT_FALSE(committed.ok());
  EXPECT_NE(committed.text().find("whether the last 5 records sent were stored is unknown"),
            std::string::npos)
      << committed.text();
  int64_t waiting = -1;
  int64_t unknown = -1;
  table->NotStored(&waiting, &unknown);
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(unknown, 5);
  // Nothing more is taken on the lost connection.
  EXPECT_FALSE(table->Append(ShopRecord("after", 9)).ok());
  EXPECT_FALSE(table->Close().ok());
  table->NotStored(&waiting, &unknown);
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(unknown, 5);
  Sql("DROP TRIGGER at_commit ON shop");
  EXPECT_EQ(CountOf("shop"), 1);
}

// A catalog whose field ordinals leave a gap would give the columns in another order; the open
// refuses it, as a table file's is refused.
TEST_F(PgTest, AGapInTheFieldOrdinalsIsRefusedAtOpen) {
  CreateOrFail("shop", ShopSchema());
  Sql("UPDATE quorvane_fields SET ordinal = 5 WHERE table_name = 'shop' AND ordinal = 1");
  std::unique_ptr<PgTable> table;
  const Status opened = PgTable::Open(conninfo_, "shop", &table);
  EXPECT_EQ(opened.code(), StatusCode::kInvalid);
  EXPECT_NE(opened.text().find("table shop"), std::string::npos) << opened.text();
  EXPECT_NE(opened.text().find("has a gap in its field ordinals at 1"), std::string::npos)
      << opened.text();
}

// A record number the server holds that is no record number (its column altered) is a clear
// refusal naming the table, whatever the value; nothing aborts.
TEST_F(PgTest, ARowWithoutARecordNumberIsRefusedByName) {
  const struct {
    const char* value;
    const char* says;
  } cases[] = {{"NULL", "_recno is empty"},
               {"'abc'", "_recno is 'abc'"},
               {"'1e30'", "_recno is '1e30'"},
               {"'99999999999999999999'", "_recno is '9999"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CreateOrFail("shop", ShopSchema());
    Sql("ALTER TABLE shop ALTER COLUMN _recno DROP IDENTITY; "
        "ALTER TABLE shop DROP CONSTRAINT shop_pkey; ALTER TABLE shop ALTER COLUMN _recno DROP NOT "
        "NULL, ALTER COLUMN _recno TYPE text;"
        "INSERT INTO shop VALUES (" +
        std::string(c.value) + ", 'Anna', 1)");
    std::unique_ptr<PgTable> table = OpenOrFail("shop");
    ASSERT_NE(table, nullptr);
    const Status read = table->ForEachRecord([](const std::vector<Value>&) { return true; });
    EXPECT_EQ(read.code(), StatusCode::kCorrupt);
    EXPECT_NE(read.text().find("table shop"), std::string::npos) << read.text();
    EXPECT_NE(read.text().find(c.says), std::string::npos) << read.text();
    EXPECT_EQ(table->Check().code(), StatusCode::kCorrupt);
    table.reset();
    Sql("DROP TABLE shop; DELETE FROM quorvane_tables");
  }
}

// Texts travel in the tables' character set, Windows-1252: a server in UTF8 stores é, ü and €
// as those characters, which a till reading with plain SQL sees, and the engine reads back the
// bytes it appended; a byte that is no character in Windows-1252 is refused by name.
TEST_F(PgTest, TextsAreWindows1252CharactersOnTheServer) {
  CreateOrFail("shop", ShopSchema());
  const std::string accented = "caf\xE9 M\xFCller 5\x80";
  {
    std::unique_ptr<PgTable> table = OpenOrFail("shop");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->Append(ShopRecord(accented, 1)).ok());
    const Status refused = table->Append(ShopRecord("a\x81z", 2));
    EXPECT_EQ(refused.code(), StatusCode::kArgument);
    EXPECT_NE(refused.text().find("field Name (character) does not take the byte 0x81"),
              std::string::npos)
        << refused.text();
    EXPECT_NE(refused.text().find("Windows-1252"), std::string::npos) << refused.text();
    ASSERT_TRUE(table->Close().ok());
  }
  EXPECT_EQ(
      server_->Query("SET client_encoding = 'UTF8'; SELECT \"Name\" FROM " + schema_ + ".shop"),
      "caf\xC3\xA9 M\xC3\xBCller 5\xE2\x82\xAC");
  EXPECT_EQ(server_->Query("SELECT char_length(\"Name\") FROM " + schema_ + ".shop"), "14");
  const auto records = ReadAll("shop");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::get<std::string>(records[0][0]), accented);
}

}  // namespace
}  // namespace quorvane::pgstore::testing
