// The autopilot's routes from the title, in-process on the simulated clock: each ends at home
// unstuck, plays every leg whose screens the build has, and its summary's figures are the
// backend's records.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/parkparty/road_autopilot.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "tests/game/screens/title_home_test_support.h"

namespace sctest {
namespace {

using parkparty::RoadAutopilot;
using parkparty::RoadRoute;

class RoadTest : public ScreensTest {
 protected:
  engine::Ref<RoadAutopilot> pilot;

  void Play(RoadRoute route) {
    StartTitle();
    pilot = RoadAutopilot::Create(route, "Mika");
    ASSERT_TRUE(Until([&] { return !pilot || pilot->isDone; }, 2000.0)) << "the route never ended";
    ASSERT_TRUE(pilot) << "the autopilot did not survive the scene loads";
    for (const std::string& line : pilot->summary.Lines()) std::printf("%s\n", line.c_str());
    if (pilot->isStuck) ADD_FAILURE() << "the route stopped; the game's last lines:\n" << LastLog();
  }
  void TearDown() override {
    if (pilot) engine::DestroyImmediate(pilot->gameObject());
  }
  // The home's coin text for this many coins, as the catalogue's coin entry writes it.
  static std::string CoinsShownFor(int coins) {
    ItemObj* coin = UserItemCondition::GetCoin();
    return coin ? coin->GetCountDisplayString(coins) : std::string("<no coin item>");
  }
  // A figure of the service's record of the player: column `column` of the first row of `table`
  // whose leading columns are `keys`; -1 when there is none.
  long long ServiceRecord(const char* table, const std::vector<std::string>& keys, size_t column) {
    const GsJson state = control().Inspect(gs2()->userId());
    for (const auto& row : state.value(table, GsJson::array())) {
      bool match = row.size() > column;
      for (size_t i = 0; match && i < keys.size(); ++i) match = row[i].get<std::string>() == keys[i];
      if (match) return std::stoll(row[column].get<std::string>());
    }
    return -1;
  }
  // Legs are left out only for screens this build does not have.
  void ExpectOnlyAbsentScreensMissed() const {
    for (const std::string& missed : pilot->summary.legsMissed)
      EXPECT_NE(missed.find("this build has no"), std::string::npos) << missed;
  }
};

TEST_F(RoadTest, TheRoadEndsAtHomeWithTheBackendsCoins) {
  Play(RoadRoute::Road);
  EXPECT_FALSE(pilot->isStuck);
  EXPECT_EQ(pilot->summary.legsPlayed, (std::vector<std::string>{"title", "point match", "single level", "park"}));
  ExpectOnlyAbsentScreensMissed();
  // Every stage showed the action pad, and the character went by its stick alone.
  EXPECT_GT(pilot->stickFrames, 0);
  EXPECT_EQ(pilot->gamepadFrames, 0);
  EXPECT_TRUE(HomeReady());
  EXPECT_EQ(UserInfo::instance()->playerName, "Mika");
  EXPECT_EQ(pilot->summary.coinsBeforeShown.empty(), false);
  EXPECT_EQ(pilot->summary.coinsAfterShown, CoinsShownFor(ServiceCoins()));
  // The match's points are the season score the backend holds, the level's stars its star count.
  ASSERT_TRUE(pilot->summary.matchPoints && pilot->summary.singleStars);
  EXPECT_EQ(ServiceRecord("scores", {"SeasonPoint_Season2"}, 1), *pilot->summary.matchPoints);
  EXPECT_EQ(ServiceRecord("missions", {"single", "stage1_star"}, 2), *pilot->summary.singleStars);
  EXPECT_GT(*pilot->summary.singleStars, 0) << "the level was cleared";
  EXPECT_FALSE(pilot->summary.staffName.empty()) << "the park's staff talked";
}

TEST_F(RoadTest, TheParkRouteHearsAStaffMemberAndEndsAtHome) {
  Play(RoadRoute::Park);
  EXPECT_FALSE(pilot->isStuck);
  ExpectOnlyAbsentScreensMissed();
  EXPECT_TRUE(HomeReady());
  if (!pilot->summary.legsMissed.empty()) GTEST_SKIP() << "the park shows no chat input in this build";
  EXPECT_NE(std::find(pilot->summary.legsPlayed.begin(), pilot->summary.legsPlayed.end(), "park"),
            pilot->summary.legsPlayed.end());
  EXPECT_FALSE(pilot->summary.staffName.empty());
  // A new player holds no chat stamina: the autopilot collects the mailbox's coin gifts, buys a
  // pack of five in the coin store, and the staff answer for real (the silent "・・・" is the
  // answer without stamina), which spends one.
  EXPECT_FALSE(pilot->summary.staffLine.empty());
  EXPECT_NE(pilot->summary.staffLine, "・・・");
  ASSERT_NE(UserItemCondition::GetStamina(), nullptr);
  EXPECT_EQ(UserItemCondition::GetStamina()->NbOfItem(), 4);
  bool shown = false;
  for (const std::string& line : pilot->summary.Lines())
    if (line.find(pilot->summary.staffName) != std::string::npos && line.find(pilot->summary.staffLine) != std::string::npos)
      shown = true;
  EXPECT_TRUE(shown) << "the summary shows the staff's line";
  EXPECT_EQ(pilot->summary.coinsAfterShown, CoinsShownFor(ServiceCoins()));
}

TEST_F(RoadTest, EveryRouteEndsAtHome) {
  bool first = true;
  // The point match alone is the road's first leg, played above.
  for (RoadRoute route : {RoadRoute::Single, RoadRoute::Park}) {
    SCOPED_TRACE(parkparty::RoadRouteName(route));
    if (pilot) engine::DestroyImmediate(pilot->gameObject());
    // The first route makes the account; the next ones are a returning player's.
    if (first) StartTitle();
    else RestartAtTitle();
    first = false;
    pilot = RoadAutopilot::Create(route, "Mika");
    ASSERT_TRUE(Until([&] { return !pilot || pilot->isDone; }, 2000.0));
    ASSERT_TRUE(pilot);
    EXPECT_FALSE(pilot->isStuck);
    ExpectOnlyAbsentScreensMissed();
    EXPECT_TRUE(HomeReady());
    EXPECT_EQ(pilot->summary.coinsAfterShown, CoinsShownFor(ServiceCoins()));
  }
}

}  // namespace
}  // namespace sctest
