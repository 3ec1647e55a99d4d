// Fuzz target: any bytes as a source file, read by the SourceReader in a counting pass and an
// import pass and cut by SplitLine. Properties: the counting pass counts the lines the import
// pass reads, which are the lines of the plain reference reading; no line holds a CR or a
// Ctrl-Z; every line's fields, joined again with the delimiter, give the line back, one more
// field than delimiters.
//
// Input: byte 0 chooses where the rest lands in the file: when its low three bits are 001, filler
// text is put before the rest so that it straddles the reader's first block boundary (64 KiB),
// at an offset the high bits choose; bytes 1.. are the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "import/reading/SourceReader.h"
#include "import/reading/SplitLine.h"

namespace {

using quorvane::fuzz::Fail;
using quorvane::fuzz::Require;

constexpr size_t kReaderBlock = 64 * 1024;

const quorvane::fuzz::ScratchDir& Scratch() {
  static const quorvane::fuzz::ScratchDir dir;
  return dir;
}

// The counting pass: the lines counted, the reader then at its end.
size_t CountPass(const std::string& path) {
  quorvane::SourceReader reader;
  reader.Open(path);
  std::string line = "left over from before";
  const int64_t counted = reader.CountLines(line);
  Require(counted >= 0, "a negative count");
  Require(line.empty(), "the count left text in its line");
  Require(reader.AtEnd(), "the count did not go to the end");
  reader.Close();
  return static_cast<size_t>(counted);
}

std::vector<std::string> ReadPass(const std::string& path) {
  quorvane::SourceReader reader;
  reader.Open(path);
  std::vector<std::string> lines;
  std::string line = "left over from before";
  while (!reader.AtEnd()) {
    reader.ReadLine(line);
    lines.push_back(line);
  }
  Require(reader.AtEnd(), "AtEnd turned false again");
  reader.Close();
  return lines;
}

void CheckSplit(const std::string& line, char delimiter) {
  const quorvane::FieldList fields = quorvane::SplitLine(line, delimiter);
  size_t delimiters = 0;
  for (size_t at = line.find(delimiter); at != std::string::npos; at = line.find(delimiter, at + 1))
    ++delimiters;
  Require(fields.size() == delimiters + 1, "field count is not delimiters + 1");
  std::string joined;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) joined += delimiter;
    joined += fields[i];
  }
  Require(joined == line, "joined fields differ from the line");
  const std::vector<std::string> reference = quorvane::fuzz::ReferenceFields(line, delimiter);
  for (size_t i = 0; i < fields.size(); ++i) {
    Require(fields[i] == reference[i], "field " + std::to_string(i) + " differs from reference");
  }
  // The reusing form gives the same list.
  quorvane::FieldList reused = {"stale"};
  quorvane::SplitLine(line, delimiter, reused);
  Require(reused == fields, "the reusing SplitLine differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes;
  if ((data[0] & 7) == 1) bytes.assign(kReaderBlock - (data[0] >> 3), 'f');
  bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = Scratch() / "source.txt";
  quorvane::fuzz::WriteBytes(path, bytes);

  const size_t counted = CountPass(path);
  const std::vector<std::string> imported = ReadPass(path);
  Require(counted == imported.size(), "counting pass and import pass differ in count");
  Require(ReadPass(path) == imported, "two import passes read different lines");
  const std::vector<std::string> reference = quorvane::fuzz::ReferenceLines(bytes);
  if (imported.size() != reference.size()) {
    Fail("reader gives " + std::to_string(imported.size()) + " lines, reference " +
         std::to_string(reference.size()));
  }
  for (size_t i = 0; i < imported.size(); ++i) {
    const std::string& line = imported[i];
    Require(line == reference[i], "line " + std::to_string(i + 1) + " differs from reference");
    Require(line.find('\r') == std::string::npos, "a line holds a CR");
    Require(line.find('\x1a') == std::string::npos, "a line holds a Ctrl-Z");
    CheckSplit(line, ',');
    CheckSplit(line, '\t');
  }
  return 0;
}
