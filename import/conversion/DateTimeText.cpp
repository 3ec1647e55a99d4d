// The date is read first, as far as a date text goes (its trailing separator and spaces
// included); what is left must then be a time text. When that fails, a date of two numbers and
// its trailing separator is tried before the rest ("31.12. 8:15" is 31 December at 8:15, not
// 31 December 2008 followed by ":15"). When neither makes a date and a time, the whole text is
// read as a time text alone.
#include "import/conversion/DateTimeText.h"

#include <initializer_list>

#include "import/conversion/DateText.h"
#include "import/conversion/TimeText.h"

namespace quorvane {

std::optional<CivilDateTime> ParseDateTimeText(std::string_view text,
                                               const RegionalSettings& settings, int currentYear) {
  for (int mostNumbers : {3, 2}) {
    size_t end = 0;
    const std::optional<CivilDate> date =
        ScanDateText(text, settings, currentYear, &end, mostNumbers);
    if (!date) continue;
    if (end == text.size()) return CivilDateTime{*date, TimeOfDay{}};
    if (std::optional<TimeOfDay> time = ParseTimeText(text.substr(end), settings)) {
      return CivilDateTime{*date, *time};
    }
  }
  if (std::optional<TimeOfDay> time = ParseTimeText(text, settings)) {
    return CivilDateTime{kNoDateDay, *time};
  }
  return std::nullopt;
}

}  // namespace quorvane
