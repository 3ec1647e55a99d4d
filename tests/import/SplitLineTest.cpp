// The split rules: one more field than delimiter bytes, no quoting, no trimming.
#include "import/reading/SplitLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// Feeds a table of short lines to both forms of SplitLine, the one that returns a list and the one
// that fills a list passed in, and expects the same fields from each. A second test builds longer
// lines and compares the result with a simple loop that cuts at the delimiter.
TEST(SplitLineTest, Rules) {
  struct Case {
    const char* name;
    std::string line;
    char delimiter;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"empty line", "", ',', {""}},
      {"no delimiter", "one field", ',', {"one field"}},
      {"three fields", "a,b,c", ',', {"a", "b", "c"}},
      {"leading delimiter", ",a", ',', {"", "a"}},
      {"trailing delimiter", "a,", ',', {"a", ""}},
      {"double delimiter", "a,,b", ',', {"a", "", "b"}},
      {"delimiter alone", ",", ',', {"", ""}},
      {"delimiters only", ",,,", ',', {"", "", "", ""}},
      {"spaces kept", " a , b ", ',', {" a ", " b "}},
      {"quotes do not protect", "\"a,b\",c", ',', {"\"a", "b\"", "c"}},
      {"equal fields all kept", "x,x,x", ',', {"x", "x", "x"}},
      {"tab splits, comma is text", "a,b\tc", '\t', {"a,b", "c"}},
      {"comma splits, tab is text", "a,b\tc", ',', {"a", "b\tc"}},
      {"bytes kept", std::string("\0\xff,\n\x80", 5), ',', {std::string("\0\xff", 2), "\n\x80"}},
  };
  // Starts with an entry of its own and is never emptied here, so a call that appended would
  // already fail at the empty line with {"stale", ""} instead of {""}.
  FieldList reused{"stale"};
  for (const Case& c : cases) {
    const FieldList fields = SplitLine(c.line, c.delimiter);
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), c.fields) << c.name;
    SplitLine(c.line, c.delimiter, reused);
    EXPECT_EQ(reused, fields) << c.name << ": the list is cleared first";
  }
}

// Long lines, with delimiters at many spacings and at both ends: the fields are those a plain
// byte-by-byte cut gives.
TEST(SplitLineTest, LongLinesAgreeWithAByteByByteCut) {
  for (size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 64u, 200u}) {
    for (size_t step : {1u, 2u, 5u, 15u, 16u, 17u, 40u}) {
      std::string line(length, 'x');
      for (size_t at = 0; at < length; at += step) line[at] = ';';
      // The step seldom lands on the last byte, so it is set by hand. Length 15 with step 40 has
      // delimiters at 0 and 14: an empty field, 13 x's, an empty field.
      line.back() = ';';
      // Begins with one empty field, since even a line without delimiters has one; back() is
      // therefore valid from the first byte.
      std::vector<std::string> expected(1);
      for (char c : line) {
        if (c == ';') {
          expected.emplace_back();
        } else {
          expected.back() += c;
        }
      }
      const FieldList fields = SplitLine(line, ';');
      EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), expected)
          << "length " << length << ", a delimiter every " << step;
    }
  }
}

}  // namespace
}  // namespace quorvane
