// The regional settings read from the locale the environment names, with QtCore's locale data,
// and the two fixed styles the conversion tests use.
#include "platform/RegionalSettings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/ForkedChild.h"
#include "support/LoadedObjects.h"

namespace quorvane {
namespace {

const char* const kLocaleVariables[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};

// Sets the locale variables for one test and puts the previous ones back afterwards.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kLocaleVariables) {
      const char* value = getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kLocaleVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kLocaleVariables[i]);
      }
    }
  }
  static void Set(const char* name, const char* value) {
    if (value != nullptr) setenv(name, value, 1);
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

struct Expected {
  char decimalSeparator;
  char dateSeparator;
  std::string shortDateFormat;
  char timeSeparator;
  std::string amText;
  std::string pmText;
};

const Expected kUs{'.', '/', "M/d/yyyy", ':', "AM", "PM"};
const Expected kQtUs{'.', '/', "M/d/yy", ':', "AM", "PM"};
const Expected kQtGerman{',', '.', "dd.MM.yy", ':', "AM", "PM"};

struct EnvironmentCase {
  const char* name;
  const char* lcAll;
  const char* lcNumeric;
  const char* lcTime;
  const char* lang;
  Expected expected;
};

const EnvironmentCase kEnvironmentCases[] = {
    {"nothing_set", nullptr, nullptr, nullptr, nullptr, kUs},
    {"c_locale", "C", nullptr, nullptr, nullptr, kUs},
    {"posix_locale", "POSIX", nullptr, nullptr, nullptr, kUs},
    {"c_utf8_locale", "C.UTF-8", nullptr, nullptr, nullptr, kUs},
    {"empty_lc_all_counts_as_unset", "", nullptr, nullptr, "de_DE.UTF-8", kQtGerman},
    {"unknown_locale", "xx_YY.UTF-8", nullptr, nullptr, nullptr, kUs},
    {"us_lc_all", "en_US.UTF-8", nullptr, nullptr, nullptr, kQtUs},
    {"german_lc_all", "de_DE.UTF-8", nullptr, nullptr, nullptr, kQtGerman},
    {"german_lang", nullptr, nullptr, nullptr, "de_DE.UTF-8", kQtGerman},
    {"lc_all_over_lang", "en_US.UTF-8", nullptr, nullptr, "de_DE.UTF-8", kQtUs},
    {"lc_all_over_categories", "de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", nullptr, kQtGerman},
    {"numeric_german_time_us",
     nullptr,
     "de_DE.UTF-8",
     "en_US.UTF-8",
     nullptr,
     {',', '/', "M/d/yy", ':', "AM", "PM"}},
    {"numeric_us_time_german_by_lang",
     nullptr,
     "en_US.UTF-8",
     nullptr,
     "de_DE.UTF-8",
     {'.', '.', "dd.MM.yy", ':', "AM", "PM"}},
    {"time_c_numeric_german",
     nullptr,
     "de_DE",
     "C",
     nullptr,
     {',', '/', "M/d/yyyy", ':', "AM", "PM"}},
    {"dash_date_separator",
     "nl_NL.UTF-8",
     nullptr,
     nullptr,
     nullptr,
     {',', '-', "dd-MM-yyyy", ':', "a.m.", "p.m."}},
    {"year_first",
     "sv_SE.UTF-8",
     nullptr,
     nullptr,
     nullptr,
     {',', '-', "yyyy-MM-dd", ':', "fm", "em"}},
    {"dot_time_separator",
     "fi_FI.UTF-8",
     nullptr,
     nullptr,
     nullptr,
     {',', '.', "d.M.yyyy", '.', "ap.", "ip."}},
    // "yy. M. d.": the dot separates, not the space after it; the hour comes after the mark.
    {"dot_and_space_date",
     "ko_KR.UTF-8",
     nullptr,
     nullptr,
     nullptr,
     {'.', '.', "yy. M. d.", ':', "\xEC\x98\xA4\xEC\xA0\x84", "\xEC\x98\xA4\xED\x9B\x84"}},
    // The Arabic decimal separator is not one byte: the United States "." stands in; the
    // direction marks in the date format are passed over.
    {"non_ascii_decimal_separator",
     "ar_EG.UTF-8",
     nullptr,
     nullptr,
     nullptr,
     {'.', '/', "d\xE2\x80\x8F/M\xE2\x80\x8F/yyyy", ':', "\xD8\xB5", "\xD9\x85"}},
};

class SystemSettings : public LocaleEnvironment,
                       public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(SystemSettings, FollowTheEnvironment) {
  const EnvironmentCase& c = GetParam();
  Set("LC_ALL", c.lcAll);
  Set("LC_NUMERIC", c.lcNumeric);
  Set("LC_TIME", c.lcTime);
  Set("LANG", c.lang);
  const RegionalSettings settings = SystemRegionalSettings();
  EXPECT_EQ(settings.decimalSeparator, c.expected.decimalSeparator);
  EXPECT_EQ(settings.dateSeparator, c.expected.dateSeparator);
  EXPECT_EQ(settings.shortDateFormat, c.expected.shortDateFormat);
  EXPECT_EQ(settings.timeSeparator, c.expected.timeSeparator);
  EXPECT_EQ(settings.amText, c.expected.amText);
  EXPECT_EQ(settings.pmText, c.expected.pmText);
}

INSTANTIATE_TEST_SUITE_P(Locale, SystemSettings, ::testing::ValuesIn(kEnvironmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixedStyles, UnitedStates) {
  const RegionalSettings us = RegionalSettings::UnitedStates();
  EXPECT_EQ(us.decimalSeparator, '.');
  EXPECT_EQ(us.dateSeparator, '/');
  EXPECT_EQ(us.shortDateFormat, "M/d/yyyy");
  EXPECT_EQ(us.timeSeparator, ':');
  EXPECT_EQ(us.amText, "AM");
  EXPECT_EQ(us.pmText, "PM");
}

TEST(FixedStyles, German) {
  const RegionalSettings german = RegionalSettings::German();
  EXPECT_EQ(german.decimalSeparator, ',');
  EXPECT_EQ(german.dateSeparator, '.');
  EXPECT_EQ(german.shortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(german.timeSeparator, ':');
  EXPECT_EQ(german.amText, "");
  EXPECT_EQ(german.pmText, "");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The locale names Qt does not know, each with the variable that gave it and the categories
// that take the United States settings because of it.
TEST_F(LocaleEnvironment, UnknownLocalesAreNamedWithTheirVariable) {
  struct Case {
    const char* name;
    const char* lcAll;
    const char* lcNumeric;
    const char* lcTime;
    const char* lang;
    std::vector<std::string> unknown;  // "VARIABLE=name numeric time"
  };
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, nullptr, {}},
      {"a known locale", "de_DE.UTF-8", nullptr, nullptr, nullptr, {}},
      {"the plain locale", "C.UTF-8", nullptr, nullptr, "POSIX", {}},
      {"an unknown LC_ALL",
       "xx_YY.UTF-8",
       nullptr,
       nullptr,
       nullptr,
       {"LC_ALL=xx_YY.UTF-8 numeric time"}},
      {"an unknown LANG under a known LC_TIME",
       nullptr,
       nullptr,
       "de_DE",
       "zz_QQ",
       {"LANG=zz_QQ numeric"}},
      {"two unknown categories",
       nullptr,
       "qq_ZZ",
       "xx_YY",
       "de_DE",
       {"LC_NUMERIC=qq_ZZ numeric", "LC_TIME=xx_YY time"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : kLocaleVariables) unsetenv(name);
    Set("LC_ALL", c.lcAll);
    Set("LC_NUMERIC", c.lcNumeric);
    Set("LC_TIME", c.lcTime);
    Set("LANG", c.lang);
    std::vector<std::string> found;
    for (const UnknownLocale& locale : UnknownLocales()) {
      found.push_back(locale.variable + "=" + locale.name + (locale.numeric ? " numeric" : "") +
                      (locale.time ? " time" : ""));
    }
    EXPECT_EQ(found, c.unknown);
  }
}

// The locale data, and QtCore with them, are loaded only once a locale other than the plain one
// is named; a program in the plain locale runs without them. What is loaded stays loaded, and
// earlier tests of this program have named locales: so the test runs again by itself, in a
// fresh run of this test program, and that run's outcome is the test's.
TEST_F(LocaleEnvironment, TheLocaleDataAreLoadedOnlyForANamedLocale) {
  constexpr char kFreshRun[] = "QUORVANE_TEST_FRESH_RUN";
  if (getenv(kFreshRun) == nullptr) {
    const int outcome = testing::RunInChild([&] {
      setenv(kFreshRun, "1", 1);
      const std::string filter =
          "--gtest_filter=LocaleEnvironment.TheLocaleDataAreLoadedOnlyForANamedLocale";
      execl("/proc/self/exe", "platform_tests", filter.c_str(), "--gtest_brief=1",
            static_cast<char*>(nullptr));
      return 127;
    });
    EXPECT_EQ(outcome, 0) << "the fresh run failed (its output is above)";
    return;
  }
  EXPECT_FALSE(testing::Loaded("quorvane-locale"));
  EXPECT_FALSE(testing::Loaded("libQt6Core"));
  setenv("LC_ALL", "C.UTF-8", 1);
  (void)SystemRegionalSettings();
  EXPECT_TRUE(UnknownLocales().empty());
  EXPECT_FALSE(testing::Loaded("quorvane-locale")) << "loaded for the plain locale";
  EXPECT_FALSE(testing::Loaded("libQt6Core")) << "loaded for the plain locale";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(SystemRegionalSettings().decimalSeparator, ',');
  EXPECT_TRUE(testing::Loaded("quorvane-locale"));
  EXPECT_TRUE(testing::Loaded("libQt6Core"));
}

}  // namespace
}  // namespace quorvane
