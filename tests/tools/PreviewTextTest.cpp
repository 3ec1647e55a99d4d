// The text of quorvane-import --preview made in the process: one line's numbered columns, and
// what a whole preview of a real file hands on, piece by piece, with what follows the lines.
#include "tools/PreviewText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "support/FileBytes.h"
#include "support/Raises.h"
#include "support/TempDir.h"
#include "support/WorkingDirectory.h"

namespace quorvane {
namespace {

// Calls the preview's text functions directly, without starting the tool, and compares their
// output byte for byte. One test formats single lines from ready-made fields; the next runs whole
// previews of small files and records each piece passed to the callback, so that the division into
// pieces is fixed as well as the text. The last covers a file that is not there.
TEST(PreviewText, NumbersTheColumnsOfOneLine) {
  const struct {
    const char* name;
    long number;
    FieldList fields;
    std::string text;
  } cases[] = {
      {"one column", 1, {"Ann"}, "line 1: 1 column\n    1  \"Ann\"\n"},
      {"an empty field", 4, {""}, "line 4: 1 column\n    1  \"\"\n"},
      {"two columns", 12, {"a", "b"}, "line 12: 2 columns\n    1  \"a\"\n    2  \"b\"\n"},
      {"ten columns: the numbers right-aligned one place further",
       2,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       "line 2: 10 columns\n     1  \"1\"\n     2  \"2\"\n     3  \"3\"\n     4  \"4\"\n"
       "     5  \"5\"\n     6  \"6\"\n     7  \"7\"\n     8  \"8\"\n     9  \"9\"\n"
       "    10  \"10\"\n"},
      {"what a terminal would not show is escaped",
       1,
       {"a\tb", "\"q\"", "C:\\d", "\x1b[2J"},
       "line 1: 4 columns\n    1  \"a\\tb\"\n    2  \"\\\"q\\\"\"\n    3  \"C:\\\\d\"\n"
       "    4  \"\\x1b[2J\"\n"},
      {"a long value is cut to 30 characters, with its length",
       1,
       {std::string_view("abcdefghijklmnopqrstuvwxyz0123456789")},
       "line 1: 1 column\n    1  \"abcdefghijklmnopqrstuvwxyz0123\"... (36 bytes)\n"},
  };
  for (const auto& c : cases) {
    // Column numbers are padded to the widest one: up to nine columns they fill five places, with
    // ten columns six, so "1" gets one more blank and lines up with "10". The cut value keeps 26
    // letters and 4 digits, 30 characters, and gives the full length of 36 bytes after it.
    EXPECT_EQ(PreviewLineText(c.number, c.fields), c.text) << c.name;
  }
}

// A file's bytes with the arguments for its preview. The expected pieces are kept apart and not
// joined, since a changed division would otherwise go unseen.
struct PreviewCase {
  const char* name;
  std::string bytes;
  bool tab;
  // The most lines to show, not the number in the file. Two lines with a limit of 2 give no
  // closing note; a third line does.
  long lines;
  std::vector<std::string> pieces;  // what write is handed, in order
};

TEST(PreviewText, HandsOnEachLineShownThenWhatFollows) {
  // Whatever follows the lines arrives as a single piece, with the note about more lines ahead of
  // the warnings. Warnings count the lines shown alone: with a limit of 2, the file of three lines
  // still says "1 of 2".
  const PreviewCase cases[] = {
      {"every line of a short file",
       "a,b\r\nc,d\r\n",
       false,
       10,
       {"line 1: 2 columns\n    1  \"a\"\n    2  \"b\"\n",
        "line 2: 2 columns\n    1  \"c\"\n    2  \"d\"\n"}},
      {"as many lines as asked, then that more follow",
       "1\r\n2\r\n3\r\n",
       false,
       2,
       {"line 1: 1 column\n    1  \"1\"\n", "line 2: 1 column\n    1  \"2\"\n",
        "(more lines follow; --lines N shows N)\n"}},
      {"exactly as many lines as asked: nothing follows",
       "1\r\n2\r\n",
       false,
       2,
       {"line 1: 1 column\n    1  \"1\"\n", "line 2: 1 column\n    1  \"2\"\n"}},
      {"an empty file has no lines", "", false, 10, {"in.txt has no lines\n"}},
      {"cut at the tab, a comma is text",
       "Tools\tHammer, big\r\n",
       true,
       10,
       {"line 1: 2 columns\n    1  \"Tools\"\n    2  \"Hammer, big\"\n"}},
      {"the warnings about the lines shown come after them",
       "Ann,Boston,MA\r\nBob\r\n",
       false,
       10,
       {"line 1: 3 columns\n    1  \"Ann\"\n    2  \"Boston\"\n    3  \"MA\"\n",
        "line 2: 1 column\n    1  \"Bob\"\n",
        "warning: line 2 has 1 column; most lines (1 of 2) have 3 columns\n"}},
      {"more lines and a warning: the note first",
       "a,b\r\nc\r\nd\r\n",
       false,
       2,
       {"line 1: 2 columns\n    1  \"a\"\n    2  \"b\"\n", "line 2: 1 column\n    1  \"c\"\n",
        "(more lines follow; --lines N shows N)\n"
        "warning: line 2 has 1 column; most lines (1 of 2) have 2 columns\n"}},
  };
  for (const PreviewCase& c : cases) {
    testing::TempDir dir;
    testing::WriteBytes(dir / "in.txt", c.bytes);
    // The preview repeats the name it was given, as in "in.txt has no lines", so the file is
    // opened by its bare name from inside its directory. Being declared after dir, this object is
    // destroyed before it.
    const testing::WorkingDirectory here(dir.path());
    std::vector<std::string> pieces;
    WritePreview("in.txt", c.tab, c.lines,
                 [&](const std::string& piece) { pieces.push_back(piece); });
    EXPECT_EQ(pieces, c.pieces) << c.name;
  }
}

TEST(PreviewText, RaisesTheReadersErrorForAFileItCannotRead) {
  testing::TempDir dir;
  std::vector<std::string> pieces;
  // The error has to come out of WritePreview as an EInOutError; the function does not turn it
  // into text for the callback.
  EXPECT_TRUE(testing::Raises<EInOutError>(
      [&] {
        WritePreview(dir / "missing.txt", false, 10,
                     [&](const std::string& piece) { pieces.push_back(piece); });
      },
      "File not found"));
  // The failure comes before the first piece, so a caller that prints as it goes has printed
  // nothing.
  EXPECT_TRUE(pieces.empty());
}

}  // namespace
}  // namespace quorvane
