// The lobby filter grammar: our own parser, exact matching, canonical printing.
#include <gtest/gtest.h>

#include "services/net/lobby_filter.h"

namespace svc::net {
namespace {

PropertyMap Room(std::initializer_list<std::pair<const char*, Value>> props) {
  PropertyMap m;
  for (const auto& [k, v] : props) m.Set(k, v);
  return m;
}

TEST(NetLobbyFilter, TheGamesFiltersParseAndMatch) {
  // This room has no C3, so each condition on C3 is false for it: a missing key is a mismatch, not
  // an error.
  const PropertyMap point = Room({{"C0", Value("PointMatch")}, {"C1", Value("Match")}, {"C2", Value("None")}, {"C9", Value(int32_t(6))}});
  const PropertyMap party = Room({{"C0", Value("Party")}, {"C1", Value("Match")}, {"C2", Value("aB3dE5gH")},
                                  {"C3", Value(int32_t(2))}, {"C9", Value(int32_t(7))}});
  // Each text is matched against both rooms. Both ends of BETWEEN count, so C3 BETWEEN 2 AND 2
  // accepts the party room, whose C3 is 2. A filter without terms accepts every room.
  struct Case {
    const char* text;
    bool point, party;
  } cases[] = {
      {"C0 = \"PointMatch\" AND C1 = \"Match\" AND C2 = \"None\" AND C9 = 6", true, false},
      {"C0 = \"Party\" AND C1 = \"Match\" AND C2 = \"aB3dE5gH\" AND (C3 BETWEEN 0 AND 2) AND C9 = 7", false, true},
      {"C1 = \"Match\" AND C2 = \"None\" AND C9 = 6", true, false},
      {"", true, true},
      {"  ", true, true},
      {"C1=\"Match\"", true, true},
      {"C3 BETWEEN 2 AND 2", false, true},
      {"C3 BETWEEN 3 AND 9", false, false},
      {"C9 = \"6\"", false, false},  // kind mismatch is false
      {"Missing = 1", false, false},
      {"((((C9 = 6))))", true, false},
      {"\tC9\t=\t7\t", false, true},
  };
  for (const auto& c : cases) {
    std::string error;
    auto f = LobbyFilter::Parse(c.text, &error);
    ASSERT_TRUE(f) << c.text << ": " << error;
    EXPECT_EQ(f->Matches(point), c.point) << c.text;
    EXPECT_EQ(f->Matches(party), c.party) << c.text;
  }
}

TEST(NetLobbyFilter, RejectsEverythingOutsideTheGrammar) {
  const std::string longKey(33, 'k');
  const std::string longString = "k = \"" + std::string(65, 's') + "\"";
  std::string many;
  // Seventeen terms of five characters and sixteen separators of five make 165 characters, well
  // below the 513 blanks refused further down, so this text fails on its number of terms and not
  // on its length.
  for (int i = 0; i < 17; ++i) many += (i ? " AND " : "") + std::string("k = 1");
  // Several entries sit just past a limit: 2147483648 and -2147483649 are one outside int32, and
  // five parentheses are refused where the test above accepts four. Others show that AND must be
  // upper case and set off from a name or number, and that parentheses hold a single term.
  for (const std::string& text : std::vector<std::string>{
           "C0 = 'x'", "C0 = \"a\" OR 1 = 1", "C0 = \"a\" and C1 = 1", "C0 == 1", "C0 = \"unterminated", "C0 = \"a\"b\"",
           "C0 = \"tab\there\"", "1C = 1", longKey + " = 1", longString, "k = 2147483648", "k = -2147483649",
           "k = 12345678901", "k = -", "k BETWEEN 1 AND", "kBETWEEN 1 AND 2", "k BETWEEN1 AND 2", "(k = 1", "k = 1)",
           "(((((k = 1)))))", "(k = 1 AND j = 2)", many, "k = 1 AND", "AND k = 1", "k = 1ANDj = 2", "k = 1; DROP TABLE rooms",
           std::string(513, ' ')}) {
    std::string error;
    EXPECT_FALSE(LobbyFilter::Parse(text, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(NetLobbyFilter, IntegersCoverInt32AndMatchWiderKinds) {
  // The magnitude 2147483648 does not fit an int32, so the minimum cannot be parsed as a positive
  // int32 and then negated. Leading zeros are decimal: 007 is 7.
  auto f = LobbyFilter::Parse("a = -2147483648 AND b = 2147483647 AND c = 007 AND d BETWEEN -1 AND 1");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->Matches(Room({{"a", Value(int32_t(INT32_MIN))}, {"b", Value(int64_t(INT32_MAX))}, {"c", Value(int32_t(7))},
                               {"d", Value(int32_t(0))}})));
  // Differs from the map above only in b, so the bool alone causes the mismatch; true does not
  // count as an integer.
  EXPECT_FALSE(f->Matches(Room({{"a", Value(int32_t(INT32_MIN))}, {"b", Value(true)}, {"c", Value(int32_t(7))},
                                {"d", Value(int32_t(0))}})));
}

TEST(NetLobbyFilter, PrintedFormParsesToTheSameTerms) {
  for (const char* text : {"C0 = \"Party\" AND (C3 BETWEEN 0 AND 2) AND C9 = -0", "  x=1", "((k = \"a b\"))", ""}) {
    auto f = LobbyFilter::Parse(text);
    ASSERT_TRUE(f) << text;
    const std::string printed = f->ToString();
    // Printing may not lengthen the text. For "  x=1" the limit is five characters, which "x = 1"
    // just meets.
    EXPECT_LE(printed.size(), std::string(text).size() + 0) << printed;
    auto again = LobbyFilter::Parse(printed);
    ASSERT_TRUE(again) << printed;
    EXPECT_EQ(*again, *f);
    // Printing the reparsed filter must change nothing, so equal filters reached by this road have
    // one text.
    EXPECT_EQ(again->ToString(), printed);
  }
}

TEST(NetLobbyFilter, BuiltFiltersAreValidatedLikeText) {
  LobbyFilter ok;
  ok.Equals("C2", std::string("aB3dE5gH")).Between("C3", 0, 2);
  EXPECT_TRUE(ok.Valid());
  EXPECT_TRUE(ok.RequiresString("C2", "aB3dE5gH"));
  // A code carrying a quote stays one value, and is refused rather than spliced.
  LobbyFilter smuggled;
  // Pasted between quotes in a filter text, this would read C2 = "x" AND C1 = "y" and add a second
  // condition. As a term it stays a single string, which Valid refuses for its quotes.
  smuggled.Equals("C2", std::string("x\" AND C1 = \"y"));
  EXPECT_FALSE(smuggled.Valid());
  LobbyFilter badKey;
  badKey.Equals("C 2", 1);
  EXPECT_FALSE(badKey.Valid());
}

}  // namespace
}  // namespace svc::net
