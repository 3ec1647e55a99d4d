// The time-text rule: marks before and after, the 12-hour rules, the parts after the hour and
// the milliseconds after the regional decimal separator.
#include "import/conversion/TimeText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ConversionTestSupport.h"

namespace quorvane {
namespace {

// Checks ParseTimeText against three tables of texts, one for each set of regional settings:
// United States, German, and one with its own marks and separators. Each table feeds a
// parameterized suite, so every row runs as a test of its own, and the suites meet in ExpectTime,
// which compares the parsed time with the row's. A row without a time stands for a text that must
// be refused. Row names become test names, so they may hold only letters, digits and underscores
// and must be unique within their table.
struct TimeCase {
  const char* name;
  std::string text;
  std::optional<TimeOfDay> time;
};

// With PM, hours 1 to 11 gain 12 (7 gives 19) and 12 stays; with AM, 12 becomes 0. The digits
// after the decimal separator are a count of milliseconds, not a fraction: ".25" is 25 and ".5" is
// 5. Leading zeros do not count towards a number's size, so "7:00030" is 7:30 while "7:10030" is
// refused.
const TimeCase kUnitedStatesCases[] = {
    {"hour_minute", "7:30", TimeOfDay{7, 30, 0, 0}},
    {"pm_after", "7:30 PM", TimeOfDay{19, 30, 0, 0}},
    {"pm_before", "PM 7:30", TimeOfDay{19, 30, 0, 0}},
    {"pm_before_without_space", "PM7:30", TimeOfDay{19, 30, 0, 0}},
    {"pm_after_without_space", "7:30pm", TimeOfDay{19, 30, 0, 0}},
    {"mark_any_case", "7:30 pM", TimeOfDay{19, 30, 0, 0}},
    {"twelve_fifteen_am", "12:15 AM", TimeOfDay{0, 15, 0, 0}},
    {"twelve_pm_is_noon", "12:00 PM", TimeOfDay{12, 0, 0, 0}},
    {"am_keeps_hour", "11:59 am", TimeOfDay{11, 59, 0, 0}},
    {"thirteen_pm_refused", "13:00 PM", std::nullopt},
    {"zero_am_refused", "0:30 AM", std::nullopt},
    {"two_marks_refused", "PM 7:30 PM", std::nullopt},
    {"milliseconds", "7:30:15.250", TimeOfDay{7, 30, 15, 250}},
    {"milliseconds_as_written", "7:30:15.25", TimeOfDay{7, 30, 15, 25}},
    {"milliseconds_with_mark", "7:30:15.5 PM", TimeOfDay{19, 30, 15, 5}},
    {"milliseconds_comma_refused", "7:30:15,250", std::nullopt},
    {"milliseconds_1000_refused", "7:30:15.1000", std::nullopt},
    {"milliseconds_without_seconds", "7:30.250", std::nullopt},
    {"seconds", "23:59:59", TimeOfDay{23, 59, 59, 0}},
    {"hour_alone", "7", TimeOfDay{7, 0, 0, 0}},
    {"hour_alone_pm", "7 PM", TimeOfDay{19, 0, 0, 0}},
    {"spaces_everywhere", "  7 : 30 : 15 . 1  ", TimeOfDay{7, 30, 15, 1}},
    {"leading_zeros", "0007:0030", TimeOfDay{7, 30, 0, 0}},
    {"five_digit_number", "7:00030", TimeOfDay{7, 30, 0, 0}},
    {"five_significant_digits", "7:10030", std::nullopt},
    {"hour_24_refused", "24:00", std::nullopt},
    {"minute_60_refused", "7:60", std::nullopt},
    {"second_60_refused", "7:30:60", std::nullopt},
    {"trailing_separator_refused", "7:30:", std::nullopt},
    {"missing_hour", ":30", std::nullopt},
    {"mark_alone", "PM", std::nullopt},
    {"junk_after", "7:30x", std::nullopt},
    {"four_parts", "7:30:15:10", std::nullopt},
    {"dot_as_separator_refused", "7.30", std::nullopt},
    {"spaces_only", "   ", std::nullopt},
    {"sign", "-7:30", std::nullopt},
};

// Only the decimal separator differs in effect from the United States rows: the comma now leads
// the milliseconds and the point is refused. "am 12:01" gives 0:01.
const TimeCase kGermanCases[] = {
    {"hour_minute", "19:30", TimeOfDay{19, 30, 0, 0}},
    {"milliseconds_comma", "7:30:15,250", TimeOfDay{7, 30, 15, 250}},
    {"milliseconds_point_refused", "7:30:15.250", std::nullopt},
    {"english_marks_still_read", "7:30 PM", TimeOfDay{19, 30, 0, 0}},
    {"english_mark_before", "am 12:01", TimeOfDay{0, 1, 0, 0}},
};

// Settings with marks of their own and "." between hour and minutes.
RegionalSettings OwnMarks() {
  RegionalSettings settings;
  settings.timeSeparator = '.';
  // Must differ from the time separator, or the last part of "7.30.15,5" could not be told from
  // one more time part.
  settings.decimalSeparator = ',';
  settings.amText = "vorm.";
  settings.pmText = "nachm.";
  return settings;
}

// Both own marks end in the character that also separates hour and minutes, so the mark has to be
// recognized whole: "VORM. 12.05" is 0:05, while "7.30 nachm" lacks the final point and is
// refused.
const TimeCase kOwnMarkCases[] = {
    {"own_pm_after", "7.30 nachm.", TimeOfDay{19, 30, 0, 0}},
    {"own_am_before", "VORM. 12.05", TimeOfDay{0, 5, 0, 0}},
    {"standard_marks_too", "7.30 PM", TimeOfDay{19, 30, 0, 0}},
    {"dot_separator", "7.30.15,5", TimeOfDay{7, 30, 15, 5}},
    {"colon_refused", "7:30", std::nullopt},
    {"mark_cut_short", "7.30 nachm", std::nullopt},
};

// Compares optionals, so one check covers both outcomes: a refusal where a time is due fails, and
// so does a time where a refusal is due.
void ExpectTime(const TimeCase& c, const RegionalSettings& settings) {
  EXPECT_EQ(ParseTimeText(c.text, settings), c.time) << "text \"" << c.text << "\"";
}

class UnitedStatesTime : public ::testing::TestWithParam<TimeCase> {};
TEST_P(UnitedStatesTime, Reads) { ExpectTime(GetParam(), RegionalSettings::UnitedStates()); }
// The generator turns a row's name into the test's suffix, so a failing row can be run alone by
// name instead of by index.
INSTANTIATE_TEST_SUITE_P(Rule, UnitedStatesTime, ::testing::ValuesIn(kUnitedStatesCases),
                         [](const auto& info) { return std::string(info.param.name); });

class GermanTime : public ::testing::TestWithParam<TimeCase> {};
TEST_P(GermanTime, Reads) { ExpectTime(GetParam(), RegionalSettings::German()); }
INSTANTIATE_TEST_SUITE_P(Rule, GermanTime, ::testing::ValuesIn(kGermanCases),
                         [](const auto& info) { return std::string(info.param.name); });

class OwnMarkTime : public ::testing::TestWithParam<TimeCase> {};
TEST_P(OwnMarkTime, Reads) { ExpectTime(GetParam(), OwnMarks()); }
INSTANTIATE_TEST_SUITE_P(Rule, OwnMarkTime, ::testing::ValuesIn(kOwnMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
