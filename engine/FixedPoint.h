// The one fixed-point rule of a numeric field (engine type 2): the text of a value rounded to the
// field's decimals, half away from zero, with "." as decimal point whatever the regional
// settings, no padding, and no sign on a value that rounds to zero; and the value the field
// stores, the number that text denotes. The component layer stores by it, the value checks
// measure a value's width by it, and the tools print by it.
//
// Rounding works on the shortest decimal text that reads back as the same double, so a value
// behaves as it was written: 123.455 rounds to 123.46 and 1.005 to 1.01, although the nearest
// doubles lie just below those halves.
#pragma once

#include <optional>
#include <string>

namespace quorvane::engine {

// Requires: value is finite, decimals >= 0.
std::string FixedPointText(double value, int decimals);

// What a numeric field `width` characters wide with `decimals` stores for the value: the double
// that its fixed-point text reads as. Nothing for a value that is not finite or whose text is
// wider than the field.
// Requires: decimals >= 0.
std::optional<double> FixedPointValue(double value, int width, int decimals);

}  // namespace quorvane::engine
