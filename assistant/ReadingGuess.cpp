/*
 * Guesses how to read a file from its first 64 KB. FirstBytes fetches the sample, and GuessReading
 * cuts it into lines and settles the delimiter first, because the tests for quoted values and for
 * a header row split lines at it. The encoding is judged from the raw bytes alone. What no test
 * decides keeps the default of SourceReading.
 */
#include "assistant/ReadingGuess.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "import/HeaderRow.h"
#include "import/SourceFile.h"
#include "import/SplitLine.h"
#include "import/VisibleText.h"

namespace quorvane {

namespace {

// The whole lines of bytes (at CR LF, LF or CR); the last, perhaps cut, is left out when more
// than one line was found.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF is one line end; without this skip each such pair would add an empty line.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A sample shorter than kGuessBytes is the whole file, so its last line is complete even without
  // a line end. A full sample keeps its tail only when it is the sole line.
  if (lines.empty() || bytes.size() < kGuessBytes) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// How many non-empty lines hold the byte as often as the first non-empty line does (0 when that
// line holds none).
size_t EvenLines(const std::vector<std::string>& lines, char byte) {
  long first = -1;
  size_t even = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const long count = std::count(line.begin(), line.end(), byte);
    // The first non-empty line sets the measure: comma counts of 3, 3, 2 and 3 give 3 even lines.
    // Bytes inside quotes count too.
    if (first < 0) first = count;
    if (first == 0) return 0;
    if (count == first) ++even;
  }
  return even;
}

bool QuotedValues(const std::vector<std::string>& lines, char delimiter) {
  for (const std::string& line : lines) {
    for (const std::string_view field : SplitLine(line, delimiter)) {
      if (!field.empty() && field.front() == '"') return true;
    }
  }
  return false;
}

}  // namespace

std::string FirstBytes(const std::string& path) {
  const int fd = OpenSourceFile(path);
  std::string bytes(kGuessBytes, '\0');
  size_t got = 0;
  try {
    // A read may bring fewer bytes than asked for, so it is repeated until the sample is full or a
    // read brings nothing, which is the end of the file.
    while (got < bytes.size()) {
      const size_t more = ReadSourceBlock(fd, bytes.data() + got, bytes.size() - got);
      if (more == 0) break;
      got += more;
    }
  } catch (...) {
    ::close(fd);
    // The descriptor is closed on this path as well before the error goes on to the caller.
    throw;
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

bool StartsWithHeaderRow(const std::vector<std::string>& lines, char delimiter,
                         const ImportProfile& profile, const std::vector<std::string>& fieldNames) {
  if (lines.empty()) return false;
  std::vector<std::string_view> titles;
  for (const MappingEntry& entry : profile.mapping) titles.push_back(entry.caption);
  for (const std::string& name : fieldNames) titles.push_back(name);
  // One matching title is enough. The titles are views into profile and fieldNames, which outlive
  // this call.
  return !HeaderRow(titles).Matches(SplitLine(lines.front(), delimiter)).empty();
}

SourceReading GuessReading(const std::string& bytes, const ImportProfile& profile,
                           const std::vector<std::string>& fieldNames) {
  SourceReading reading;
  const std::vector<std::string> lines = LinesOf(bytes);
  size_t best = 0;
  for (const char delimiter : {',', '\t', ';', '|'}) {
    const size_t even = EvenLines(lines, delimiter);
    // Only a strictly better count replaces the choice, so on a tie the earlier delimiter of the
    // list wins: comma 10 and semicolon 10 leaves comma.
    if (even > best) {
      best = even;
      reading.delimiter = delimiter;
    }
  }
  // A single CR anywhere in the sample makes this false.
  const bool lineFeedsAlone =
      bytes.find('\n') != std::string::npos && bytes.find('\r') == std::string::npos;
  if (lineFeedsAlone || QuotedValues(lines, reading.delimiter)) reading.rules = LineRules::kCsv;
  reading.header = StartsWithHeaderRow(lines, reading.delimiter, profile, fieldNames);
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    // The guess may have cut a character at its end: up to three bytes of it do not count.
    std::string_view whole(bytes);
    // Steps back over continuation bytes (10xxxxxx), then over the lead byte before them. A sample
    // ending in E2 82, the start of a three-byte character, gives cut = 2. A complete last
    // character is dropped as well, which does not change the verdict on the rest.
    size_t cut = 0;
    while (cut < 3 && cut < whole.size() &&
           (static_cast<unsigned char>(whole[whole.size() - 1 - cut]) & 0xC0) == 0x80) {
      ++cut;
    }
    if (cut < whole.size() && static_cast<unsigned char>(whole[whole.size() - 1 - cut]) >= 0xC0)
      ++cut;
    // Nothing was cut off a file that fitted into the sample, so a broken character at its end
    // counts against UTF-8.
    if (bytes.size() < kGuessBytes) cut = 0;
    reading.encoding = IsUtf8(whole.substr(0, whole.size() - cut)) ? TextEncoding::kUtf8
                                                                   : TextEncoding::kWindows1252;
  }
  return reading;
}

}  // namespace quorvane
