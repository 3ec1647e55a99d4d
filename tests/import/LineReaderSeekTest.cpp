// A reader of either reading goes back to a line start it noted (LineReader::Offset and Seek, what
// the assistant's grid reads a window of lines by): after a Seek, ReadLine gives exactly the line
// that began there, with its fields and its physical line number, and the lines after it, across
// blocks, quoted line breaks, a byte-order mark and both kinds of line end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "import/LineReader.h"
#include "import/SourceReading.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace quorvane {
namespace {

struct Read {
  int64_t offset = 0;
  int64_t sourceLine = 0;
  std::string line;
  std::vector<std::string> fields;
};

std::vector<Read> ReadAll(LineReader& reader) {
  std::vector<Read> lines;
  std::string line;
  FieldList fields;
  while (!reader.AtEnd()) {
    const int64_t offset = reader.Offset();
    reader.ReadLine(line, fields);
    lines.push_back({offset, reader.FirstSourceLine(), line,
                     std::vector<std::string>(fields.begin(), fields.end())});
  }
  return lines;
}

TEST(LineReaderSeekTest, ASeekReadsTheLineThatBeganThereAndThoseAfterIt) {
  testing::TempDir dir;
  const std::string path = dir / "list.csv";
  // Over several 64 KiB blocks: a byte-order mark, quoted line breaks every 7th line, LF and
  // CR LF line ends.
  std::string bytes = "\xef\xbb\xbf";
  for (int i = 1; i <= 20000; ++i) {
    bytes += "name " + std::to_string(i) + "," + (i % 7 == 0 ? "\"two\r\nlines\"" : "plain") +
             (i % 2 == 0 ? "\n" : "\r\n");
  }
  testing::WriteBytes(path, bytes);
  for (const LineRules rules : {LineRules::kPlain, LineRules::kCsv}) {
    SCOPED_TRACE(rules == LineRules::kCsv ? "spreadsheet" : "window's");
    SourceReading reading;
    reading.rules = rules;
    std::unique_ptr<LineReader> reader = MakeLineReader(reading);
    reader->Open(path);
    const std::vector<Read> all = ReadAll(*reader);
    ASSERT_GT(all.size(), 1000u);
    for (const size_t at :
         {all.size() - 1, size_t{0}, all.size() / 2, size_t{1}, size_t{6}, size_t{777}}) {
      reader->Seek(all[at].offset, all[at].sourceLine);
      std::string line;
      FieldList fields;
      for (size_t i = at; i < std::min(all.size(), at + 3); ++i) {
        ASSERT_FALSE(reader->AtEnd()) << i;
        EXPECT_EQ(reader->Offset(), all[i].offset) << i;
        reader->ReadLine(line, fields);
        EXPECT_EQ(line, all[i].line) << i;
        EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), all[i].fields) << i;
        EXPECT_EQ(reader->FirstSourceLine(), all[i].sourceLine) << i;
      }
    }
    reader->Close();
  }
}

}  // namespace
}  // namespace quorvane
