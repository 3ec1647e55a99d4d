// The stored forms of dates, times and timestamps: what the writers give, and that the tests of
// the forms take exactly what the writers give for valid values.
#include "engine/CalendarText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quorvane::engine {
namespace {

TEST(CalendarTextTest, WritersGiveTheStoredForms) {
  struct DateCase {
    CivilDate date;
    const char* text;
  };
  const DateCase dates[] = {
      {{1, 1, 1}, "0001-01-01"},
      {{1999, 12, 31}, "1999-12-31"},
      {{2024, 2, 29}, "2024-02-29"},
      {{9999, 12, 31}, "9999-12-31"},
  };
  for (const DateCase& c : dates) {
    EXPECT_EQ(DateForm(c.date), c.text);
    EXPECT_TRUE(IsDateForm(c.text)) << c.text;
  }
  struct TimeCase {
    TimeOfDay time;
    const char* text;
  };
  const TimeCase times[] = {
      {{0, 0, 0, 0}, "00:00:00.000"},
      {{7, 5, 3, 9}, "07:05:03.009"},
      {{23, 59, 59, 999}, "23:59:59.999"},
  };
  for (const TimeCase& c : times) {
    EXPECT_EQ(TimeForm(c.time), c.text);
    EXPECT_TRUE(IsTimeForm(c.text)) << c.text;
  }
  EXPECT_EQ(TimestampForm({{1899, 12, 30}, {23, 59, 0, 0}}), "1899-12-30 23:59:00.000");
  EXPECT_TRUE(IsTimestampForm("1899-12-30 23:59:00.000"));
}

TEST(CalendarTextTest, FormsRefuseTextsNoWriterGives) {
  const char* dates[] = {"2023-02-29", "1900-02-29", "0000-01-01", "1999-13-01",
                         "1999-00-10", "1999-04-31", "1999-4-30",  "1999/04/30",
                         "99-04-30",   "1999-04-3x", "",           "1999-04-301"};
  for (const char* text : dates) EXPECT_FALSE(IsDateForm(text)) << text;
  const char* times[] = {"24:00:00.000", "23:60:00.000", "23:59:60.000", "7:30:00.000",
                         "07:30:00",     "07:30:00.00",  "07-30-00.000", "07:30:00.0000"};
  for (const char* text : times) EXPECT_FALSE(IsTimeForm(text)) << text;
  const char* stamps[] = {"1999-12-31", "1999-12-31T10:00:00.000", "1999-12-32 10:00:00.000",
                          "1999-12-31 10:00:00.00", "1999-12-31  10:00:00.000"};
  for (const char* text : stamps) EXPECT_FALSE(IsTimestampForm(text)) << text;
}

// The form of a date is taken exactly when the date is a real one: over leap and common years
// of each century rule and every day number a month could be given.
TEST(CalendarTextTest, ADateFormIsTakenExactlyForARealDate) {
  for (const int year : {1, 4, 100, 400, 1900, 2000, 2023, 2024, 2100, 9996, 9999}) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        const CivilDate date{year, month, day};
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        EXPECT_EQ(IsDateForm(text), IsValidDate(date)) << text;
        if (IsValidDate(date)) {
          EXPECT_EQ(DateForm(date), text);
        }
      }
    }
  }
}

TEST(CalendarTextTest, ATimeIsValidWithinItsRanges) {
  struct TimeCase {
    TimeOfDay time;
    bool valid;
  };
  const TimeCase cases[] = {
      {{0, 0, 0, 0}, true},      {{23, 59, 59, 999}, true}, {{24, 0, 0, 0}, false},
      {{12, 60, 0, 0}, false},   {{12, 0, 60, 0}, false},   {{-1, 0, 0, 0}, false},
      {{12, 0, 0, 1000}, false}, {{12, 0, 0, -1}, false},   {{12, -1, 0, 0}, false},
  };
  for (const TimeCase& c : cases) {
    const TimeOfDay& t = c.time;
    EXPECT_EQ(IsValidTime(t), c.valid)
        << t.hour << ":" << t.minute << ":" << t.second << "." << t.millisecond;
    if (c.valid) {
      EXPECT_TRUE(IsTimeForm(TimeForm(t)));
    }
  }
}

}  // namespace
}  // namespace quorvane::engine
