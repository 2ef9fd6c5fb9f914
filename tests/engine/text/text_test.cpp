/*
 * Exercises the UTF conversions, the string helpers and the rich text strippers on UTF-8
 * std::string input. Lengths and substring positions are counted in UTF-16 units, so the tests mix
 * ASCII, three-byte characters and a surrogate pair to keep bytes, units and code points apart.
 * Malformed input is expected to turn into replacement characters instead of failing. The
 * strippers are tested as two separate rules: one removes known tags only, the other removes any
 * bracketed run.
 */
#include <gtest/gtest.h>

#include "engine/text/rich_text.h"
#include "engine/text/strings.h"
#include "engine/text/utf.h"

namespace engine::text {
namespace {

// Four UTF-8 bytes, two UTF-16 units and one code point, so the three ways of counting give
// different answers.
const char* kEmoji = "\xf0\x9f\x98\x80";   // U+1F600
const char* kNihon = "\xe6\x97\xa5\xe6\x9c\xac";  // two CJK characters
const char* kFffd = "\xef\xbf\xbd";

TEST(Utf, LengthsInUtf16Units) {
  struct Case {
    std::string text;
    // Expected counts; they differ only for text outside the basic plane, such as the emoji with 2
    // units and 1 code point.
    std::size_t utf16, codePoints;
  };
  const Case cases[] = {
      {"", 0, 0}, {"abc", 3, 3}, {kNihon, 2, 2}, {kEmoji, 2, 1}, {std::string("a") + kEmoji + "b", 4, 3},
      {"\xc3\xa9t\xc3\xa9", 3, 3},  // é t é
      {"\xe2\x82\xac", 1, 1},        // euro sign
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16Length(c.text), c.utf16) << c.text;
    EXPECT_EQ(CodePointCount(c.text), c.codePoints) << c.text;
    // Utf16Length has to agree with the size of the real conversion, or offsets computed from it
    // would drift.
    EXPECT_EQ(Utf8ToUtf16(c.text).size(), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.text)), c.text);
  }
  // 0x1F600 minus 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D, and
  // its lower ten, 0x200, added to 0xDC00 give 0xDE00.
  EXPECT_EQ(Utf8ToUtf16(kEmoji), (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
  EXPECT_EQ(Utf8ToCodePoints(std::string("a") + kEmoji), (std::u32string{U'a', U'\U0001F600'}));
  EXPECT_EQ(CodePointsToUtf8(U"a\U0001F600"), std::string("a") + kEmoji);
}

TEST(Utf, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    std::string bad;
    std::string expected;
  };
  const std::string r = kFffd;
  // Each offending byte yields its own replacement character, not one per broken sequence: the
  // truncated pair e6 97 gives two. Decoding picks up again at the next good byte, so the final
  // "a" survives. That literal is split in two because a hex escape would otherwise swallow the
  // letter.
  const Case cases[] = {
      {"\xff", r},
      {"a\x80z", "a" + r + "z"},                   // stray continuation byte
      {"\xe6\x97", r + r},                         // truncated sequence
      {"\xc0\xaf", r + r},                         // overlong '/'
      {"\xed\xa0\x80", r + r + r},                 // encoded surrogate
      {"\xf4\x90\x80\x80", r + r + r + r},         // above U+10FFFF
      {"\xe6\x97" "a", r + r + "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SanitizeUtf8(c.bad), c.expected);
    EXPECT_FALSE(IsValidUtf8(c.bad));
    // The length is taken from the unsanitized text, so measuring must apply the same replacement
    // rule. Units equal code points here because nothing in the expected strings needs a surrogate
    // pair.
    EXPECT_EQ(Utf16Length(c.bad), CodePointCount(c.expected));
  }
  EXPECT_TRUE(IsValidUtf8(kFffd));  // a real replacement character is fine
  EXPECT_TRUE(IsValidUtf8(std::string(kNihon) + kEmoji));
  // Lone surrogates on the UTF-16 side.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xD83D)}), r);
  // A low surrogate with no high one before it costs only itself; the following letter is kept.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t(0xDE00), u'a'}), r + "a");
}

TEST(Utf, SubstringByUtf16Units) {
  // Seven UTF-16 units would be wrong here: the emoji takes two and the other four characters one
  // each, which makes six, so index 6 is exactly the end.
  std::string s = std::string("a") + kEmoji + "b" + kNihon;  // units: a, hi, lo, b, nichi, hon
  EXPECT_EQ(Utf16Substring(s, 1, 2), kEmoji);
  EXPECT_EQ(Utf16Substring(s, 0, 1), "a");
  // Without a length the substring runs to the end.
  EXPECT_EQ(Utf16Substring(s, 3), std::string("b") + kNihon);
  EXPECT_EQ(Utf16Substring(s, 2, 2), std::string(kFffd) + "b");  // cut through the pair
  // A length beyond the end is cut short, and a start beyond it gives an empty string.
  EXPECT_EQ(Utf16Substring(s, 5, 100), "\xe6\x9c\xac");
  EXPECT_EQ(Utf16Substring(s, 6), "");
  EXPECT_EQ(Utf16Substring(s, 100, 3), "");
}

TEST(Utf, Classification) {
  EXPECT_TRUE(IsWhiteSpace(U' '));
  EXPECT_TRUE(IsWhiteSpace(U'\u3000'));  // ideographic space
  EXPECT_TRUE(IsWhiteSpace(U'\n'));
  EXPECT_FALSE(IsWhiteSpace(U'a'));
  EXPECT_TRUE(IsCjk(U'\u65E5'));
  EXPECT_TRUE(IsCjk(U'\u3042'));  // hiragana
  EXPECT_FALSE(IsCjk(U'A'));
  EXPECT_TRUE(IsAsciiHexDigit(U'f'));
  EXPECT_FALSE(IsAsciiHexDigit(U'g'));
}

TEST(Strings, Helpers) {
  EXPECT_EQ(Trim("  a b \t\n"), "a b");
  EXPECT_EQ(TrimStart("  a "), "a ");
  EXPECT_EQ(TrimEnd("  a "), "  a");
  EXPECT_EQ(Trim("xxaxx", "x"), "a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Split("a,b,,c", ','), (std::vector<std::string>{"a", "b", "", "c"}));
  // The double comma and the trailing comma each produce an empty piece, and both are dropped.
  EXPECT_EQ(Split("a,b,,c,", ',', SplitOptions::RemoveEmptyEntries), (std::vector<std::string>{"a", "b", "c"}));
  // Trimming comes before the empty check, so the last piece, which is only spaces, disappears
  // too.
  EXPECT_EQ(Split(" a , b ,  ", ',', SplitOptions::TrimAndRemoveEmpty), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Split("a::b", "::"), (std::vector<std::string>{"a", "b"}));
  // Empty input still yields one empty piece, so callers cannot take an empty vector for granted.
  EXPECT_EQ(Split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(Replace("aaa", "a", "bb"), "bbbbbb");
  EXPECT_EQ(Replace("abcabc", "bc", ""), "aa");
  // An empty search text matches nothing and leaves the input as it was.
  EXPECT_EQ(Replace("abc", "", "x"), "abc");
  EXPECT_EQ(ToLower("AbC\xc3\x89"), "abc\xc3\x89");  // non-ASCII untouched
  EXPECT_EQ(ToUpper("abc1"), "ABC1");
  EXPECT_TRUE(EqualsIgnoreCase("Speed", "sPEED"));
  EXPECT_EQ(Join(", ", std::vector<std::string>{"a", "b", "c"}), "a, b, c");
  EXPECT_EQ(Join(", ", std::vector<std::string>{}), "");
  EXPECT_TRUE(StartsWith("player_1", "player"));
  EXPECT_TRUE(EndsWith("file.json", ".json"));
  EXPECT_TRUE(IsNullOrEmpty(""));
  // The last three bytes are U+3000, so the check has to decode UTF-8 and not look at single
  // bytes.
  EXPECT_TRUE(IsNullOrWhiteSpace(" \t\xe3\x80\x80"));
  EXPECT_FALSE(IsNullOrWhiteSpace(" x "));
  EXPECT_EQ(Repeat("ab", 3), "ababab");
}

TEST(RichText, StripTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only known tag names are removed, in either letter case, and a tag may not span a line break.
  // <br> becomes a newline, and <noparse> protects the tags inside it. In "<<b>>" the inner tag
  // goes and the outer brackets stay, since the result is not scanned again.
  const Case cases[] = {
      {"<b>Bold</b> and <i>it</i>", "Bold and it"},
      {"120<size=22> pt</size>", "120 pt"},
      {"<size=60%>small</size>", "small"},
      {"<color=yellow>Gold</color>", "Gold"},
      {"<color=#FF0000>red</color><#00ff00>green", "redgreen"},
      {"<color=\"red\">q</color>", "q"},
      {"a <sprite=\"icons\" index=3> b", "a  b"},
      {"<sprite name=coin>x", "x"},
      {"line<br>next", "line\nnext"},
      {"<mspace=0.6em>12</mspace>%", "12%"},
      {"<pos=50%>x", "x"},
      {"<B>caps</B>", "caps"},
      {"a < b and c > d", "a < b and c > d"},
      {"I <3 you", "I <3 you"},
      {"<Player> joined", "<Player> joined"},
      {"<unknown=1>x</unknown>", "<unknown=1>x</unknown>"},
      {"<b", "<b"},
      {"<size=22\n>x", "<size=22\n>x"},
      {"<<b>>", "<>"},
      {"<noparse><b>raw</b></noparse>", "<b>raw</b>"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripRichText(c.in), c.out) << c.in;
}

TEST(RichText, RemoveAngleBracketRunsTakesAnyTag) {
  EXPECT_EQ(RemoveAngleBracketRuns("<b>Mia</b><Player>"), "Mia");
  EXPECT_EQ(RemoveAngleBracketRuns("a<b"), "a<b");
  EXPECT_EQ(RemoveAngleBracketRuns("a<\n>b"), "a<\n>b");
  // The run starts at the first "<" and ends at the next ">", so the second "<" is swallowed with
  // it.
  EXPECT_EQ(RemoveAngleBracketRuns("x<<y>z"), "xz");
}

}  // namespace
}  // namespace engine::text
