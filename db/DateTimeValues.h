// Calendar values that date, time and date-time fields take: the engine's own
// (engine/CalendarText.h), under the names the component layer and the layers above it use.
#pragma once

#include "engine/CalendarText.h"

namespace quorvane {

using storage::CivilDate;
using storage::CivilDateTime;
using storage::IsValidDate;
using storage::TimeOfDay;

}  // namespace quorvane
