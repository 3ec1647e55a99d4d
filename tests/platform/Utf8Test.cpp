// Which bytes are valid UTF-8 characters, and the cut that splits none of them.
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

// Each row puts one text through both functions, so the length of the first character and the
// validity of the whole text are pinned side by side.
TEST(Utf8Test, CharacterLengthsAndValidity) {
  struct Case {
    const char* label;
    // A std::string carries its own length, so the row holding a zero byte is one byte long; a
    // plain literal would convert to an empty string.
    std::string bytes;
    // Counts bytes of the first character alone, and is 0 when none can be read: "M\xFCller" gives
    // 1 though the text as a whole is invalid.
    size_t firstLength;  // Utf8CharLength
    // Empty text is valid although its first length is 0, so a 0 alone does not mean bad bytes.
    bool valid;          // IsValidUtf8
  };
  // The rows sit on both sides of each limit: E0 A0 80 is U+0800, the lowest three-byte character,
  // while E0 9F BF would spell U+07FF, which DF BF already encodes.
  const Case cases[] = {
      {"empty", "", 0, true},
      {"ASCII", "ab", 1, true},
      {"byte 0", std::string(1, '\0'), 1, true},
      {"two bytes, lowest", "\xC2\x80", 2, true},
      {"two bytes, highest", "\xDF\xBF", 2, true},
      {"three bytes, lowest", "\xE0\xA0\x80", 3, true},
      {"three bytes, before the surrogates", "\xED\x9F\xBF", 3, true},
      {"three bytes, after the surrogates", "\xEE\x80\x80", 3, true},
      {"four bytes, lowest", "\xF0\x90\x80\x80", 4, true},
      {"four bytes, U+10FFFF", "\xF4\x8F\xBF\xBF", 4, true},
      {"overlong two bytes", "\xC0\xAF", 0, false},
      {"overlong two bytes with C1", "\xC1\xBF", 0, false},
      {"overlong three bytes", "\xE0\x9F\xBF", 0, false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, false},
      {"surrogate", "\xED\xA0\x80", 0, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, false},
      {"lead byte F5", "\xF5\x80\x80\x80", 0, false},
      {"byte FF", "\xFF", 0, false},
      {"lone continuation byte", "\x80", 0, false},
      {"sequence cut short", "\xE2\x82", 0, false},
      {"sequence broken by ASCII", "\xE2x\xAC", 0, false},
      {"Latin-1 text", "M\xFCller", 1, false},
      {"valid text, then a stray byte", "\xC3\xA9t\xC3\xA9\xE9", 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8CharLength(c.bytes), c.firstLength) << c.label;
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.label;
  }
}

TEST(Utf8Test, CutText) {
  struct Case {
    const char* label;
    std::string text;
    // A limit in bytes, not characters: 2 keeps just one of two two-byte characters.
    size_t size;
    std::string cut;
  };
  // Validity is judged on the whole text, not the part kept: "a\xC3\xA9" cut at 2 backs up to "a",
  // but with a stray FF behind it the same cut keeps "a\xC3".
  const Case cases[] = {
      {"shorter than the size", "abc", 5, "abc"},
      {"exactly the size", "abc", 3, "abc"},
      {"ASCII", "abcdef", 4, "abcd"},
      {"size 0", "\xC3\xA9", 0, ""},
      {"inside a two-byte character", "a\xC3\xA9", 2, "a"},
      {"inside a three-byte character", "a\xE2\x82\xAC", 3, "a"},
      {"inside a four-byte character", "a\xF0\x9F\x98\x80", 4, "a"},
      {"after a whole character", "\xC3\xA9\xC3\xA9", 2, "\xC3\xA9"},
      {"a first character wider than the size", "\xE2\x82\xAC", 2, ""},
      {"Latin-1 bytes", "\xE9\xE9\xE9", 2, "\xE9\xE9"},
      {"invalid text is cut at the size, even inside a sequence", "a\xC3\xA9\xFF", 2, "a\xC3"},
  };
  for (const Case& c : cases) EXPECT_EQ(CutText(c.text, c.size), c.cut) << c.label;
}

}  // namespace
}  // namespace quorvane
