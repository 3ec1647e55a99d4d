// The date-text rule: the order from the short date format, the two-number form of the current
// year, the hundred-year window for short years, the trailing separator and real dates only.
#include "import/conversion/DateText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ConversionTestSupport.h"

namespace quorvane {
namespace {

using testing::ThisYear;

// Read once and passed to the parser as the current year, so expected and parsed dates rest on the
// same number. It must stand above the case lists, as variables in one source file are initialised
// in the order of their definitions.
const int kYear = ThisYear();
// The first year of the hundred-year window and the year just before it.
const int kWindowStart = kYear - 50;
// This year's last two digits are also those of the year 49 ahead, so a short form of it must come
// out a hundred years later. With 2024 it is 1973, written 73 and read as 2073.
const int kBeforeWindow = kYear - 51;

// Keeps the leading zero, since the number of digits matters to the rule: 2005 gives "05", from 5
// / 10 and 5 % 10.
std::string TwoDigits(int year) {
  const int yy = year % 100;
  return std::string(1, static_cast<char>('0' + yy / 10)) + static_cast<char>('0' + yy % 10);
}

// An empty date means that the text must be refused. The text is a std::string because some cases
// are put together from the current year.
struct DateCase {
  const char* name;
  std::string text;
  std::optional<CivilDate> date;
};

// The digits written decide how a year is read. Up to two go through the window, three or more are
// taken as they stand: "001" is the year 1, and "0002003" is 2003 because leading zeros do not
// count. One trailing separator is allowed, with spaces around it, but a second one is refused,
// and a tab is not taken as a space.
const DateCase kUnitedStatesCases[] = {
    {"month_day_year", "12/31/1999", CivilDate{1999, 12, 31}},
    {"day_first_refused", "31/12/1999", std::nullopt},
    {"month_day_of_this_year", "12/31", CivilDate{kYear, 12, 31}},
    {"trailing_separator", "12/31/1999/", CivilDate{1999, 12, 31}},
    {"trailing_separator_two_numbers", "12/31/", CivilDate{kYear, 12, 31}},
    {"trailing_separator_and_spaces", "12/31/1999 /  ", CivilDate{1999, 12, 31}},
    {"second_trailing_separator", "12/31/1999//", std::nullopt},
    {"spaces_before_numbers_and_separators", "  1 / 2 / 2003", CivilDate{2003, 1, 2}},
    {"space_after_last_number", "1/2/2003 ", CivilDate{2003, 1, 2}},
    {"not_a_leap_year", "2/29/2001", std::nullopt},
    {"leap_year", "2/29/2000", CivilDate{2000, 2, 29}},
    {"century_not_leap", "2/29/1900", std::nullopt},
    {"wrong_separator", "1999-12-31", std::nullopt},
    {"one_number", "12", std::nullopt},
    {"four_numbers", "1/2/2003/4", std::nullopt},
    {"empty_number", "1//2003", std::nullopt},
    {"month_13", "13/1/2000", std::nullopt},
    {"day_0", "1/0/2000", std::nullopt},
    {"day_32", "1/32/2000", std::nullopt},
    {"leading_zeros", "01/02/0002003", CivilDate{2003, 1, 2}},
    {"five_digit_year", "1/2/20030", std::nullopt},
    {"year_9999", "12/31/9999", CivilDate{9999, 12, 31}},
    {"year_1_written_with_three_digits", "1/1/001", CivilDate{1, 1, 1}},
    {"year_0_with_three_digits", "1/1/000", std::nullopt},
    {"year_99_with_four_digits", "1/1/0099", CivilDate{99, 1, 1}},
    {"short_year_window_start", "1/1/" + TwoDigits(kWindowStart), CivilDate{kWindowStart, 1, 1}},
    {"short_year_before_window", "1/1/" + TwoDigits(kBeforeWindow),
     CivilDate{kBeforeWindow + 100, 1, 1}},
    {"short_year_this_year", "1/1/" + TwoDigits(kYear), CivilDate{kYear, 1, 1}},
    {"junk_after", "12/31/1999x", std::nullopt},
    {"time_after", "12/31/1999 10:00", std::nullopt},
    {"sign", "+12/31/1999", std::nullopt},
    {"spaces_only", "   ", std::nullopt},
    {"tab_before", "\t1/2/2003", std::nullopt},
};

// The same rule with the day first and a dot between the numbers. A date in the other order is
// refused and not turned round: 12.31.1999 would need a month 31.
const DateCase kGermanCases[] = {
    {"day_month_year", "31.12.1999", CivilDate{1999, 12, 31}},
    {"month_first_refused", "12.31.1999", std::nullopt},
    {"day_month_of_this_year", "31.12", CivilDate{kYear, 12, 31}},
    {"day_month_with_trailing_separator", "31.12.", CivilDate{kYear, 12, 31}},
    {"short_year_window_start", "1.1." + TwoDigits(kWindowStart), CivilDate{kWindowStart, 1, 1}},
    {"slash_refused", "31/12/1999", std::nullopt},
    {"not_a_leap_year", "29.2.2001", std::nullopt},
    {"spaces", " 5 . 6 . 2007 ", CivilDate{2007, 6, 5}},
};

// With two numbers the year is the one left out, so "12-31" is month and day even though this
// order begins with the year.
const DateCase kYearFirstCases[] = {
    {"year_month_day", "1999-12-31", CivilDate{1999, 12, 31}},
    {"month_day_of_this_year", "12-31", CivilDate{kYear, 12, 31}},
    {"short_year_first", TwoDigits(kWindowStart) + "-1-1", CivilDate{kWindowStart, 1, 1}},
    {"day_last_refused", "1999-31-12", std::nullopt},
};

// Sets the two members that the date rule depends on, the separator and the short date format, and
// leaves the rest at their defaults.
RegionalSettings YearFirst() {
  RegionalSettings settings;
  settings.dateSeparator = '-';
  settings.shortDateFormat = "yyyy-MM-dd";
  return settings;
}

// Shared by the three suites below, which differ in settings and list. Comparing the optional
// checks in one step both whether the text is accepted and which date it gives.
void ExpectDate(const DateCase& c, const RegionalSettings& settings) {
  EXPECT_EQ(ParseDateText(c.text, settings, kYear), c.date) << "text \"" << c.text << "\"";
}

// One fixture class per regional setting gives each list its own suite, so a case name such as
// not_a_leap_year can occur in more than one list.
class UnitedStatesDate : public ::testing::TestWithParam<DateCase> {};
TEST_P(UnitedStatesDate, Reads) { ExpectDate(GetParam(), RegionalSettings::UnitedStates()); }
INSTANTIATE_TEST_SUITE_P(Rule, UnitedStatesDate, ::testing::ValuesIn(kUnitedStatesCases),
                         [](const auto& info) { return std::string(info.param.name); });

class GermanDate : public ::testing::TestWithParam<DateCase> {};
TEST_P(GermanDate, Reads) { ExpectDate(GetParam(), RegionalSettings::German()); }
INSTANTIATE_TEST_SUITE_P(Rule, GermanDate, ::testing::ValuesIn(kGermanCases),
                         [](const auto& info) { return std::string(info.param.name); });

class YearFirstDate : public ::testing::TestWithParam<DateCase> {};
TEST_P(YearFirstDate, Reads) { ExpectDate(GetParam(), YearFirst()); }
INSTANTIATE_TEST_SUITE_P(Rule, YearFirstDate, ::testing::ValuesIn(kYearFirstCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The short year as written, the current year it is judged against, and the full year it must
// become.
struct WindowCase {
  const char* name;
  int written;
  int currentYear;
  int year;
};

// The window runs from 50 years before the current year to 49 after it. For 2024 that is 1974 to
// 2073, so 74 stays in the old century and 73 goes to the new one; for 2050 it is 2000 to 2099. In
// the last case the window begins below zero, at -30, and 30 must still come out as 30.
const WindowCase kWindowCases[] = {
    {"ninety_nine_in_2024", 99, 2024, 1999},   {"seventy_four_in_2024", 74, 2024, 1974},
    {"seventy_three_in_2024", 73, 2024, 2073}, {"five_in_2024", 5, 2024, 2005},
    {"zero_in_2024", 0, 2024, 2000},           {"fifty_in_2050", 50, 2050, 2050},
    {"zero_in_2050", 0, 2050, 2000},           {"forty_nine_in_2050", 49, 2050, 2049},
    {"ninety_nine_in_2050", 99, 2050, 2099},   {"zero_in_2000", 0, 2000, 2000},
    {"forty_nine_in_2000", 49, 2000, 2049},    {"fifty_in_2000", 50, 2000, 1950},
    {"early_current_year", 30, 20, 30},
};

class Window : public ::testing::TestWithParam<WindowCase> {};
// Tests the window by itself with fixed years, so these results do not depend on the day the test
// runs.
TEST_P(Window, PlacesShortYear) {
  EXPECT_EQ(WindowedYear(GetParam().written, GetParam().currentYear), GetParam().year);
}
INSTANTIATE_TEST_SUITE_P(Rule, Window, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A short year is read through the window of the year passed in, not the clock's.
TEST(DateText, ShortYearFollowsTheGivenCurrentYear) {
  const RegionalSettings us = RegionalSettings::UnitedStates();
  // The same text a year apart: the window of 2024 begins at 1974, that of 2023 at 1973, so 73
  // moves by a century. The last check shows that a missing year is also filled from the argument.
  EXPECT_EQ(ParseDateText("1/2/73", us, 2024), (CivilDate{2073, 1, 2}));
  EXPECT_EQ(ParseDateText("1/2/73", us, 2023), (CivilDate{1973, 1, 2}));
  EXPECT_EQ(ParseDateText("1/2", us, 2023), (CivilDate{2023, 1, 2}));
}

struct OrderCase {
  const char* name;
  const char* format;
  DateOrder order;
};

// The first letter that stands for day, month, year or era decides, in either case. An era letter
// counts as the year, other letters such as the quoted g are passed over, and a format without a
// deciding letter falls back to month first.
const OrderCase kOrderCases[] = {
    {"us_short", "M/d/yy", DateOrder::kMonthDayYear},
    {"german", "dd.MM.yyyy", DateOrder::kDayMonthYear},
    {"iso", "yyyy-MM-dd", DateOrder::kYearMonthDay},
    {"upper_case_day", "DD/MM/YYYY", DateOrder::kDayMonthYear},
    {"era_first", "ee/MM/dd", DateOrder::kYearMonthDay},
    {"upper_era", "E.M.d", DateOrder::kYearMonthDay},
    {"no_letters", "//", DateOrder::kMonthDayYear},
    {"empty", "", DateOrder::kMonthDayYear},
    {"other_letters_first", "'g' d.M.y", DateOrder::kDayMonthYear},
};

class Order : public ::testing::TestWithParam<OrderCase> {};
TEST_P(Order, FromFirstLetter) { EXPECT_EQ(DateOrderOf(GetParam().format), GetParam().order); }
INSTANTIATE_TEST_SUITE_P(Rule, Order, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The prefix form used before a time text stops after the date's trailing separator and spaces.
TEST(DateText, ScanStopsWhereTheDateTextEnds) {
  // Set by the scan to the offset where the date text ends, which is where a time text would
  // begin.
  size_t end = 0;
  const RegionalSettings us = RegionalSettings::UnitedStates();
  EXPECT_EQ(ScanDateText("12/31/1999  23:59", us, kYear, &end), (CivilDate{1999, 12, 31}));
  // Ten characters of date and two spaces make 12, the offset of the 2 in 23:59.
  EXPECT_EQ(end, 12u);
  // No separator stands between 31 and 7, so the 7 is not taken as a year; the date ends after
  // five characters and one space, at 6.
  EXPECT_EQ(ScanDateText("12/31 7", us, kYear, &end), (CivilDate{kYear, 12, 31}));
  EXPECT_EQ(end, 6u);
  EXPECT_EQ(ScanDateText("12/31/1999/7:00", us, kYear, &end), (CivilDate{1999, 12, 31}));
  // Three numbers are complete, so the slash after 1999 is the trailing separator and is taken
  // with the date: 10 + 1 = 11.
  EXPECT_EQ(end, 11u);
}

}  // namespace
}  // namespace quorvane
