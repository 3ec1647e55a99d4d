#include "engine/FixedPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace quorvane::engine {
namespace {

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

TEST(FixedPointTextTest, RoundsHalfAwayFromZeroAsTheValueIsWritten) {
  const FixedCase cases[] = {
      {123.456, 2, "123.46"},
      {-12.5, 2, "-12.50"},
      {1234.5, 2, "1234.50"},
      {12.7, 0, "13"},
      {12.5, 0, "13"},
      {-12.5, 0, "-13"},
      {12.49, 0, "12"},
      // The nearest doubles lie just below these halves; they round as written.
      {123.455, 2, "123.46"},
      {1.005, 2, "1.01"},
      {2.675, 2, "2.68"},
      {0.125, 2, "0.13"},  // away from zero, not to even
      {-0.125, 2, "-0.13"},
      // Carries through nines into a new digit.
      {9.995, 2, "10.00"},
      {999.995, 2, "1000.00"},
      {-99999.5, 0, "-100000"},
      {0.996, 2, "1.00"},
      {-0.995, 2, "-1.00"},
      {99.95, 1, "100.0"},
      // A value that rounds to zero has no sign.
      {-0.004, 2, "0.00"},
      {-0.4, 0, "0"},
      {0.0, 3, "0.000"},
      {-0.0, 1, "0.0"},
      // Padding and exact values.
      {7.0, 4, "7.0000"},
      {0.1, 1, "0.1"},
      {1e20, 0, "100000000000000000000"},
      {1e-20, 2, "0.00"},
      // The smallest subnormal, the widest text there is.
      {5e-324, 0, "0"},
      {-5e-324, 3, "0.000"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FixedPointText(c.value, c.decimals), c.text)
        << c.value << " with " << c.decimals << " decimals";
  }
}

struct StoredCase {
  double value;
  int width;
  int decimals;
  std::optional<double> stored;  // nothing: the field refuses the value
};

// What a numeric field stores is the number its fixed-point text denotes; the text's width, with
// the sign and a carry into a new digit, decides whether it fits.
TEST(FixedPointValueTest, StoresTheNumberOfTheTextOrRefusesAWiderOne) {
  const double inf = std::numeric_limits<double>::infinity();
  const StoredCase cases[] = {
      {1.005, 4, 2, 1.01},         {1.004, 4, 2, 1.0},
      {9.994, 4, 2, 9.99},         {9.995, 4, 2, std::nullopt},     // "10.00"
      {9.995, 5, 2, 10.0},         {-9.99, 4, 2, std::nullopt},     // "-9.99"
      {-9.99, 5, 2, -9.99},        {-0.004, 4, 2, 0.0},             // "0.00": no sign
      {123.455, 6, 2, 123.46},     {-99999.5, 6, 0, std::nullopt},  // "-100000"
      {-99999.5, 7, 0, -100000.0}, {12.5, 2, 0, 13.0},
      {1e300, 301, 0, 1e300},      {1e300, 300, 0, std::nullopt},
      {5e-324, 17, 15, 0.0},       {inf, 32, 2, std::nullopt},
      {-inf, 32, 2, std::nullopt}, {std::nan(""), 32, 2, std::nullopt},
  };
  for (const StoredCase& c : cases) {
    const std::optional<double> stored = FixedPointValue(c.value, c.width, c.decimals);
    EXPECT_EQ(stored, c.stored) << c.value << " in " << c.width << "." << c.decimals;
    if (stored && *stored == 0) {
      EXPECT_FALSE(std::signbit(*stored)) << c.value;
    }
  }
}

}  // namespace
}  // namespace quorvane::engine
