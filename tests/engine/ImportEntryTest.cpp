// The times of the import history: kept in UTC, shown in the local time of the zone the program
// runs in with its offset, and the times of older entries (a local time without an offset) shown
// as they were written.
#include "engine/ImportEntry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <regex>
#include <string>

namespace quorvane::engine {
namespace {

// Runs the test body under the zone TZ, and puts the program's own zone back after it.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = ::getenv("TZ");
    hadZone_ = zone != nullptr;
    if (hadZone_) zone_ = zone;
  }
  void TearDown() override {
    if (hadZone_) {
      ::setenv("TZ", zone_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  static void InZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  bool hadZone_ = false;
  std::string zone_;
};

TEST_F(ZoneTest, KeptTimesAreShownInLocalTimeWithTheOffset) {
  // Central European time, with its summer time (POSIX rules, so no zone files are needed).
  const char* const kCentral = "CET-1CEST,M3.5.0,M10.5.0/3";
  const char* const kNewYork = "EST5EDT,M3.2.0,M11.1.0";
  struct Case {
    const char* zone;
    const char* kept;
    const char* shown;
  };
  const Case cases[] = {
      {kCentral, "2027-01-03 13:02:05 +0000", "2027-01-03 14:02:05 +0100"},
      {kCentral, "2027-07-03 13:02:05 +0000", "2027-07-03 15:02:05 +0200"},
      {kCentral, "2027-12-31 23:30:00 +0000", "2028-01-01 00:30:00 +0100"},
      {kNewYork, "2027-01-03 03:02:05 +0000", "2027-01-02 22:02:05 -0500"},
      {"UTC0", "2027-01-03 14:02:05 +0100", "2027-01-03 13:02:05 +0000"},
      {kNewYork, "2027-01-03 14:02:05 -0230", "2027-01-03 11:32:05 -0500"},
      // Older entries and what is no kept time: as they are.
      {kCentral, "2027-01-03 14:02:05", "2027-01-03 14:02:05"},
      {kCentral, "", ""},
      {kCentral, "2027-01-03 14:02:05 +0000 and more", "2027-01-03 14:02:05 +0000 and more"},
      {kCentral, "2027-01-03 14:02:05 *0000", "2027-01-03 14:02:05 *0000"},
      {kCentral, "yesterday", "yesterday"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + ": " + c.kept);
    InZone(c.zone);
    EXPECT_EQ(HistoryTimeLocal(c.kept), c.shown);
  }
}

TEST_F(ZoneTest, NowIsKeptInUtcWhateverTheZone) {
  InZone("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::time_t before = std::time(nullptr);
  const std::string kept = HistoryTimeNow();
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(std::regex_match(kept, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000)")))
      << kept;
  // Shown in UTC it is the same text; the moment is now.
  InZone("UTC0");
  EXPECT_EQ(HistoryTimeLocal(kept), kept);
  std::tm utc{};
  ASSERT_NE(strptime(kept.c_str(), "%Y-%m-%d %H:%M:%S", &utc), nullptr);
  const std::time_t moment = timegm(&utc);
  EXPECT_GE(moment, before);
  EXPECT_LE(moment, after);
}

}  // namespace
}  // namespace quorvane::engine
