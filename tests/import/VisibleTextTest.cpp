// How data is written to a terminal: every byte that would steer it or show nothing becomes an
// escape that reads back exactly; printable UTF-8 stays as it is.
#include "import/reading/VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

// Compares the text written for a terminal with the exact escapes expected, for single texts, for
// text of several lines and for quoted, shortened text. The last test covers the UTF-8 helpers,
// which tell whole sequences from broken ones.
TEST(VisibleTextTest, Escapes) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;  // unquoted
  };
  // A backslash is doubled so that a literal \x1b in the data cannot be mistaken for an escaped
  // byte. Valid UTF-8 is not enough to stay as it is: \xc2\x9b is a well-formed control character
  // and is escaped byte by byte, as is the stray \x9b after it.
  const Case cases[] = {
      {"plain ASCII", "Ann Smith, 12 Main St.", "Ann Smith, 12 Main St."},
      {"backslash", "C:\\dir", "C:\\\\dir"},
      {"a double quote outside quotes", "say \"hi\"", "say \"hi\""},
      {"tab, line feed, carriage return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"escape sequence that clears the screen", "\x1b[2J", "\\x1b[2J"},
      {"zero byte and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"C1 control, also as a raw byte", "\xc2\x9b\x9b", "\\xc2\\x9b\\x9b"},
      {"byte-order mark", "\xef\xbb\xbfName", "\\xef\\xbb\\xbfName"},
      {"zero-width space and direction marks", "a\xe2\x80\x8b\xe2\x80\x8e\xe2\x80\x8f",
       "a\\xe2\\x80\\x8b\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
      {"word joiner",
       "a\xe2\x81\xa0"
       "b",
       "a\\xe2\\x81\\xa0b"},
      {"direction override",
       "\xe2\x80\xae"
       "abc",
       "\\xe2\\x80\\xaeabc"},
      {"a character that merely starts like one", "\xe2\x80\x90", "\xe2\x80\x90"},
      {"cut UTF-8 sequence", "\xe2\x82", "\\xe2\\x82"},
      {"overlong form", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VisibleText(c.text), c.shown);
  }
}

// Only the line feed passes through; a carriage return before it is still escaped, so "\r\n" ends
// as a visible \r and a real line break.
TEST(VisibleTextTest, LinesKeepTheirLineFeeds) {
  EXPECT_EQ(VisibleLines("moved a\x1b[2J.adt back\nstopped: b\tc\r\n"),
            "moved a\\x1b[2J.adt back\nstopped: b\\tc\\r\n");
  EXPECT_EQ(VisibleLines(""), "");
  EXPECT_EQ(VisibleLines("\n\n"), "\n\n");
}

// The limit applies to characters before escaping, while the note at the end gives the byte length
// of the whole text. At exactly 30 nothing is cut and no note follows; at 31 the first 30 remain.
TEST(VisibleTextTest, QuotedAndShortened) {
  EXPECT_EQ(QuotedVisibleText("say \"hi\"", 30), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(QuotedVisibleText(std::string(31, 'x'), 30),
            "\"" + std::string(30, 'x') + "\"... (31 bytes)");
  EXPECT_EQ(QuotedVisibleText(std::string(30, 'x'), 30), "\"" + std::string(30, 'x') + "\"");
  // A UTF-8 character and an escaped byte each count as one.
  EXPECT_EQ(QuotedVisibleText("\xc3\xa9\x01z", 2), "\"\xc3\xa9\\x01\"... (4 bytes)");
}

TEST(VisibleTextTest, Utf8) {
  EXPECT_TRUE(IsUtf8(""));
  EXPECT_TRUE(IsUtf8("plain"));
  EXPECT_TRUE(IsUtf8("caf\xc3\xa9"));
  EXPECT_FALSE(IsUtf8("caf\xe9"));
  EXPECT_FALSE(IsUtf8("A\xc3"));
  // Measures only the sequence at the start, so the "!" is not counted; 0 means that no valid
  // sequence starts there.
  EXPECT_EQ(Utf8Length("\xf0\x9f\x98\x80!"), 4u);
  EXPECT_EQ(Utf8Length("\x80"), 0u);
}

}  // namespace
}  // namespace quorvane
