// The date-and-time rule of date-time fields: a date text alone (that day at midnight), a date
// text followed by a time text (spaces may stand between them), or a time text alone (that time
// on 30 December 1899, the day that counts as no date).
#pragma once

#include <optional>
#include <string_view>

#include "db/DateTimeValues.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

// The day a time without a date stands on.
inline constexpr CivilDate kNoDateDay{1899, 12, 30};

// Requires: 1 <= currentYear <= 9999.
std::optional<CivilDateTime> ParseDateTimeText(std::string_view text,
                                               const RegionalSettings& settings, int currentYear);

}  // namespace quorvane
