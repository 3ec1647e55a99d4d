// The delimiter byte of each of a page's two choices: comma (44) or tab (9). Every line of a
// source file is cut at the chosen one (SplitLine.h); the guesses and hints name the other.
#pragma once

namespace quorvane {

inline constexpr char kCommaDelimiter = 44;
inline constexpr char kTabDelimiter = 9;

// The byte that "comma" (commaChosen) or "tab" chooses.
constexpr char DelimiterOf(bool commaChosen) {
  return commaChosen ? kCommaDelimiter : kTabDelimiter;
}

}  // namespace quorvane
