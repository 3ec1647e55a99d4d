// Assigning texts to the fields of a real table of our engine, one field of every kind: what
// each kind stores, cuts or refuses, with the exact error class and message, under the United
// States and the German regional settings.
#include "import/conversion/AssignFieldText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ConversionTestSupport.h"
#include "db/DatabaseErrors.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "platform/Exceptions.h"
#include "support/TempDir.h"
#include "tablefiles/TableFile.h"

namespace quorvane {
namespace {

using engine::Bytes;
using engine::FieldDef;
using engine::FieldType;
using engine::Value;
using testing::ThisYear;

// One field of every engine type; the numeric fields cover both kinds they can have.
const std::vector<FieldDef> kFields = {
    {"name", FieldType::kCharacter, 20, 0}, {"code", FieldType::kCharacter, 4, 0},
    {"notes", FieldType::kMemo, 0, 0},      {"comment", FieldType::kVarChar, 10, 0},
    {"picture", FieldType::kBlob, 0, 0},    {"image", FieldType::kImage, 0, 0},
    {"raw", FieldType::kRaw, 4, 0},         {"flag", FieldType::kLogical, 0, 0},
    {"small", FieldType::kShortInt, 0, 0},  {"count", FieldType::kInteger, 0, 0},
    {"serial", FieldType::kAutoInc, 0, 0},  {"ratio", FieldType::kDouble, 0, 0},
    {"price", FieldType::kCurrency, 0, 0},  {"amount", FieldType::kNumeric, 6, 2},
    {"qty", FieldType::kNumeric, 4, 0},     {"whole", FieldType::kNumeric, 5, 0},
    {"day", FieldType::kDate, 0, 0},        {"cday", FieldType::kCompactDate, 0, 0},
    {"at", FieldType::kTime, 0, 0},         {"stamp", FieldType::kTimestamp, 0, 0},
};

// A table "kinds.adt" with those fields in a fresh directory, open with a pending record.
class KindsTable : public ::testing::Test {
 protected:
  // The file is created by the table-file layer first, because the table component then opens it
  // by name from the connection's directory. The field order of kFields becomes the field order of
  // the file, which PostedValuesReadBack relies on.
  void SetUp() override {
    engine::TableSchema schema;
    schema.fields = kFields;
    const engine::Status created = tablefiles::TableFile::Create(Path(), schema);
    // A fatal failure here ends SetUp, and googletest then skips the test body but still runs
    // TearDown, on a table that was not opened.
    ASSERT_TRUE(created.ok()) << created.text();
    // The connect path is the directory with a closing slash, and the table name is the bare file
    // name; together they must lead to the same file as Path().
    connection_.SetConnectPath(dir_ + "/");
    table_.SetAdsConnection(&connection_);
    table_.SetTableName("kinds.adt");
    table_.Open();
    // The appended record starts with empty fields and stays pending. The assignments below work
    // on it in memory; PostedValuesReadBack is the one test that posts it.
    table_.Append();
  }

  // The table closes before the connection it runs on is disconnected. After PostedValuesReadBack
  // this Close is the second one, since that test has already closed the table to read the file.
  void TearDown() override {
    table_.Close();
    connection_.Disconnect();
  }

  std::string Path() const { return dir_ + "/kinds.adt"; }

  // Finds a field by its exact name. An unknown name records a failure without stopping the test,
  // and the first field is returned only so that the reference is valid; results after that
  // message mean nothing.
  TField& Field(const std::string& name) {
    for (int i = 0; i < table_.FieldCount(); ++i) {
      if (table_.Fields(i).FieldName() == name) return table_.Fields(i);
    }
    ADD_FAILURE() << "no field " << name;
    return table_.Fields(0);
  }

  // The order of these four members matters. The directory text is initialised from temp_, so
  // temp_ must come first, and destruction runs backwards: the table goes before the connection it
  // points to, and the temporary directory goes last.
  testing::TempDir temp_;
  const std::string dir_ = temp_.path();
  TAdsConnection connection_;
  TAdsTable table_;
};

enum class Style { kUs, kGerman };

RegionalSettings SettingsOf(Style style) {
  return style == Style::kUs ? RegionalSettings::UnitedStates() : RegionalSettings::German();
}

// The expected outcome of a case. The test maps the three error values to one exact exception
// class: kDatabase to EDatabaseError, kConvert to EConvertError and kTable to EADSDatabaseError.
enum class Error { kNone, kDatabase, kConvert, kTable };

// One assignment with its outcome: either a stored value or an error with its message. Build it
// with Stores or Refuses, which fill the half that does not apply. The order of the members must
// match the brace lists in both helpers.
struct AssignCase {
  // Becomes part of the googletest name, so it must be unique in the list and hold nothing but
  // letters, digits and underscores.
  std::string name;
  std::string field;
  std::string text;
  Style style;
  Value value;  // when no error
  Error error;
  // Compared whole, not as a part, so the quoted text, the field name and the punctuation all
  // count.
  std::string message;
};

// googletest finds this by argument-dependent lookup and uses it in its output. Printing the name
// alone keeps texts of 10000 characters and raw bytes out of the log.
void PrintTo(const AssignCase& c, std::ostream* out) { *out << c.name; }

// The style comes last so that it can be left out for the United States settings; a German case
// has to name it. The value must have the type the field gives back, such as int64_t for an
// integer field and double for a numeric one, because it is compared as a Value.
AssignCase Stores(std::string name, std::string field, std::string text, Value value,
                  Style style = Style::kUs) {
  return {std::move(name),
          std::move(field),
          std::move(text),
          style,
          std::move(value),
          Error::kNone,
          ""};
}

// The value is left default here, as the test does not look at it when an error is expected.
AssignCase Refuses(std::string name, std::string field, std::string text, Error error,
                   std::string message, Style style = Style::kUs) {
  return {std::move(name), std::move(field),  std::move(text), style, Value{},
          error,           std::move(message)};
}

// Builds the form in which date fields give their value back, with padded month and day: 2003, 1,
// 2 becomes "2003-01-02". Three ints of at most 11 characters, two dashes and the closing zero
// need 36 bytes, so the buffer of 40 cannot cut the text.
std::string DateText(int year, int month, int day) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Unlike the conversion messages, this one names neither the field nor the text, so the cases for
// "qty" and "amount" can share it. The prefix is not the table's file name.
const std::string kNumericOutOfRange = "AdsTable1: Numeric out of range.";

// Integer cases show where a range check sits. "$FFFFFFFF" in "count" is taken as 32 bits and
// gives -1, but "$FFFF" in "small" is 65535 and is refused rather than wrapped. For "qty", four
// wide without decimals, the short integer range is judged before the width: 40000 fails with the
// range message, while 10000 is within the range, needs five characters and fails with the table's
// error.
std::vector<AssignCase> Cases() {
  // Needed for date_this_year, whose text "12/31" has no year of its own, so the expected date
  // must be worked out when the list is built.
  const int year = ThisYear();
  // For "amount", six wide with two decimals, the width counts sign and point: "123.456" rounds to
  // 123.46, exactly six characters, and is stored, whereas "1234.5" would need the seven of
  // 1234.50 and is refused. A blank text is not the same as an empty one: spaces leave a character
  // field empty, but logical, number, date and date-time fields refuse them. A time alone in
  // "stamp" lands on 1899-12-30, and a date alone gets midnight.
  return {
      // text, memo, blob, bytes
      Stores("text_cut_to_size", "name", "abcdefghijklmnopqrstuvwxy",
             std::string("abcdefghijklmnopqrst")),
      Stores("constant_import_cut", "code", "IMPORT", std::string("IMPO")),
      Stores("text_not_trimmed", "name", "  a  b  ", std::string("  a  b  ")),
      Stores("text_blanks_only_empty", "name", "     ", Value{}),
      Stores("text_constant_t", "code", "T", std::string("T")),
      Stores("text_bytes_unchanged", "name", "\xE4\x80\x01", std::string("\xE4\x80\x01")),
      Stores("memo_whole", "notes", std::string(10000, 'm'), std::string(10000, 'm')),
      Stores("varchar_whole", "comment", std::string(30, 'v'), std::string(30, 'v')),
      Stores("blob_whole", "picture", std::string("\0\x80\xFF", 3),
             Bytes{std::string("\0\x80\xFF", 3)}),
      Stores("image_whole", "image", std::string(5000, 'i'), Bytes{std::string(5000, 'i')}),
      Stores("bytes_cut", "raw", "ABCDEFG", Bytes{"ABCD"}),
      Stores("bytes_short_not_padded", "raw", "AB", Bytes{"AB"}),
      // logical
      Stores("logical_t", "flag", "t", int64_t{1}),
      Stores("logical_tr", "flag", "Tr", int64_t{1}),
      Stores("logical_true_upper", "flag", "TRUE", int64_t{1}),
      Stores("logical_constant_t", "flag", "T", int64_t{1}),
      Stores("logical_f", "flag", "f", int64_t{0}),
      Stores("logical_false_mixed", "flag", "fAlSe", int64_t{0}),
      Refuses("logical_yes", "flag", "yes", Error::kDatabase,
              "'yes' is not a valid boolean value for field 'flag'"),
      Refuses("logical_one", "flag", "1", Error::kDatabase,
              "'1' is not a valid boolean value for field 'flag'"),
      Refuses("logical_falsely", "flag", "Falsely", Error::kDatabase,
              "'Falsely' is not a valid boolean value for field 'flag'"),
      Refuses("logical_space_before", "flag", " T", Error::kDatabase,
              "' T' is not a valid boolean value for field 'flag'"),
      Refuses("logical_spaces_only", "flag", "   ", Error::kDatabase,
              "'   ' is not a valid boolean value for field 'flag'"),
      // integer, auto-increment
      Stores("integer_space_before", "count", " 12", int64_t{12}),
      Stores("integer_hex", "count", "$10", int64_t{16}),
      Stores("integer_hex_minus_one", "count", "$FFFFFFFF", int64_t{-1}),
      Stores("integer_lowest", "count", "-2147483648", int64_t{-2147483648LL}),
      Stores("integer_constant_zero", "count", "0", int64_t{0}),
      Refuses("integer_space_after", "count", "12 ", Error::kDatabase,
              "'12 ' is not a valid integer value for field 'count'"),
      Refuses("integer_thousands", "count", "1,000", Error::kDatabase,
              "'1,000' is not a valid integer value for field 'count'"),
      Refuses("integer_above_range", "count", "2147483648", Error::kDatabase,
              "'2147483648' is not a valid integer value for field 'count'"),
      Refuses("integer_spaces_only", "count", "  ", Error::kDatabase,
              "'  ' is not a valid integer value for field 'count'"),
      Refuses("integer_decimal", "count", "2.0", Error::kDatabase,
              "'2.0' is not a valid integer value for field 'count'"),
      Stores("autoinc_takes_value", "serial", "5", int64_t{5}),
      Refuses("autoinc_not_integer", "serial", "five", Error::kDatabase,
              "'five' is not a valid integer value for field 'serial'"),
      // short integer: its range, then a numeric field's width
      Stores("short_lowest", "small", "-32768", int64_t{-32768}),
      Stores("short_highest", "small", "32767", int64_t{32767}),
      Refuses("short_above_range", "small", "40000", Error::kDatabase,
              "40000 is not a valid value for field 'small'. The allowed range is -32768 to "
              "32767"),
      Refuses("short_below_range", "small", "-32769", Error::kDatabase,
              "-32769 is not a valid value for field 'small'. The allowed range is -32768 to "
              "32767"),
      Refuses("short_hex_above_range", "small", "$FFFF", Error::kDatabase,
              "65535 is not a valid value for field 'small'. The allowed range is -32768 to "
              "32767"),
      Refuses("short_not_integer", "small", "1.5", Error::kDatabase,
              "'1.5' is not a valid integer value for field 'small'"),
      Stores("numeric_short_fits", "qty", "9999", 9999.0),
      Stores("numeric_short_negative_fits", "qty", "-999", -999.0),
      Refuses("numeric_short_too_wide", "qty", "10000", Error::kTable, kNumericOutOfRange),
      Refuses("numeric_short_negative_too_wide", "qty", "-1000", Error::kTable, kNumericOutOfRange),
      Refuses("numeric_short_range_first", "qty", "40000", Error::kDatabase,
              "40000 is not a valid value for field 'qty'. The allowed range is -32768 to "
              "32767"),
      // floating, currency, numeric
      Stores("float_point", "ratio", "12.5", 12.5),
      Stores("float_spaces_around", "ratio", " 12.5 ", 12.5),
      Stores("float_comma_german", "ratio", "12,5", 12.5, Style::kGerman),
      Refuses("float_comma_us", "ratio", "12,5", Error::kDatabase,
              "'12,5' is not a valid floating point value for field 'ratio'"),
      Refuses("float_point_german", "ratio", "12.5", Error::kDatabase,
              "'12.5' is not a valid floating point value for field 'ratio'", Style::kGerman),
      Refuses("float_german_thousands", "ratio", "1.234,5", Error::kDatabase,
              "'1.234,5' is not a valid floating point value for field 'ratio'", Style::kGerman),
      Refuses("float_spaces_only", "ratio", "   ", Error::kDatabase,
              "'   ' is not a valid floating point value for field 'ratio'"),
      Refuses("float_beyond_double", "ratio", "1e999", Error::kDatabase,
              "'1e999' is not a valid floating point value for field 'ratio'"),
      Stores("currency_value", "price", "19.99", 19.99),
      Refuses("currency_sign", "price", "$19.99", Error::kDatabase,
              "'$19.99' is not a valid floating point value for field 'price'"),
      Stores("numeric_rounded", "amount", "123.456", 123.46),
      Stores("numeric_rounded_german", "amount", "123,456", 123.46, Style::kGerman),
      Stores("numeric_negative", "amount", "-12.5", -12.5),
      Stores("numeric_constant_zero", "amount", "0", 0.0),
      Refuses("numeric_too_wide", "amount", "1234.5", Error::kTable, kNumericOutOfRange),
      Stores("numeric_whole_rounded", "whole", "12.7", 13.0),
      // date
      Stores("date_us", "day", "12/31/1999", DateText(1999, 12, 31)),
      Stores("date_this_year", "day", "12/31", DateText(year, 12, 31)),
      Stores("date_trailing_separator", "day", "12/31/1999/", DateText(1999, 12, 31)),
      Stores("compact_date", "cday", "1/2/2003", DateText(2003, 1, 2)),
      Stores("date_german", "day", "31.12.1999", DateText(1999, 12, 31), Style::kGerman),
      Refuses("date_day_first_us", "day", "31/12/1999", Error::kConvert,
              "'31/12/1999' is not a valid date"),
      Refuses("date_not_leap", "day", "2/29/2001", Error::kConvert,
              "'2/29/2001' is not a valid date"),
      Refuses("date_iso", "day", "1999-12-31", Error::kConvert, "'1999-12-31' is not a valid date"),
      Refuses("date_spaces_only", "day", "   ", Error::kConvert, "'   ' is not a valid date"),
      Refuses("date_us_under_german", "day", "12/31/1999", Error::kConvert,
              "'12/31/1999' is not a valid date", Style::kGerman),
      // time
      Stores("time_pm_after", "at", "7:30 PM", std::string("19:30:00.000")),
      Stores("time_pm_before", "at", "PM 7:30", std::string("19:30:00.000")),
      Stores("time_twelve_am", "at", "12:15 AM", std::string("00:15:00.000")),
      Stores("time_milliseconds", "at", "7:30:15.250", std::string("07:30:15.250")),
      Stores("time_milliseconds_german", "at", "7:30:15,250", std::string("07:30:15.250"),
             Style::kGerman),
      Refuses("time_thirteen_pm", "at", "13:00 PM", Error::kConvert,
              "'13:00 PM' is not a valid time"),
      Refuses("time_zero_am", "at", "0:30 AM", Error::kConvert, "'0:30 AM' is not a valid time"),
      Refuses("time_with_date", "at", "1/2/2003 7:30", Error::kConvert,
              "'1/2/2003 7:30' is not a valid time"),
      Refuses("time_junk_after", "at", "7:30 x", Error::kConvert, "'7:30 x' is not a valid time"),
      // date-time
      Stores("stamp_date_and_time", "stamp", "12/31/1999 23:59",
             std::string("1999-12-31 23:59:00.000")),
      Stores("stamp_date_alone", "stamp", "12/31/1999", std::string("1999-12-31 00:00:00.000")),
      Stores("stamp_time_alone", "stamp", "23:59", std::string("1899-12-30 23:59:00.000")),
      Stores("stamp_german", "stamp", "31.12.1999 23:59", std::string("1999-12-31 23:59:00.000"),
             Style::kGerman),
      Refuses("stamp_bad", "stamp", "12/31/1999 x", Error::kConvert,
              "'12/31/1999 x' is not a valid date and time"),
      Refuses("stamp_spaces_only", "stamp", "  ", Error::kConvert,
              "'  ' is not a valid date and time"),
  };
}

// KindsTable already derives from ::testing::Test, so the parameter is added through
// WithParamInterface and not TestWithParam, which would bring in a second Test base. googletest
// builds a new fixture object for each case, so a case starts with a new table and an empty
// record.
class AssignFieldTextTest : public KindsTable, public ::testing::WithParamInterface<AssignCase> {};

// Runs one case down one of two paths: a stored value is compared and the test returns, while an
// expected error is checked for message, class and the state of the field afterwards.
TEST_P(AssignFieldTextTest, StoresOrRefuses) {
  const AssignCase& c = GetParam();
  TField& field = Field(c.field);
  const RegionalSettings settings = SettingsOf(c.style);
  if (c.error == Error::kNone) {
    // Fatal on purpose: after an unexpected exception a comparison of the value would only add a
    // second, misleading failure.
    ASSERT_NO_THROW(AssignFieldText(field, c.text, settings));
    // The value is read from the pending record, before any post, so this checks the conversion
    // and not the file.
    EXPECT_EQ(field.Value(), c.value);
    return;
  }
  try {
    AssignFieldText(field, c.text, settings);
    // FAIL returns from the test body, so an assignment that wrongly succeeds is reported once and
    // the check for an empty field below is not reached.
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), c.message);
    // The catch takes the common base, so it would accept a derived class too. Comparing typeid,
    // which gives the dynamic type through the reference, pins the exact class: an exception
    // derived from EDatabaseError does not pass for kDatabase.
    switch (c.error) {
      case Error::kDatabase:
        EXPECT_EQ(typeid(e), typeid(EDatabaseError));
        break;
      case Error::kConvert:
        EXPECT_EQ(typeid(e), typeid(EConvertError));
        break;
      case Error::kTable:
        EXPECT_EQ(typeid(e), typeid(EADSDatabaseError));
        break;
      // Not reached, because kNone has returned above; it is listed so that the switch covers the
      // whole enum.
      case Error::kNone:
        break;
    }
  }
  // Runs after the catch, so it also covers refusals that come late, such as a number that
  // converts well but is too wide for its field.
  EXPECT_TRUE(field.IsNull()) << "a refused text leaves the new record's field empty";
}

// The lambda replaces the default numeric suffixes with the case names, so a failure can be found
// in the list and run alone by filter.
INSTANTIATE_TEST_SUITE_P(Kinds, AssignFieldTextTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A text for every field that it takes.
std::string SampleFor(FieldType type) {
  // The texts follow the United States settings, so callers must pass those: the slashes in
  // "1/2/2003" would be refused under the German ones.
  switch (type) {
    case FieldType::kLogical:
      // Logical fields need their own text because they refuse digits; "1" is one of the refused
      // cases above.
      return "T";
    case FieldType::kDate:
    case FieldType::kCompactDate:
      return "1/2/2003";
    case FieldType::kTime:
      return "7:30";
    case FieldType::kTimestamp:
      return "1/2/2003 7:30";
    // "12" suits the rest: it is valid as text, bytes, integer and floating point value, and it
    // fits the narrowest fields here, which are four wide.
    default:
      return "12";
  }
}

// An empty text leaves a field of any kind empty, also after an earlier value, without a message.
TEST_F(KindsTable, EmptyTextEmptiesEveryKind) {
  const RegionalSettings us = RegionalSettings::UnitedStates();
  // Going by index and not by name means that a field added to kFields is tested here too, as long
  // as SampleFor has a text for its type.
  for (int i = 0; i < table_.FieldCount(); ++i) {
    TField& field = table_.Fields(i);
    SCOPED_TRACE(field.FieldName());
    // A value has to be there first. On a field that is still empty, an assignment that did
    // nothing at all would pass the check below.
    AssignFieldText(field, SampleFor(field.EngineType()), us);
    // Proves that the sample was really stored, so that the null check at the end shows a change.
    EXPECT_FALSE(field.IsNull());
    // The empty text is the one input that clears number, date and logical fields; a text of
    // spaces is refused there with a message.
    EXPECT_NO_THROW(AssignFieldText(field, "", us));
    EXPECT_TRUE(field.IsNull());
  }
}

// Converted values reach the table file as assigned.
TEST_F(KindsTable, PostedValuesReadBack) {
  // The German settings make the read-back meaningful: commas and dotted dates go in, and neutral
  // values must come out of the file.
  const RegionalSettings german = RegionalSettings::German();
  // Six characters into a field of four, so the file must hold the cut text.
  AssignFieldText(Field("code"), "IMPORT", german);
  AssignFieldText(Field("flag"), "f", german);
  AssignFieldText(Field("small"), "-32768", german);
  // As -12.50 this takes six characters, the full width of the field including sign and point.
  AssignFieldText(Field("amount"), "-12,5", german);
  AssignFieldText(Field("qty"), "42", german);
  // A leap day that exists, because 2000 is divisible by 400.
  AssignFieldText(Field("day"), "29.2.2000", german);
  // The last moment of a day that milliseconds can express; under these settings a comma stands
  // before the milliseconds.
  AssignFieldText(Field("at"), "23:59:59,999", german);
  // The dot after 12 is a trailing separator that belongs to the date. No year follows, so the
  // current one is filled in, and 8:15 is read as the time.
  AssignFieldText(Field("stamp"), "31.12. 8:15", german);
  AssignFieldText(Field("raw"), "AB", german);
  // Post must come before Close, so that the pending record is written before the file is opened a
  // second time below.
  table_.Post();
  table_.Close();

  std::unique_ptr<tablefiles::TableFile> file;
  // Reading goes through the table-file layer and not through TAdsTable, so a value that lived
  // only in the component's record buffer would not show up here.
  ASSERT_TRUE(tablefiles::TableFile::Open(Path(), &file).ok());
  std::vector<std::vector<Value>> records;
  ASSERT_TRUE(file->ForEachRecord([&](const std::vector<Value>& record) {
                    // The record is copied because the checks run after the file has been closed.
                    records.push_back(record);
                    return true;
                  })
                  .ok());
  ASSERT_TRUE(file->Close().ok());
  // Fatal, since records[0] below would be read out of bounds if no record had been written.
  ASSERT_EQ(records.size(), 1u);
  const std::vector<Value>& r = records[0];
  // A record has no names, just values by position. The position is looked up in kFields, which is
  // valid because SetUp created the table from that same list. The reference returned points into
  // records, which outlives the lambda.
  auto at = [&](const std::string& name) -> const Value& {
    for (size_t i = 0; i < kFields.size(); ++i) {
      if (kFields[i].name == name) return r[i];
    }
    ADD_FAILURE() << "no field " << name;
    return r[0];
  };
  EXPECT_EQ(at("code"), Value(std::string("IMPO")));
  EXPECT_EQ(at("flag"), Value(int64_t{0}));
  EXPECT_EQ(at("small"), Value(int64_t{-32768}));
  EXPECT_EQ(at("amount"), Value(-12.5));
  // A numeric field comes back as a double, although the text for "qty" is judged as a short
  // integer; "small" above comes back as int64_t.
  EXPECT_EQ(at("qty"), Value(42.0));
  EXPECT_EQ(at("day"), Value(std::string("2000-02-29")));
  EXPECT_EQ(at("at"), Value(std::string("23:59:59.999")));
  EXPECT_EQ(at("stamp"), Value(DateText(ThisYear(), 12, 31) + " 08:15:00.000"));
  // Two bytes went into a field of four, and two come back: the short value is not padded on its
  // way through the file.
  EXPECT_EQ(at("raw"), Value(Bytes{"AB"}));
  // Fields that got no text must still be null after the post, not an empty text or zero.
  EXPECT_TRUE(engine::IsNull(at("name")));
  EXPECT_TRUE(engine::IsNull(at("notes")));
}

}  // namespace
}  // namespace quorvane
