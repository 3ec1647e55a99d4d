/*
 * Watches numbers on their way into numeric fields and words a warning where the field changes or
 * refuses them. The constructor picks the mapped columns that feed such fields; Add then compares
 * a line's text with the value its filled record holds, and Refused adds the field's range to a
 * range failure. The two kinds of finding have a LineFamily each, whose Take decides whether a
 * finding is still named. Finish reports what those families left unnamed, so it belongs after the
 * last line.
 */
#include "import/preflight/NumberWarnings.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "import/conversion/NumberText.h"
#include "import/reading/VisibleText.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

constexpr size_t kShown = 30;

// "%.*f" with the separator for the point.
std::string Fixed(double value, int decimals, char separator) {
  std::string text = Format("%.*f", decimals, value);
  std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

// Strips spaces only, not tabs. A text of nothing but spaces returns early, since there is no
// first position to cut from; "  1.5 " has its ends at 2 and 4 and gives the 3 characters between
// them.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::string NumberWarnings::RangeText(int width, int decimals, char separator) {
  // The field's text holds the digits, the point when there are decimals, and a minus sign.
  const int whole = width - (decimals > 0 ? decimals + 1 : 0);
  const double step = std::pow(10.0, -decimals);
  // Width 10 with 2 decimals leaves 7 whole digits and a step of 0.01, so high is 10000000 - 0.01
  // = 9999999.99. The minus sign takes one of those digits, so low is -(1000000 - 0.01) =
  // -999999.99. With a single whole digit there is no room for a sign: width 4 with 2 decimals
  // gives 0.00 to 9.99.
  const double high = whole >= 1 ? std::pow(10.0, whole) - step : 0;
  const double low = whole >= 2 ? -(std::pow(10.0, whole - 1) - step) : 0;
  return Fixed(low, decimals, separator) + " to " + Fixed(high, decimals, separator);
}

NumberWarnings::NumberWarnings(const ImportProfile& profile, const MappingColumns& columns,
                               const engine::TableSchema& schema, char decimalSeparator)
    : separator_(decimalSeparator),
      rounded_("more number is rounded", "more numbers are rounded"),
      ranges_("more number is outside its field's range",
              "more numbers are outside their field's range") {
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    const MappingColumns::Column& box = columns.columns()[i];
    const int ordinal = profile.mapping[i].ordinal;
    // Boxes that feed nothing or name no valid column are left out, so a watched column is at
    // least 1 and column - 1 can index a line's fields.
    if (box.empty || !box.isNumber || box.columnNumber < 1) continue;
    if (ordinal < 0 || ordinal >= static_cast<int>(schema.fields.size())) continue;
    const engine::FieldDef& def = schema.fields[static_cast<size_t>(ordinal)];
    if (def.type != engine::FieldType::kNumeric) continue;
    watched_.push_back(
        {box.columnNumber, ordinal, VisibleText(def.name), def.length, std::max(def.decimals, 0)});
  }
}

void NumberWarnings::Add(int64_t number, const FieldList& fields, RecordFields& record,
                         const WarningSink& found) {
  for (const Watched& watched : watched_) {
    if (static_cast<size_t>(watched.column) > fields.size()) continue;
    const std::string_view text = fields[static_cast<size_t>(watched.column - 1)];
    const std::optional<double> value = NumberTextValue(text, separator_);
    if (!value) continue;
    // The record is already filled, so this is the value after the field's own rounding. The
    // pointer is null when the field holds something other than a double, and then there is
    // nothing to compare.
    const auto* stored = std::get_if<double>(&record.Fields(watched.ordinal).Value());
    // Take stands last so that values stored unchanged do not use up the named findings: 1.999
    // stored as 2.00 reaches it, 1.5 stored as 1.5 does not.
    if (stored == nullptr || *stored == *value || !rounded_.Take()) continue;
    found({number, "line " + std::to_string(number) + ", column " + std::to_string(watched.column) +
                       " (" + watched.name + "): " + VisibleText(Trimmed(text)) + " becomes " +
                       Fixed(*stored, watched.decimals, separator_) + " (" + watched.name +
                       " keeps " + Counted(watched.decimals, "decimal", "decimals") + ")"});
  }
}

void NumberWarnings::Refused(int64_t number, const FillPlace& place, const std::string& message,
                             const FieldList& fields, const WarningSink& found) {
  // Without a mapping the failure did not come from a mapped column, so there is no source text to
  // show. Other failures are told apart by the message text alone, so this must keep matching the
  // wording of the range error.
  if (place.mapping == nullptr || message.find("Numeric out of range") == std::string::npos) {
    return;
  }
  for (const Watched& watched : watched_) {
    // Both must match, because one column may feed several fields with different ranges.
    if (watched.column != place.columnNumber || watched.ordinal != place.mapping->ordinal) continue;
    if (static_cast<size_t>(watched.column) > fields.size() || !ranges_.Take()) return;
    const std::string_view text = fields[static_cast<size_t>(watched.column - 1)];
    found({number, "line " + std::to_string(number) + ", column " + std::to_string(watched.column) +
                       " (" + watched.name + "): " + QuotedVisibleText(Trimmed(text), kShown) +
                       " is outside the range of " + watched.name + " (numeric " +
                       std::to_string(watched.width) + " with " +
                       Counted(watched.decimals, "decimal", "decimals") +
                       "): " + RangeText(watched.width, watched.decimals, separator_)});
    return;
  }
}

void NumberWarnings::Finish(const WarningSink& found) const {
  for (const LineFamily* family : {&rounded_, &ranges_}) {
    if (const auto rest = family->Rest()) found(*rest);
  }
}

}  // namespace quorvane
