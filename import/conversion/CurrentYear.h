// The current year of the local calendar, which dates without a year (or with a two-digit year)
// are read against. Cheap enough to ask for every field of every record: the year is worked out
// once and kept until the clock leaves it.
#pragma once

namespace quorvane {

int CurrentYear();

}  // namespace quorvane
