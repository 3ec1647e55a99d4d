// The judgements the pre-flight check makes over a file's lines: column counts, another
// delimiter, a header row, decimal commas, and where a Ctrl-Z hides bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "import/preflight/ColumnCounts.h"
#include "import/preflight/DecimalCommaGuess.h"
#include "import/preflight/HeaderRow.h"
#include "import/reading/CtrlZTail.h"
#include "import/reading/DelimiterGuess.h"
#include "import/reading/FileSurvey.h"
#include "import/reading/SourceReader.h"
#include "import/reading/SplitLine.h"

namespace quorvane {
namespace {

// Keeps the order of the warnings, so comparing the result checks the sequence as well as the
// wording.
std::vector<std::string> Texts(const std::vector<CheckWarning>& warnings) {
  std::vector<std::string> texts;
  for (const CheckWarning& warning : warnings) texts.push_back(warning.text);
  return texts;
}

TEST(ColumnCountsTest, NamesTheLinesThatDifferFromTheMostCommonCount) {
  struct Case {
    const char* name;
    std::vector<size_t> counts;  // of lines 1, 2, ...
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"all alike", {3, 3, 3}, {}},
      {"one line", {5}, {}},
      {"one short line", {3, 2, 3}, {"line 2 has 2 columns; most lines (2 of 3) have 3 columns"}},
      {"two kinds, in the order of their first line",
       {3, 4, 3, 1, 3, 4},
       {"lines 2 and 6 have 4 columns; most lines (3 of 6) have 3 columns",
        "line 4 has 1 column; most lines (3 of 6) have 3 columns"}},
      {"a tie goes to the larger count",
       {1, 2},
       {"line 1 has 1 column; most lines (1 of 2) have 2 columns"}},
      {"three named", {2, 1, 1, 1}, {"line 1 has 2 columns; most lines (3 of 4) have 1 column"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColumnCounts counts;
    // Line numbers are 1-based while the vector is 0-based, hence the added 1.
    for (size_t i = 0; i < c.counts.size(); ++i)
      counts.Add(static_cast<int64_t>(i) + 1, c.counts[i]);
    EXPECT_EQ(Texts(counts.Differing()), c.warnings);
  }
}

TEST(ColumnCountsTest, PastAFewDozenLinesTheRestAreCounted) {
  ColumnCounts counts;
  // Every tenth line gets 2 columns, so 100 of the 1000 lines differ from the 900 that have 3.
  for (int64_t line = 1; line <= 1000; ++line) counts.Add(line, line % 10 == 0 ? 2 : 3);
  std::string named = "lines 10";
  for (int line = 20; line <= 360; line += 10) named += ", " + std::to_string(line);
  EXPECT_EQ(Texts(counts.Differing()),
            std::vector<std::string>{named + " and 64 more have 2 columns; most lines (900 of "
                                             "1000) have 3 columns"});
}

TEST(ColumnCountsTest, KeepsABoundedNumberOfCounts) {
  ColumnCounts counts;
  // Five more distinct counts than the object keeps, so that the overflow is reached whatever
  // kMaxCounts is, as long as it is at least 7.
  const int64_t kinds = static_cast<int64_t>(ColumnCounts::kMaxCounts) + 5;
  for (int64_t line = 1; line <= kinds; ++line) counts.Add(line, static_cast<size_t>(line));
  for (int64_t line = kinds + 1; line <= kinds + 3; ++line) counts.Add(line, 7);
  const std::vector<CheckWarning> warnings = counts.Differing();
  EXPECT_EQ(counts.MostCommon(), 7u);
  // The kept counts without 7 give kMaxCounts - 1 warnings, and one more sums up the 5 lines whose
  // counts found no room. The check is an ASSERT because back() below needs a warning to exist.
  ASSERT_EQ(warnings.size(), ColumnCounts::kMaxCounts);  // every kept count but 7, and the rest
  EXPECT_EQ(warnings.back().text, "5 more lines have yet other column counts; most lines (4 of " +
                                      std::to_string(kinds + 3) + ") have 7 columns");
}

TEST(DelimiterGuessTest, AnotherDelimiterThatSplitsTheLinesEvenly) {
  struct Case {
    const char* name;
    char chosen;
    std::vector<std::string> lines;
    std::string hint;  // "" for none
  };
  // The hint needs the same number of the other delimiter on at least nine lines of ten. In the
  // uneven case the four lines hold 1, 1, 0 and 2 semicolons, so only 2 of 4 agree. A chosen comma
  // found in a line rules the hint out, unless every comma stands between digits: "0,35" passes,
  // but the comma in "Chips, salted" does not.
  const Case cases[] = {
      {"semicolons",
       ',',
       {"a;b;c", "d;e;f"},
       "no line holds a comma, but 2 of 2 hold 2 semicolons: the file looks semicolon-delimited "
       "(3 columns); with --delimiter ';' it is read so"},
      {"vertical bars",
       ',',
       {"a|b", "c|d", "e|f"},
       "no line holds a comma, but 3 of 3 hold 1 vertical bar: the file looks "
       "vertical bar-delimited (2 columns); with --delimiter '|' it is read so"},
      {"tabs when commas are chosen",
       ',',
       {"a\tb", "c\td"},
       "no line holds a comma, but 2 of 2 hold 1 tab: the file looks tab-delimited (2 columns); "
       "with --tab it is read so"},
      {"commas when tabs are chosen",
       '\t',
       {"a,b,c"},
       "no line holds a tab, but 1 of 1 holds 2 commas: the file looks comma-delimited (3 "
       "columns); without --tab it is read so"},
      {"the chosen delimiter splits a line", ',', {"a;b;c", "d,e;f;g"}, ""},
      {"uneven on more than a tenth of the lines", ',', {"a;b", "c;d", "e", "f;g;h"}, ""},
      {"even on nine lines of ten",
       ',',
       {"a;b", "a;b", "a;b", "a;b", "a;b", "a;b", "a;b", "a;b", "a;b", "a"},
       "no line holds a comma, but 9 of 10 hold 1 semicolon: the file looks semicolon-delimited "
       "(2 columns); with --delimiter ';' it is read so"},
      {"one column and no other delimiter", ',', {"Ann", "Bob"}, ""},
      {"semicolons with decimal commas on every line",
       ',',
       {"Name;Cost;Price", "Cola;0,35;0,99", "Chips;1,10;2,49"},
       "every comma stands between digits, as decimal commas do, and 3 of 3 hold 2 semicolons: "
       "the file looks semicolon-delimited (3 columns) with decimal commas: read it with "
       "--delimiter ';' and --locale of a country that writes them (e.g. --locale de_DE)"},
      {"a comma not between digits is a delimiter", ',', {"Cola;0,35", "Chips, salted;1,10"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A guess gathers its evidence over all lines added, so each case starts with a new one.
    DelimiterGuess guess(c.chosen);
    for (const std::string& line : c.lines) guess.Add(line);
    const auto hint = guess.Hint();
    // No hint is turned into an empty text, which lets one comparison cover both outcomes.
    EXPECT_EQ(hint ? hint->text : std::string(), c.hint);
  }
}

TEST(HeaderRowTest, TitlesOfThePage) {
  // Captions and field names are given side by side, and a text may match either kind.
  const HeaderRow header({"Customer Name", "Address #1", "City", "name", "address1", "zip"});
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> matches;
  };
  // At least half of the non-empty texts must match: 1 of 2 is enough, 1 of 3 is not, and
  // "City,,," counts as 1 of 1. Case, signs, spaces, quotes and the byte-order mark are ignored
  // for matching, yet the matches come back exactly as the line has them.
  const Case cases[] = {
      {"captions", "Customer Name,City", {"Customer Name", "City"}},
      {"field names in any case, quoted, with a byte-order mark",
       "\xef\xbb\xbf\"NAME\",Address1,ZIP",
       {"\xef\xbb\xbf\"NAME\"", "Address1", "ZIP"}},
      {"signs and spaces do not count", "address 1,c-i-t-y", {"address 1", "c-i-t-y"}},
      {"half of the texts", "Name,Phone", {"Name"}},
      {"less than half", "Name,Phone,Email", {}},
      {"data", "Ann Smith,Boston,02134", {}},
      {"empty fields do not count", "City,,,", {"City"}},
      {"nothing at all", ",,", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> found;
    for (const std::string_view text : header.Matches(SplitLine(c.line, ','))) {
      found.emplace_back(text);
    }
    EXPECT_EQ(found, c.matches);
  }
}

TEST(DecimalCommaGuessTest, WholeNumbersFollowedByTwoDigitsOnHalfTheLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool hint;
  };
  // A price of 2,00 in a comma-delimited line splits into "2" and "00", so the sign looked for is
  // a whole number in the column followed by exactly two digits in the next. One such line of two
  // gives the hint, one of three does not. With "Saw,2" there is no next field to look at.
  const Case cases[] = {
      {"every price split", {"Saw,2,00,Acme", "Axe,7,50,Acme"}, true},
      {"half of them", {"Saw,2,00,Acme", "Axe,7.5,Acme"}, true},
      {"fewer than half", {"Saw,2,00,Acme", "Axe,7.5,Acme", "Hoe,3.25,Acme"}, false},
      {"decimals that are not two digits", {"Saw,2,0,Acme", "Axe,7,500,Acme"}, false},
      {"a whole part that is no number", {"Saw,2.5,00,Acme"}, false},
      {"the column is the last", {"Saw,2"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The column number is 1-based: in "Saw,2,00,Acme" column 2 is the "2".
    DecimalCommaGuess guess({{2, "price"}});
    for (size_t i = 0; i < c.lines.size(); ++i) {
      guess.Add(static_cast<int64_t>(i) + 1, SplitLine(c.lines[i], ','));
    }
    // Only the presence of a hint is checked here, not its wording.
    EXPECT_EQ(guess.Hint().has_value(), c.hint);
  }
}

// Where the Ctrl-Z stands that ended a reading by the import's own reader, and how many bytes it
// hides; the reading gives the lines and their bytes.
TEST(CtrlZTailTest, FindsTheCtrlZThatEndedTheReading) {
  struct Case {
    const char* name;
    std::string bytes;
    bool found;
    // The 0-based position of the Ctrl-Z in the file, with the bytes of line ends counted.
    int64_t offset;
    // How many bytes follow the Ctrl-Z, not counting itself.
    int64_t after;
  };
  // Some literals are split after \x1a because a hex escape takes in every hex digit that follows,
  // so "\x1ab" would not be a Ctrl-Z and a "b". In "inside a line", "Ann" with CR LF is 5 bytes
  // and "Bo" 2, which puts the Ctrl-Z at offset 7; "b", CR LF, "Cy" and CR LF are the 7 bytes
  // after it.
  const Case cases[] = {
      {"no Ctrl-Z", "a\r\nb\r\n", false, 0, 0},
      {"no Ctrl-Z, no line end at the end", "a\r\nbc", false, 0, 0},
      {"inside a line",
       "Ann\r\nBo\x1a"
       "b\r\nCy\r\n",
       true, 7, 7},
      {"after CR LF", "a\r\n\x1azz", true, 3, 2},
      {"after a lone CR", "a\rb\r\x1az", true, 4, 1},
      {"the last byte", "a\r\nb\x1a", true, 4, 0},
      {"the first byte",
       "\x1a"
       "abc",
       true, 0, 3},
      {"after empty lines",
       "\r\n\r\n\r\x1a"
       "x",
       true, 5, 1},
      {"a second Ctrl-Z further on",
       "a\x1a"
       "b\x1a"
       "c",
       true, 1, 3},
  };
  // An array rather than a pointer to a literal, since mkstemp writes the real name over the X's.
  // From then on pattern is the path of the file.
  char pattern[] = "/tmp/quorvane-ctrlz-XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  // Only the name is needed; each case opens the file again by its path.
  close(fd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The unnamed stream is destroyed at the end of this statement, so the bytes are written out
    // before the reader opens the file. Truncating removes what the previous case left.
    std::ofstream(pattern, std::ios::binary | std::ios::trunc) << c.bytes;
    SourceReader reader;
    reader.Open(pattern);
    int64_t lines = 0;
    int64_t bytes = 0;
    std::string line;
    // The totals must come from a real reading, because FindCtrlZStop works back from them to the
    // place where that reading ended.
    while (!reader.AtEnd()) {
      reader.ReadLine(line);
      ++lines;
      bytes += static_cast<int64_t>(line.size());
    }
    reader.Close();
    const auto stop = FindCtrlZStop(pattern, lines, bytes);
    // Stops the test on a mismatch, so past the next line both sides have a stop and its members
    // can be read. The zeros in the cases without a Ctrl-Z are never compared.
    ASSERT_EQ(stop.has_value(), c.found);
    if (!stop) continue;
    EXPECT_EQ(stop->offset, c.offset);
    EXPECT_EQ(stop->after, c.after);
  }
  unlink(pattern);
}

TEST(FileSurveyTest, LineFeedsAndAByteOrderMark) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // as the reader gives them
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a file of LF-ended lines is one line",
       {"a,b\nc,d\n"},
       {"line 1 holds 2 line feeds and is the only line: the file's lines end in LF alone, which "
        "the import reads as one line, one record; save it with CR LF line ends",
        "this looks like a spreadsheet's CSV export (lines that end in LF): read it with --csv"}},
      {"a line feed in one line of several",
       {"a,b", "c\nd,e"},
       {"line 2 holds 1 line feed: lines that end in LF alone are read as one line",
        "this looks like a spreadsheet's CSV export (lines that end in LF): read it with --csv"}},
      {"a UTF-8 byte-order mark",
       {"\xef\xbb\xbf"
        "a,b",
        "c,d"},
       {"line 1, column 1: begins with a UTF-8 byte-order mark (\\xef\\xbb\\xbf), which is not "
        "read as one: it stays at the start of the value",
        "this looks like a spreadsheet's CSV export (a byte-order mark and UTF-8 text): read it "
        "with --csv --encoding utf-8"}},
      {"a mark that is not at the start of the file is UTF-8 text",
       {"a,b",
        "\xef\xbb\xbf"
        "c,d"},
       {"the file holds UTF-8 text: read it with --encoding utf-8"}},
      {"8-bit text that is no UTF-8", {"M\xfcller,b"}, {}},
      {"quoted fields",
       {"\"Lee, Ann\",b"},
       {"this looks like a spreadsheet's CSV export (quoted "
        "fields): read it with --csv"}},
      {"empty lines count no columns", {"a,b", "", "c,d", ""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileSurvey survey(',', [](int) { return std::string(); });
    std::vector<std::string> found;
    // (the window's reading; the spreadsheet's below)
    const WarningSink sink = [&](const CheckWarning& warning) { found.push_back(warning.text); };
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // The survey is told whether this is the only line of the file, which decides between the
      // two wordings for line feeds.
      survey.Add(static_cast<int64_t>(i) + 1, c.lines[i], SplitLine(c.lines[i], ','),
                 c.lines.size() == 1, sink);
    }
    // The hints on how to read the file rest on all the lines, so they come only after the last
    // one is added.
    survey.Finish(sink);
    EXPECT_EQ(found, c.warnings);
  }
}

// Under the spreadsheet's reading, line feeds inside a line are quoted ones, and what it already
// reads right is not hinted at; what it lacks is.
TEST(FileSurveyTest, TheSpreadsheetReadingIsHintedOnlyWhatItLacks) {
  SourceReading csv;
  // The header and encoding settings are left as they are, so those two are what the hint should
  // ask for.
  csv.rules = LineRules::kCsv;
  FileSurvey survey(csv, [](int) { return std::string(); });
  std::vector<std::string> found;
  const WarningSink sink = [&](const CheckWarning& warning) { found.push_back(warning.text); };
  survey.hint().NoteHeaderRow();
  // The fields as the spreadsheet's reading gives them: outer quotes gone, doubled quotes made
  // single, and the CR LF kept inside the value. The raw line is passed to Add beside them.
  const std::vector<std::string> fields = {"M\xc3\xbcller\r\nApt 4", "\"q\""};
  const FieldList list(fields.begin(), fields.end());
  survey.Add(2, "\"M\xc3\xbcller\r\nApt 4\",\"\"\"q\"\"\"", list, false, sink);
  survey.Finish(sink);
  EXPECT_EQ(found, std::vector<std::string>{"the file holds a header row and UTF-8 text: read it "
                                            "with --header --columns auto --encoding utf-8"});
  // With both settings made, the same header note and the same line must bring no warning at all.
  csv.header = true;
  csv.encoding = TextEncoding::kUtf8;
  FileSurvey right(csv, [](int) { return std::string(); });
  // The sink still writes to this vector, so the first survey's hint has to go before the second
  // one runs.
  found.clear();
  right.hint().NoteHeaderRow();
  right.Add(2, "\"M\xc3\xbcller\r\nApt 4\",\"\"\"q\"\"\"", list, false, sink);
  right.Finish(sink);
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(found.empty()) << found.front();
}

}  // namespace
}  // namespace quorvane
