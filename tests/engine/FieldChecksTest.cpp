// The rules of a table's fields had once: what Takes vouches for, CheckValueForm takes too, and
// the usual values of each form are vouched for at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/ValueForm.h"

namespace quorvane::engine {
namespace {

using T = FieldType;

TEST(FieldChecks, VouchesOnlyForWhatTheFieldTakes) {
  const std::vector<FieldDef> fields = {
      {"FLAG", T::kLogical, 0, 0},    {"COUNT", T::kInteger, 0, 0}, {"SMALL", T::kShortInt, 0, 0},
      {"PRICE", T::kNumeric, 10, 2},  {"RATE", T::kDouble, 0, 0},   {"CODE", T::kCharacter, 4, 0},
      {"NOTE", T::kMemo, 0, 0},       {"ID", T::kAutoInc, 0, 0},    {"DAY", T::kDate, 0, 0},
      {"WIDE", T::kCharacter, 20, 0}, {"RAW", T::kRaw, 4, 0},
  };
  enum { kFlag, kCount, kSmall, kPrice, kRate, kCode, kNote, kId, kDay, kWide, kRaw };
  // WIDE is longer than the 12 bytes a record may hold here: its longer texts are not vouched for.
  const FieldChecks checks(fields, 12);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    int field;
    Value value;
    bool takes;
  } cases[] = {
      {kFlag, int64_t{0}, true},
      {kFlag, int64_t{1}, true},
      {kFlag, int64_t{2}, false},
      {kFlag, 1.0, false},
      {kCount, int64_t{INT32_MAX}, true},
      {kCount, int64_t{INT32_MIN}, true},
      {kCount, int64_t{INT32_MAX} + 1, false},
      {kCount, 2.0, false},
      {kSmall, int64_t{-32768}, true},
      {kSmall, int64_t{32768}, false},
      {kPrice, 367.81, true},
      {kPrice, 9999998.5, true},
      {kPrice, 9999999.5, false},  // fits, but only the exact test can tell
      {kPrice, -999998.0, true},
      {kPrice, -999999.5, false},
      {kPrice, 1e8, false},
      {kPrice, nan, false},
      {kPrice, int64_t{5}, false},
      {kRate, 1e300, true},
      {kRate, -infinity, false},
      {kCode, std::string("abcd"), true},
      {kCode, std::string(""), true},
      {kCode, std::string("abcde"), false},
      {kCode, int64_t{1}, false},
      {kNote, std::string(12, 'n'), true},
      {kNote, std::string(13, 'n'), false},
      {kWide, std::string(12, 'w'), true},
      {kWide, std::string(13, 'w'), false},
      {kId, std::string("anything"), true},
      {kDay, std::string("2024-01-31"), false},
      {kRaw, Bytes{"ab"}, false},
  };
  for (const auto& c : cases) {
    const FieldDef& def = fields[static_cast<size_t>(c.field)];
    SCOPED_TRACE(def.name + " " + std::to_string(&c - cases));
    EXPECT_EQ(checks.Takes(static_cast<size_t>(c.field), c.value), c.takes);
    if (c.takes && def.type != T::kAutoInc) {
      EXPECT_TRUE(CheckValueForm(def, c.value).ok());
    }
  }
  // An empty value is taken by every field.
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_TRUE(checks.Takes(i, Value{}));
}

}  // namespace
}  // namespace quorvane::engine
