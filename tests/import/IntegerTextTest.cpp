// The integer-text rule: every form it takes and every distinct way a text is refused.
#include "import/conversion/IntegerText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quorvane {
namespace {

// Drives two entry points of the integer rule with one table: ParseIntegerText, which returns a
// result code and writes through a pointer, and IntegerTextValue, which returns an optional. Each
// row becomes a test of its own through the parameterized fixture. The body compares the code
// first, then, depending on the row's expected result, either the number from both functions or
// the untouched output and the empty optional.
struct IntegerCase {
  const char* name;
  std::string text;
  IntegerTextResult result;
  int32_t value;  // when kOk
};

// Hex texts are read as 32-bit patterns, so $FFFFFFFF is -1, and overflow starts at $100000000.
// Where two refusals could apply, the row fixes which one wins: 99999999999x is trailing junk, not
// overflow, so the scan must go on past the digit that overflows. A sign rules out hex: -$10 has
// no digit after the sign, while +0x10 reads the 0 and stops at the x.
const IntegerCase kIntegerCases[] = {
    {"plain", "12", IntegerTextResult::kOk, 12},
    {"leading_spaces_skipped", "  12", IntegerTextResult::kOk, 12},
    {"plus_sign", "+2", IntegerTextResult::kOk, 2},
    {"minus_sign", "-17", IntegerTextResult::kOk, -17},
    {"leading_zeros", "-0007", IntegerTextResult::kOk, -7},
    {"zero", "0", IntegerTextResult::kOk, 0},
    {"highest", "2147483647", IntegerTextResult::kOk, 2147483647},
    {"lowest", "-2147483648", IntegerTextResult::kOk, INT32_MIN},
    {"one_above_highest", "2147483648", IntegerTextResult::kOverflow, 0},
    {"one_below_lowest", "-2147483649", IntegerTextResult::kOverflow, 0},
    {"many_digits", "00000000000000000000099999999999999999999", IntegerTextResult::kOverflow, 0},
    {"many_leading_zeros", "000000000000000000000000042", IntegerTextResult::kOk, 42},
    {"hex_dollar", "$A", IntegerTextResult::kOk, 10},
    {"hex_x_lower", "x0A", IntegerTextResult::kOk, 10},
    {"hex_x_upper", "X1f", IntegerTextResult::kOk, 31},
    {"hex_0x", "0x10", IntegerTextResult::kOk, 16},
    {"hex_0X", "0XA", IntegerTextResult::kOk, 10},
    {"hex_after_spaces", "   $10", IntegerTextResult::kOk, 16},
    {"hex_highest_positive", "$7FFFFFFF", IntegerTextResult::kOk, 2147483647},
    {"hex_two_complement_lowest", "$80000000", IntegerTextResult::kOk, INT32_MIN},
    {"hex_all_ones_is_minus_one", "$FFFFFFFF", IntegerTextResult::kOk, -1},
    {"hex_leading_zeros", "$000000000001", IntegerTextResult::kOk, 1},
    {"hex_above_32_bits", "$100000000", IntegerTextResult::kOverflow, 0},
    {"hex_prefix_alone", "$", IntegerTextResult::kNoDigits, 0},
    {"hex_0x_alone", "0x", IntegerTextResult::kNoDigits, 0},
    {"hex_bad_digit", "$G", IntegerTextResult::kNoDigits, 0},
    {"hex_trailing_junk", "$1G", IntegerTextResult::kTrailingJunk, 0},
    {"sign_before_hex", "-$10", IntegerTextResult::kNoDigits, 0},
    {"plus_before_0x", "+0x10", IntegerTextResult::kTrailingJunk, 0},
    {"empty", "", IntegerTextResult::kNoDigits, 0},
    {"spaces_only", "   ", IntegerTextResult::kNoDigits, 0},
    {"sign_alone", "-", IntegerTextResult::kNoDigits, 0},
    {"space_after_sign", "- 5", IntegerTextResult::kNoDigits, 0},
    {"tab_before", "\t5", IntegerTextResult::kNoDigits, 0},
    {"letter", "a", IntegerTextResult::kNoDigits, 0},
    {"space_after", "3 ", IntegerTextResult::kTrailingJunk, 0},
    {"decimal_point", "2.0", IntegerTextResult::kTrailingJunk, 0},
    {"thousands_separator", "1,000", IntegerTextResult::kTrailingJunk, 0},
    {"two_signs", "+-1", IntegerTextResult::kNoDigits, 0},
    {"junk_after_overflow", "99999999999x", IntegerTextResult::kTrailingJunk, 0},
};

class IntegerTextTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTextTest, ReadsOrRefuses) {
  const IntegerCase& c = GetParam();
  // No row expects 12345, so finding it afterwards proves that nothing was written.
  int32_t value = 12345;
  EXPECT_EQ(ParseIntegerText(c.text, &value), c.result);
  if (c.result == IntegerTextResult::kOk) {
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(IntegerTextValue(c.text), c.value);
  } else {
    EXPECT_EQ(value, 12345) << "a refused text leaves the value alone";
    EXPECT_EQ(IntegerTextValue(c.text), std::nullopt);
  }
}

// The row name becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rule, IntegerTextTest, ::testing::ValuesIn(kIntegerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
