// The fixed-point text of a number as a numeric field (engine type 2) stores it: rounded to the
// field's decimals, half away from zero, with "." as decimal point whatever the regional
// settings, no padding, and no sign on a value that rounds to zero.
//
// Rounding works on the shortest decimal text that reads back as the same double, so a value
// behaves as it was written: 123.455 rounds to 123.46 and 1.005 to 1.01, although the nearest
// doubles lie just below those halves.
#pragma once

#include <string>

namespace quorvane {

// Requires: value is finite, decimals >= 0.
std::string FixedPointText(double value, int decimals);

}  // namespace quorvane
