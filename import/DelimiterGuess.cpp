/*
 * Tallies, line by line, how often delimiters other than the chosen one occur, and turns the
 * tallies into at most one warning. Add does the counting; Hint and DecimalCommaSemicolons only
 * read the tallies, so they answer for the lines added so far. Once the chosen delimiter is found
 * to split a line, counting stops for good and Hint gives nothing.
 */
#include "import/DelimiterGuess.h"

#include <algorithm>
#include <string>

#include "import/SourceReading.h"

namespace quorvane {

DelimiterGuess::DelimiterGuess(char chosen) : chosen_(chosen) {
  size_t i = 0;
  for (const char byte : {',', '\t', ';', '|'}) {
    if (byte != chosen && i < others_.size()) others_[i++].byte = byte;
  }
}

namespace {

// Whether every comma of the line stands between two digits, as a decimal comma does ("2,50").
bool CommasBetweenDigits(std::string_view line) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A line without a comma passes too, so in Add it does not end the decimal-comma reading.
  // "2,50;3,75" passes; "2,50,x" fails at its second comma.
  for (size_t at = line.find(','); at != std::string_view::npos; at = line.find(',', at + 1)) {
    if (at == 0 || at + 1 >= line.size() || !digit(line[at - 1]) || !digit(line[at + 1])) {
      return false;
    }
  }
  return true;
}

// How often byte stands in the line outside double quotes (a spreadsheet quotes a field that holds
// its delimiter).
int64_t CountOutsideQuotes(std::string_view line, char byte) {
  if (line.find('"') == std::string_view::npos) return std::count(line.begin(), line.end(), byte);
  int64_t count = 0;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      // A doubled quote inside a quoted field flips the state twice and so leaves it as it was.
      quoted = !quoted;
    } else if (c == byte && !quoted) {
      ++count;
    }
  }
  return count;
}

}  // namespace

void DelimiterGuess::Add(std::string_view line) {
  ++lines_;
  if (chosenSeen_ && !decimalCommas_) return;  // the chosen one splits lines: nothing to count
  if (!chosenSeen_ && line.find(chosen_) != std::string_view::npos) {
    chosenSeen_ = true;
    // Commas that all stand between digits may be decimal commas, not delimiters: the other
    // delimiters are counted on.
    decimalCommas_ = chosen_ == ',' && CommasBetweenDigits(line);
    if (!decimalCommas_) return;
  } else if (decimalCommas_ && !CommasBetweenDigits(line)) {
    // chosenSeen_ stays true, so each further line returns at the top and Hint gives nothing.
    decimalCommas_ = false;
    return;
  }
  for (Candidate& candidate : others_) {
    const int64_t count = CountOutsideQuotes(line, candidate.byte);
    // The first line sets the measure and counts as even itself: with 4, 4, 3 and 4 semicolons,
    // first is 4 and evenly 3.
    if (candidate.first < 0) candidate.first = count;
    if (count == candidate.first) ++candidate.evenly;
  }
}

bool DelimiterGuess::DecimalCommaSemicolons() const { return decimalCommas_ && Hint().has_value(); }

std::optional<CheckWarning> DelimiterGuess::Hint() const {
  if ((chosenSeen_ && !decimalCommas_) || lines_ == 0) return std::nullopt;
  const Candidate* best = nullptr;
  for (const Candidate& candidate : others_) {
    // A byte missing from the first line is out, however often it comes later. The products keep
    // the 90 % test in integers: of 10 lines, 9 even ones pass (90 < 90 is false), 8 do not.
    if (candidate.first < 1 || candidate.evenly * 10 < lines_ * 9) continue;
    if (decimalCommas_ && candidate.byte != ';') continue;
    // Strictly more, so a tie goes to the candidate that the constructor placed earlier.
    if (best == nullptr || candidate.evenly > best->evenly) best = &candidate;
  }
  if (best == nullptr) return std::nullopt;
  const std::string name(DelimiterName(best->byte));
  const std::string opening =
      decimalCommas_ ? "every comma stands between digits, as decimal "
                       "commas do, and "
                     : "no line holds a " + std::string(DelimiterName(chosen_)) + ", but ";
  std::string text = opening + std::to_string(best->evenly) + " of " + std::to_string(lines_) +
                     (best->evenly == 1 ? " holds " : " hold ") +
                     Counted(best->first, name.c_str(), (name + "s").c_str()) +
                     ": the file looks " + name + "-delimited (" +
                     Counted(best->first + 1, "column", "columns") + ")";
  if (decimalCommas_) {
    text +=
        " with decimal commas: read it with --delimiter ';' and --locale of a country that "
        "writes them (e.g. --locale de_DE)";
  } else if (best->byte == '\t') {
    text += "; with --tab it is read so";
  } else if (best->byte == ',') {
    text += "; without --tab it is read so";
  } else {
    text += "; with --delimiter '" + std::string(1, best->byte) + "' it is read so";
  }
  return CheckWarning{0, text};
}

}  // namespace quorvane
