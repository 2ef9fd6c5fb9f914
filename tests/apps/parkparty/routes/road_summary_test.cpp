// The summary's reading of screen texts and its lines: figures come out of rich text, the ranks
// and party lines are what players of one match compare, and legs not played are said plainly;
// the command line's routes and party plans.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/parkparty/road_autopilot.h"
#include "apps/parkparty/road_summary.h"

namespace {

using parkparty::FirstNumber;
using parkparty::RoadSummary;

// Text inside angle brackets is passed over whole, digits included, and the number ends at the
// first character that is not a digit. A text without a usable number gives nullopt, never 0.
TEST(RoadSummary, FirstNumberSkipsTagsAndKeepsTheSign) {
  struct Case {
    const char* text;
    std::optional<long long> number;
  };
  // The comma ends the number, so "1,250" reads as 1. The 22 in the size tag and the 2 in "coin2"
  // lie inside tags and do not count, which leaves 3 and 30. Twenty nines exceed what a long long
  // holds and give nullopt instead of a wrapped value.
  for (const Case& c : {Case{"1,250", 1}, Case{"<size=22>3</size><size=60%>rd</size>", 3}, Case{"", std::nullopt},
                        Case{"---", std::nullopt}, Case{"<sprite=\"icons\" name=\"coin2\">+30", 30},
                        Case{"-12 pt", -12}, Case{"120<size=22> pt</size>", 120}, Case{"99999999999999999999", std::nullopt}})
    EXPECT_EQ(FirstNumber(c.text), c.number) << c.text;
}

TEST(RoadSummary, LinesNameEveryFigureAndTheLegsNotPlayed) {
  RoadSummary s;
  s.route = "road";
  s.playerName = "Mika";
  s.coinsBefore = 100;
  s.coinsAfter = 160;
  s.legsPlayed = {"title", "point match"};
  s.legsMissed = {"single (this build has no _singleSelectMenu)"};
  // Round 2 has -1 for both rank and points, which stands for not read: its line stops after the
  // name, yet it still counts in "rounds 2".
  s.rounds = {{1, "Castle", 4, 40}, {2, "Ring", -1, -1}};
  s.matchRank = 2;
  s.matchPoints = 75;
  s.rewards = {{"coin", 60}};
  s.ranks = {{1, "Aoi", 90}, {2, "Mika", 75}};
  const auto lines = s.Lines();
  // Whole lines are compared, so a change of wording, order or punctuation in Lines() fails here.
  auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("summary > route road, player Mika"));
  EXPECT_TRUE(has("summary > legs played: title, point match"));
  EXPECT_TRUE(has("summary > leg not played: single (this build has no _singleSelectMenu)"));
  EXPECT_TRUE(has("summary > coins before 100, after 160"));
  EXPECT_TRUE(has("summary > rounds 2"));
  EXPECT_TRUE(has("summary > round 1: Castle, rank 4, 40 pt so far"));
  EXPECT_TRUE(has("summary > round 2: Ring"));
  EXPECT_TRUE(has("summary > match rank 2, points 75"));
  EXPECT_TRUE(has("summary > rewards coin x60"));
  EXPECT_TRUE(has("summary > ranks 1 Aoi 90 pt | 2 Mika 75 pt"));
  // The one entry in legsMissed goes with an incomplete summary; the summary with no legs at all,
  // in UnreadCoinsShowAsUnknown, counts as complete.
  EXPECT_FALSE(s.complete());
  EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("party") != std::string::npos; }))
      << "a match found through the lobby shows no party";
  // Lines() reads the fields as they are at the call, so it is called again once the party is set;
  // `lines` above keeps the text without it.
  s.partyHost = "Ada";
  s.partyMembers = {"Ben", "Cho"};
  const auto party = s.Lines();
  EXPECT_NE(std::find(party.begin(), party.end(), "summary > party host Ada, members Ben, Cho"), party.end());
}

// What went wrong, and a result that never showed, are said as such (not as "0 stars").
TEST(RoadSummary, ErrorsAndResultsThatNeverShowedAreSaid) {
  RoadSummary s;
  s.route = "single";
  // The level is set but singleStars is not, which is what makes the line say "no result".
  s.singleLevel = 1;
  s.errors = {"the game showed \"Could not connect.\", answered retry (retry 2), went back to the title"};
  s.seasonExp = "+84 Exp";
  s.seasonLevel = "Lv 2";
  s.gifts = {"Coins x 30", "Gem x 5"};
  const auto lines = s.Lines();
  auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("summary > single level 1: no result (it never showed)"));
  EXPECT_TRUE(has("summary > error: the game showed \"Could not connect.\", answered retry (retry 2), went back to the title"));
  EXPECT_TRUE(has("summary > season experience +84 Exp, now Lv 2"));
  EXPECT_TRUE(has("summary > gifts Coins x 30, Gem x 5"));
  // Zero stars is a result that was read, unlike an unset value, so the line now gives stars and
  // time.
  s.singleStars = 0;
  s.singleTime = "0:41.200";
  const auto failed = s.Lines();
  EXPECT_NE(std::find(failed.begin(), failed.end(), "summary > single level 1: 0 stars, time 0:41.200"), failed.end());
}

TEST(RoadSummary, UnreadCoinsShowAsUnknown) {
  RoadSummary s;
  s.route = "none";
  const auto lines = s.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "summary > coins before ?, after ?"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "summary > legs played: none"), lines.end());
  EXPECT_TRUE(s.complete());
  // Each coin figure falls back in steps: the number if there is one, else the shown text in
  // quotes, else "?". Before has only its text and prints "Coins" in quotes; after has both, and
  // 30 wins over "Coins x 30".
  s.coinsBeforeShown = "Coins";
  s.coinsAfterShown = "Coins x 30";
  s.coinsAfter = 30;
  const auto shown = s.Lines();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "summary > coins before \"Coins\", after 30"), shown.end());
}

TEST(RoadRoute, NamesRoundTripAndUnknownNamesAreRefused) {
  using parkparty::RoadRoute;
  // The routes are listed by hand, so a new one is not checked until it is added here.
  for (RoadRoute r : {RoadRoute::None, RoadRoute::Road, RoadRoute::Match, RoadRoute::Single, RoadRoute::Park})
    EXPECT_EQ(parkparty::ParseRoadRoute(parkparty::RoadRouteName(r)), r);
  // Names match by exact case, and an empty name is refused instead of meaning None.
  EXPECT_EQ(parkparty::ParseRoadRoute("Road"), std::nullopt);
  EXPECT_EQ(parkparty::ParseRoadRoute(""), std::nullopt);
}

TEST(PartyPlan, HostsCountTheirGuestsAndGuestsNameTheirHost) {
  using parkparty::PartyPlan;
  using Role = PartyPlan::Role;
  // For a refused text `role` is nullopt, and its `guests` and `hostId` are never compared.
  struct Case {
    const char* text;
    std::optional<Role> role;
    int guests;
    const char* hostId;
  };
  // A host may expect 1 to 4 guests: both ends are accepted, 0 and 5 refused. "host:12" must not
  // pass as 1 with a digit left over, and a guest needs a host id after the colon.
  for (const Case& c : {Case{"host:2", Role::Host, 2, ""}, Case{"host:1", Role::Host, 1, ""}, Case{"host:4", Role::Host, 4, ""},
                        Case{"join:a1b2-c3", Role::Guest, 0, "a1b2-c3"}, Case{"host:0", std::nullopt, 0, ""},
                        Case{"host:5", std::nullopt, 0, ""}, Case{"host:", std::nullopt, 0, ""},
                        Case{"host:12", std::nullopt, 0, ""}, Case{"join:", std::nullopt, 0, ""},
                        Case{"Host:2", std::nullopt, 0, ""}, Case{"", std::nullopt, 0, ""}}) {
    SCOPED_TRACE(c.text);
    const std::optional<PartyPlan> plan = parkparty::ParsePartyPlan(c.text);
    // This has to come before the fields are read: past it, plan and role are both present or both
    // absent, so the dereferences below are valid.
    ASSERT_EQ(plan.has_value(), c.role.has_value());
    if (!plan) continue;
    EXPECT_EQ(plan->role, *c.role);
    EXPECT_EQ(plan->guests, c.guests);
    EXPECT_EQ(plan->hostId, c.hostId);
  }
}

}  // namespace
