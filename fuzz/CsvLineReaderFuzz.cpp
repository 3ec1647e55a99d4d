// Fuzz target: any bytes as a source file, read by the spreadsheet reading (CsvLineReader) in a
// counting pass and a reading pass. Properties: both passes agree, in their count or in the one
// refusal of a quote never closed (the same message); every line, its fields and its line end are
// those of a plain reference reading written here byte by byte from the rules; the lines with
// their line ends give the file back (a leading byte-order mark dropped); each line begins on
// the physical line the reference counts.
//
// Input: byte 0 chooses the delimiter (bits 0-1: comma, semicolon, tab, bar) and where the rest
// lands: when bit 2 is set, filler text is put before it so that it straddles the reader's first
// block boundary (64 KiB), at an offset the high bits choose; bytes 1.. are the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "import/CsvLineReader.h"
#include "platform/Exceptions.h"

namespace {

using quorvane::fuzz::Fail;
using quorvane::fuzz::Require;

constexpr size_t kReaderBlock = 64 * 1024;

const quorvane::fuzz::ScratchDir& Scratch() {
  static const quorvane::fuzz::ScratchDir dir;
  return dir;
}

struct Line {
  std::string text;
  std::string end;
  std::vector<std::string> fields;
  int64_t firstLine = 0;
  bool operator==(const Line&) const = default;
};

struct Reading {
  std::vector<Line> lines;
  std::string refusal;  // the message of a quote never closed, "" when none
};

// The rules, one byte at a time.
Reading Reference(const std::string& file, char delimiter) {
  Reading reading;
  size_t i = file.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  int64_t physical = 1;
  while (i < file.size()) {
    Line line;
    line.firstLine = physical;
    std::string field;
    enum { kStart, kUnquoted, kQuoted, kQuoteSeen } state = kStart;
    int64_t quoteLine = 0;
    size_t quoteColumn = 0;
    const size_t begin = i;
    for (; i < file.size(); ++i) {
      const char c = file[i];
      if (state == kQuoted) {
        if (c == '"') {
          state = kQuoteSeen;
        } else {
          if (c == '\r' || (c == '\n' && (i == 0 || file[i - 1] != '\r'))) ++physical;
          field += c;
        }
        continue;
      }
      if (c == '"' && state == kQuoteSeen) {
        field += '"';
        state = kQuoted;
        continue;
      }
      if (c == '"' && state == kStart) {
        state = kQuoted;
        quoteLine = physical;
        quoteColumn = line.fields.size() + 1;
        continue;
      }
      if (c == delimiter) {
        line.fields.push_back(field);
        field.clear();
        state = kStart;
        continue;
      }
      if (c == '\r' || c == '\n') break;
      field += c;
      state = kUnquoted;
    }
    if (state == kQuoted) {
      reading.refusal = "line " + std::to_string(quoteLine) + ", column " +
                        std::to_string(quoteColumn) +
                        ": the quoted field that begins here has no closing quote, so the rest "
                        "of the file would be one field";
      return reading;
    }
    line.fields.push_back(field);
    line.text = file.substr(begin, i - begin);
    if (i < file.size()) {
      line.end = file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n' ? "\r\n"
                                                                               : file.substr(i, 1);
      i += line.end.size();
      ++physical;
    }
    reading.lines.push_back(line);
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char delimiters[] = {',', ';', '\t', '|'};
  const char delimiter = delimiters[data[0] & 3];
  std::string bytes;
  if ((data[0] & 4) != 0) bytes.assign(kReaderBlock - (data[0] >> 3), 'f');
  bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = Scratch() / "source.csv";
  quorvane::fuzz::WriteBytes(path, bytes);

  quorvane::CsvLineReader reader(delimiter);
  std::string text;
  std::string countRefusal;
  int64_t counted = -1;
  reader.Open(path);
  try {
    counted = reader.CountLines(text);
    Require(text.empty(), "the count left text in its line");
  } catch (const quorvane::EConvertError& error) {
    countRefusal = error.Message();
  }
  reader.Close();

  Reading read;
  reader.Open(path);
  try {
    quorvane::FieldList fields;
    while (!reader.AtEnd()) {
      reader.ReadLine(text, fields);
      Line line;
      line.text = text;
      line.end = std::string(reader.LineEnd());
      line.firstLine = reader.FirstSourceLine();
      for (const std::string_view field : fields) line.fields.emplace_back(field);
      read.lines.push_back(line);
    }
  } catch (const quorvane::EConvertError& error) {
    read.refusal = error.Message();
  }
  reader.Close();

  const Reading reference = Reference(bytes, delimiter);
  Require(countRefusal == reference.refusal, "the count's refusal differs: '" + countRefusal +
                                                 "' against '" + reference.refusal + "'");
  Require(read.refusal == reference.refusal, "the reading's refusal differs: '" + read.refusal +
                                                 "' against '" + reference.refusal + "'");
  if (!reference.refusal.empty()) return 0;
  Require(counted == static_cast<int64_t>(read.lines.size()), "count and reading differ");
  if (read.lines.size() != reference.lines.size()) {
    Fail("reader gives " + std::to_string(read.lines.size()) + " lines, reference " +
         std::to_string(reference.lines.size()));
  }
  std::string whole;
  for (size_t i = 0; i < read.lines.size(); ++i) {
    Require(read.lines[i] == reference.lines[i],
            "line " + std::to_string(i + 1) + " differs from the reference");
    whole += read.lines[i].text + read.lines[i].end;
  }
  const std::string body = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
  Require(whole == body, "the lines do not give the file back");
  return 0;
}
