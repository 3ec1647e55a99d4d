// The date-and-time rule: a date alone, a date and a time, or a time alone.
#include "import/conversion/DateTimeText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ConversionTestSupport.h"

namespace quorvane {
namespace {

using testing::ThisYear;

// Defined ahead of the case tables, because they use it and a file's globals are initialised in
// the order they stand. The same value goes to the parser as its year, so both sides agree even if
// the year turns during the run.
const int kYear = ThisYear();

struct DateTimeCase {
  // Becomes part of the GoogleTest name, so it must be unique within its table and made of
  // letters, digits and underscores.
  const char* name;
  std::string text;
  // Holds std::nullopt when the text must be refused as a whole.
  std::optional<CivilDateTime> value;
};

// The defaulted parts make a date alone mean midnight. A time alone has to be spelled with its
// day, 1899-12-30.
CivilDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return CivilDateTime{CivilDate{y, mo, d}, TimeOfDay{h, mi, s, ms}};
}

const DateTimeCase kUnitedStatesCases[] = {
    {"date_and_time", "12/31/1999 23:59", At(1999, 12, 31, 23, 59)},
    {"date_alone_is_midnight", "12/31/1999", At(1999, 12, 31)},
    {"time_alone_on_the_no_date_day", "23:59", At(1899, 12, 30, 23, 59)},
    {"hour_alone_on_the_no_date_day", "7", At(1899, 12, 30, 7)},
    {"date_time_with_mark", "1/2/2003 7:30:15.250 PM", At(2003, 1, 2, 19, 30, 15, 250)},
    {"date_mark_time", "1/2/2003 PM 7:30", At(2003, 1, 2, 19, 30)},
    {"two_number_date_and_time", "12/31 23:59", At(kYear, 12, 31, 23, 59)},
    {"trailing_separator_then_time", "12/31/1999/ 23:59", At(1999, 12, 31, 23, 59)},
    {"two_numbers_separator_then_time", "12/31/ 23:59", At(kYear, 12, 31, 23, 59)},
    {"many_spaces_between", "12/31/1999     23:59  ", At(1999, 12, 31, 23, 59)},
    {"bad_time_after_date", "12/31/1999 24:00", std::nullopt},
    {"bad_date_before_time", "2/30/1999 10:00", std::nullopt},
    {"junk_after_time", "12/31/1999 10:00 x", std::nullopt},
    {"time_before_date", "10:00 12/31/1999", std::nullopt},
    {"german_date", "31.12.1999", std::nullopt},
    {"spaces_only", "  ", std::nullopt},
};

// The digits after the decimal comma are a number of milliseconds, not a fraction: "23:59:01,5"
// gives 5 ms, not 500.
const DateTimeCase kGermanCases[] = {
    {"date_and_time", "31.12.1999 23:59", At(1999, 12, 31, 23, 59)},
    {"date_alone_is_midnight", "31.12.1999", At(1999, 12, 31)},
    {"time_alone", "23:59:01,5", At(1899, 12, 30, 23, 59, 1, 5)},
    {"two_number_date_and_time", "31.12. 8:15", At(kYear, 12, 31, 8, 15)},
    {"us_date", "12/31/1999 23:59", std::nullopt},
};

// Date and time separators alike: a date of day and month that is no real date is read as a time.
RegionalSettings SameSeparators() {
  RegionalSettings settings = RegionalSettings::German();
  // Only the time separator changes, so day-before-month order and the dot between date parts stay
  // German.
  settings.timeSeparator = '.';
  return settings;
}

// "10.3" is 10 March, since the date is tried first. "10.30" has no month 30, so it falls back to
// 10:30 on the no-date day.
const DateTimeCase kSameSeparatorCases[] = {
    {"day_month_is_a_date", "10.3", At(kYear, 3, 10)},
    {"no_real_date_is_a_time", "10.30", At(1899, 12, 30, 10, 30)},
    {"date_and_time", "1.2.2003 10.30", At(2003, 2, 1, 10, 30)},
};

void ExpectDateTime(const DateTimeCase& c, const RegionalSettings& settings) {
  // Comparing the optionals checks a refusal and a value in one step.
  EXPECT_EQ(ParseDateTimeText(c.text, settings, kYear), c.value) << "text \"" << c.text << "\"";
}

// Each regional setting has its own fixture class, which lets the three suites reuse case names
// such as "date_and_time" without a clash.
class UnitedStatesDateTime : public ::testing::TestWithParam<DateTimeCase> {};
TEST_P(UnitedStatesDateTime, Reads) {
  ExpectDateTime(GetParam(), RegionalSettings::UnitedStates());
}
INSTANTIATE_TEST_SUITE_P(Rule, UnitedStatesDateTime, ::testing::ValuesIn(kUnitedStatesCases),
                         [](const auto& info) { return std::string(info.param.name); });

class GermanDateTime : public ::testing::TestWithParam<DateTimeCase> {};
TEST_P(GermanDateTime, Reads) { ExpectDateTime(GetParam(), RegionalSettings::German()); }
INSTANTIATE_TEST_SUITE_P(Rule, GermanDateTime, ::testing::ValuesIn(kGermanCases),
                         [](const auto& info) { return std::string(info.param.name); });

class SameSeparatorDateTime : public ::testing::TestWithParam<DateTimeCase> {};
TEST_P(SameSeparatorDateTime, Reads) { ExpectDateTime(GetParam(), SameSeparators()); }
INSTANTIATE_TEST_SUITE_P(Rule, SameSeparatorDateTime, ::testing::ValuesIn(kSameSeparatorCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
