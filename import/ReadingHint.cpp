/*
 * Joins the signs noted about a file into one warning with the options to read it by. A sign
 * counts only where the given reading does not already deal with it; without signs there is no
 * hint.
 */
#include "import/ReadingHint.h"

#include <string>
#include <vector>

namespace quorvane {

std::optional<CheckWarning> ReadingHint::Hint(const SourceReading& reading) const {
  std::vector<std::string> signs;
  std::string options;
  const bool plain = reading.rules == LineRules::kPlain;
  const auto add = [&](bool seen, const char* sign) {
    if (seen) signs.emplace_back(sign);
  };
  add(plain && quotes_, "quoted fields");
  add(plain && lineFeeds_, "lines that end in LF");
  add(plain && byteOrderMark_, "a byte-order mark");
  add(reading.delimiter != ';' && semicolons_, "semicolons with decimal commas");
  add(!reading.header && headerRow_, "a header row");
  add(reading.encoding == TextEncoding::kAsIs && (utf8_ || byteOrderMark_), "UTF-8 text");
  if (signs.empty()) return std::nullopt;
  // Semicolons alone also suggest --csv under the plain rules.
  const bool csv = plain && (quotes_ || lineFeeds_ || byteOrderMark_ || semicolons_);
  if (csv) options += " --csv";
  if (reading.delimiter != ';' && semicolons_) options += " --delimiter ';'";
  if (!reading.header && headerRow_) options += " --header --columns auto";
  // A byte-order mark counts as UTF-8 even when utf8_ is false.
  if (reading.encoding == TextEncoding::kAsIs && (utf8_ || byteOrderMark_)) {
    options += " --encoding utf-8";
  }
  std::string list;
  for (size_t i = 0; i < signs.size(); ++i) {
    // Three signs read "a, b and c", two read "a and b".
    list += (i == 0 ? "" : i + 1 == signs.size() ? " and " : ", ") + signs[i];
  }
  const std::string what =
      csv ? "this looks like a spreadsheet's CSV export (" + list + ")" : "the file holds " + list;
  return CheckWarning{0, what + ": read it with" + options};
}

}  // namespace quorvane
