// The number-text rule under a "." and a "," decimal separator; the same text is often taken
// under one and refused under the other.
#include "import/conversion/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// Checks ParseNumberText and its optional-returning partner NumberTextValue, first with a table
// whose rows are each read under both separators through ExpectOutcome. Separate tests then cover
// what the table's tolerant comparison can't show: the sign of zero, the exact bits of the double
// measured against std::from_chars, and independence from the C locale. The locale test changes
// state of the whole process and puts it back before it checks its results.
enum Outcome { kValue, kInvalid, kOutOfRange };

// One text with an expectation for each separator. The two double members count only where the
// outcome beside them is kValue; the other rows fill them with 0.
struct NumberCase {
  const char* name;
  std::string text;
  Outcome us;  // decimal separator "."
  double usValue;
  Outcome german;  // decimal separator ","
  double germanValue;
};

// The separator not in force is refused, never skipped as grouping, so 1,234.5 fails under both.
// Size is judged unevenly at the two ends: 1e309 is out of range, but 1e-400 is a value and reads
// as 0. Syntax comes before size, which is why the text with 400 zeros after its point is invalid
// under the comma.
const NumberCase kNumberCases[] = {
    {"whole", "12", kValue, 12, kValue, 12},
    {"point_fraction", "12.5", kValue, 12.5, kInvalid, 0},
    {"comma_fraction", "12,5", kInvalid, 0, kValue, 12.5},
    {"spaces_around", "  12.5  ", kValue, 12.5, kInvalid, 0},
    {"spaces_around_comma", "  12,5  ", kInvalid, 0, kValue, 12.5},
    {"plus", "+3", kValue, 3, kValue, 3},
    {"minus", "-0.25", kValue, -0.25, kInvalid, 0},
    {"separator_first", ".5", kValue, 0.5, kInvalid, 0},
    {"separator_last", "5.", kValue, 5, kInvalid, 0},
    {"separator_first_comma", ",5", kInvalid, 0, kValue, 0.5},
    {"separator_alone", ".", kInvalid, 0, kInvalid, 0},
    {"two_separators", "1.2.3", kInvalid, 0, kInvalid, 0},
    {"thousands_and_decimal", "1,234.5", kInvalid, 0, kInvalid, 0},
    {"german_thousands", "1.234,5", kInvalid, 0, kInvalid, 0},
    {"exponent", "1.5E3", kValue, 1500, kInvalid, 0},
    {"exponent_comma", "1,5e-2", kInvalid, 0, kValue, 0.015},
    {"exponent_signed", "2e+2", kValue, 200, kValue, 200},
    {"exponent_without_digits", "2e", kInvalid, 0, kInvalid, 0},
    {"exponent_sign_only", "2e-", kInvalid, 0, kInvalid, 0},
    {"exponent_without_mantissa", "e5", kInvalid, 0, kInvalid, 0},
    {"currency_sign", "$12", kInvalid, 0, kInvalid, 0},
    {"euro_after", "12 EUR", kInvalid, 0, kInvalid, 0},
    {"space_inside", "1 2", kInvalid, 0, kInvalid, 0},
    {"space_after_sign", "- 2", kInvalid, 0, kInvalid, 0},
    {"spaces_only", "   ", kInvalid, 0, kInvalid, 0},
    {"empty", "", kInvalid, 0, kInvalid, 0},
    {"sign_alone", "-", kInvalid, 0, kInvalid, 0},
    {"infinity_word", "inf", kInvalid, 0, kInvalid, 0},
    {"nan_word", "nan", kInvalid, 0, kInvalid, 0},
    {"hex_float", "0x1p3", kInvalid, 0, kInvalid, 0},
    {"tab_before", "\t1", kInvalid, 0, kInvalid, 0},
    {"largest_double", "1.7976931348623157e308", kValue, std::numeric_limits<double>::max(),
     kInvalid, 0},
    {"largest_double_comma", "1,7976931348623157e308", kInvalid, 0, kValue,
     std::numeric_limits<double>::max()},
    {"beyond_double", "1e309", kOutOfRange, 0, kOutOfRange, 0},
    {"beyond_double_negative", "-2e308", kOutOfRange, 0, kOutOfRange, 0},
    {"beyond_double_by_digits", "1" + std::string(400, '0'), kOutOfRange, 0, kOutOfRange, 0},
    {"below_smallest_double", "1e-400", kValue, 0, kValue, 0},
    {"below_smallest_by_zeros", "0." + std::string(400, '0') + "1", kValue, 0, kInvalid, 0},
    {"long_fraction_comma", "0," + std::string(200, '3'), kInvalid, 0, kValue, 1.0 / 3},
};

// Maps the table's outcome to the parser's result code and holds both entry points to it. A
// refused text must give an empty optional whether it was malformed or too large; only the result
// code tells the two apart.
void ExpectOutcome(const std::string& text, char separator, Outcome outcome, double expected) {
  double value = -99;
  const NumberTextResult result = ParseNumberText(text, separator, &value);
  switch (outcome) {
    case kValue:
      // A failed ASSERT returns from this helper at once, so the -99 placeholder is not then
      // compared as if it had been parsed.
      ASSERT_EQ(result, NumberTextResult::kOk) << "separator " << separator;
      // Allows a difference of up to four representable doubles, enough for rows such as 1.0 / 3;
      // exact bits are compared in ReadsTheCorrectlyRoundedDouble.
      EXPECT_DOUBLE_EQ(value, expected) << "separator " << separator;
      // Compared with the parsed value rather than the expected one, so the two functions must
      // agree exactly.
      EXPECT_EQ(NumberTextValue(text, separator), value);
      break;
    case kInvalid:
      EXPECT_EQ(result, NumberTextResult::kInvalid) << "separator " << separator;
      EXPECT_EQ(NumberTextValue(text, separator), std::nullopt);
      break;
    case kOutOfRange:
      EXPECT_EQ(result, NumberTextResult::kOutOfRange) << "separator " << separator;
      EXPECT_EQ(NumberTextValue(text, separator), std::nullopt);
      break;
  }
}

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, PointSeparator) {
  ExpectOutcome(GetParam().text, '.', GetParam().us, GetParam().usValue);
}

TEST_P(NumberTextTest, CommaSeparator) {
  ExpectOutcome(GetParam().text, ',', GetParam().german, GetParam().germanValue);
}

// Each row runs twice, once in each TEST_P above, so a failure names both the row and the
// separator.
INSTANTIATE_TEST_SUITE_P(Rule, NumberTextTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberText, MinusZeroKeepsItsSign) {
  const std::optional<double> value = NumberTextValue("-0", '.');
  ASSERT_TRUE(value.has_value());
  // -0.0 == 0.0 holds for doubles, so an equality check would pass even if the sign were lost.
  EXPECT_TRUE(std::signbit(*value));
}

// The double of a number text is the correctly rounded one, bit for bit, under either separator:
// texts on both sides of the length a short number may have (15 digits, 22 decimals), and a
// seeded spread of prices, quantities and long fractions.
TEST(NumberText, ReadsTheCorrectlyRoundedDouble) {
  std::vector<std::string> texts = {"0.1",
                                    "0.3",
                                    "2.675",
                                    "1.005",
                                    "123.455",
                                    "-0.0",
                                    "0",
                                    "007.50",
                                    "999999999999999",
                                    "9999999999999999",
                                    "9007199254740993",
                                    "99999999999999.9",
                                    "0.0000000000000000000001",
                                    "0.00000000000000000000001",
                                    "123456789012345",
                                    "1234567890123456",
                                    "12345678.9012345",
                                    "12345678.90123456",
                                    "1e0",
                                    "1.5e0",
                                    "-4.35",
                                    "0.000000000000000000003",
                                    "0.00000000000000000000000000003",
                                    "4503599627370497.5",
                                    "000000000000000001.5"};
  // The fixed seed yields the same 20000 texts on every run, so a failure can be repeated.
  std::mt19937_64 random(18);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 18);
    std::string text = i % 3 == 0 ? "-" : "";
    // The point may fall before any digit or after the last. With three digits, 0 gives .123, 1
    // gives 1.23, and 3 is never reached by the loop, which leaves the whole number 123.
    const int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const bool negative = text[0] == '-';
    double expected = 0;
    const char* first = text.data() + (negative ? 1 : 0);
    // std::from_chars serves as the reference because it rounds to the nearest double and always
    // takes "." as the point, whatever the locale.
    ASSERT_EQ(std::from_chars(first, text.data() + text.size(), expected).ec, std::errc()) << text;
    // Negating flips the sign bit even of zero, so "-0.0" expects minus zero.
    if (negative) expected = -expected;
    std::string comma = text;
    // A text without a point comes out unchanged, so whole numbers are read as they stand under
    // both separators.
    for (char& c : comma) c = c == '.' ? ',' : c;
    for (const auto& [form, separator] : {std::pair{text, '.'}, std::pair{comma, ','}}) {
      double value = -99;
      ASSERT_EQ(ParseNumberText(form, separator, &value), NumberTextResult::kOk) << form;
      // Comparing bytes catches an error in the last bit and tells -0.0 from 0.0, which == would
      // not.
      EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0)
          << form << " read as " << value << ", not " << expected;
    }
  }
}

// The process's C locale must not change how a text is read.
TEST(NumberText, IndependentOfTheProcessLocale) {
  const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  // A null return means the locale was left unchanged, so skipping here needs no restore.
  if (german == nullptr) GTEST_SKIP() << "no de_DE C library locale installed";
  const std::optional<double> point = NumberTextValue("12.5", '.');
  const std::optional<double> comma = NumberTextValue("12,5", ',');
  // Restored after both reads but before the checks, so later tests in this process run under the
  // "C" locale again.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(point, 12.5);
  EXPECT_EQ(comma, 12.5);
}

}  // namespace
}  // namespace quorvane
