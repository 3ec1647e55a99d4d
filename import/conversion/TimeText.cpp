#include "import/conversion/TimeText.h"

#include "import/conversion/CalendarTextScan.h"

namespace quorvane {

using calendar_text::Number;
using calendar_text::NumberScan;
using calendar_text::ScanNumber;
using calendar_text::ScanSeparator;
using calendar_text::ScanWord;
using calendar_text::SkipSpaces;

namespace {

enum class Mark { kNone, kAm, kPm };

// Spaces, then a morning or afternoon mark: the settings' texts first, then "AM" and "PM".
Mark ScanMark(std::string_view text, size_t* pos, const RegionalSettings& settings) {
  if (ScanWord(text, pos, settings.amText)) return Mark::kAm;
  if (ScanWord(text, pos, settings.pmText)) return Mark::kPm;
  if (ScanWord(text, pos, "AM")) return Mark::kAm;
  if (ScanWord(text, pos, "PM")) return Mark::kPm;
  return Mark::kNone;
}

// The separator and the number after it. Returns false when the text is refused: the separator
// stands there but no number of at most four significant digits follows it.
bool ScanPart(std::string_view text, size_t* pos, char separator, Number* number, bool* present) {
  *present = false;
  size_t at = *pos;
  if (!ScanSeparator(text, &at, separator)) return true;
  if (ScanNumber(text, &at, number) != NumberScan::kOk) return false;
  *present = true;
  *pos = at;
  return true;
}

}  // namespace

std::optional<TimeOfDay> ParseTimeText(std::string_view text, const RegionalSettings& settings) {
  size_t pos = 0;
  Mark mark = ScanMark(text, &pos, settings);

  Number hour;
  if (ScanNumber(text, &pos, &hour) != NumberScan::kOk) return std::nullopt;
  Number minute;
  Number second;
  Number millisecond;
  bool present = false;
  if (!ScanPart(text, &pos, settings.timeSeparator, &minute, &present)) return std::nullopt;
  if (present) {
    if (!ScanPart(text, &pos, settings.timeSeparator, &second, &present)) return std::nullopt;
    if (present) {
      if (!ScanPart(text, &pos, settings.decimalSeparator, &millisecond, &present)) {
        return std::nullopt;
      }
    }
  }
  if (mark == Mark::kNone) mark = ScanMark(text, &pos, settings);
  SkipSpaces(text, &pos);
  if (pos != text.size()) return std::nullopt;

  TimeOfDay time;
  time.hour = hour.value;
  if (mark != Mark::kNone) {
    if (time.hour < 1 || time.hour > 12) return std::nullopt;
    if (time.hour == 12) time.hour = 0;
    if (mark == Mark::kPm) time.hour += 12;
  }
  time.minute = minute.value;
  time.second = second.value;
  time.millisecond = millisecond.value;
  if (time.hour > 23 || time.minute > 59 || time.second > 59 || time.millisecond > 999) {
    return std::nullopt;
  }
  return time;
}

}  // namespace quorvane
