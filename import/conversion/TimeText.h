// The time-text rule of time and date-time fields, under the regional settings: optionally a
// morning or afternoon mark (the settings' AM or PM text, or "AM" or "PM", in any case) before
// the time (spaces may follow it) or after it; the hour, optionally the time separator and the
// minutes, then optionally the separator and the seconds, then optionally the decimal separator
// and the milliseconds. Each number is a run of digits with at most four after leading zeros
// (the milliseconds are the number written: ".250" is 250, ".25" is 25); spaces may stand before
// each number, each separator and the mark after the time, and may end the text. With a mark
// the hour is 1 to 12 (12 AM is 0, 12 PM is 12, another PM hour gets 12 added); always hour
// 0..23, minutes and seconds 0..59, milliseconds 0..999.
#pragma once

#include <optional>
#include <string_view>

#include "db/DateTimeValues.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

// The time of a text that is a time text and nothing else.
std::optional<TimeOfDay> ParseTimeText(std::string_view text, const RegionalSettings& settings);

}  // namespace quorvane
