// Calendar values that date, time and date-time fields take: the engine's own
// (engine/CalendarText.h), under the names the component layer and the layers above it use.
#pragma once

#include "engine/CalendarText.h"

namespace quorvane {

using engine::CivilDate;
using engine::CivilDateTime;
using engine::IsValidDate;
using engine::TimeOfDay;

}  // namespace quorvane
