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

void DelimiterGuess::Add(std::string_view line) {
  ++lines_;
  if (chosenSeen_) return;  // the chosen delimiter splits lines: no hint, nothing more to count
  if (line.find(chosen_) != std::string_view::npos) {
    chosenSeen_ = true;
    return;
  }
  for (Candidate& candidate : others_) {
    const int64_t count = std::count(line.begin(), line.end(), candidate.byte);
    if (candidate.first < 0) candidate.first = count;
    if (count == candidate.first) ++candidate.evenly;
  }
}

std::optional<CheckWarning> DelimiterGuess::Hint() const {
  if (chosenSeen_ || lines_ == 0) return std::nullopt;
  const Candidate* best = nullptr;
  for (const Candidate& candidate : others_) {
    if (candidate.first < 1 || candidate.evenly * 10 < lines_ * 9) continue;
    if (best == nullptr || candidate.evenly > best->evenly) best = &candidate;
  }
  if (best == nullptr) return std::nullopt;
  const std::string name(DelimiterName(best->byte));
  std::string text = "no line holds a " + std::string(DelimiterName(chosen_)) + ", but " +
                     std::to_string(best->evenly) + " of " + std::to_string(lines_) +
                     (best->evenly == 1 ? " holds " : " hold ") +
                     Counted(best->first, name.c_str(), (name + "s").c_str()) +
                     ": the file looks " + name + "-delimited (" +
                     Counted(best->first + 1, "column", "columns") + ")";
  if (best->byte == '\t') {
    text += "; with --tab it is read so";
  } else if (best->byte == ',') {
    text += "; without --tab it is read so";
  } else {
    text += ", which the import does not read: save it with commas or tabs";
  }
  return CheckWarning{0, text};
}

}  // namespace quorvane
