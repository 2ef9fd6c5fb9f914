// The autopilot's routes from the title, in-process on the simulated clock: each ends at home
// unstuck, plays every leg whose screens the build has, and its summary's figures are the
// backend's records.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/parkparty/road_autopilot.h"
#include "engine/platform/clock.h"
#include "engine/time/time.h"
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
  // A dialog's text as the summary writes it, on one line.
  static std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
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

// The answer to the job run after the welcome gift is lost and the silent retry (a new login, then
// the call again) is answered only seconds later: the gift still comes, and the route goes on.
// (Against a server, where the popup then comes over a home the autopilot took as calm, the
// script backend-unpaced plays the same.)
TEST_F(RoadTest, ALostAnswerAfterTheWelcomeGiftLeavesTheHomeUsable) {
  auto lost = Fault("jobQueue.run", svc::backend::FaultKind::LostAnswer, 1);
  lost.fromNth = 2;
  control().AddFault(lost);
  auto slow = Fault("jobQueue.run", svc::backend::FaultKind::Delay, 1);
  slow.fromNth = 3;
  slow.seconds = 3.0;
  control().AddFault(slow);
  Play(RoadRoute::Single);
  EXPECT_FALSE(pilot->isStuck);
  EXPECT_TRUE(pilot->summary.singleStars.has_value());
  EXPECT_TRUE(pilot->summary.errors.empty()) << "the first failure is retried without a dialog";
}

// The backend failing for a while: the autopilot answers the error dialog with "retry", as a
// player would, the route goes on, and the summary says what happened.
TEST_F(RoadTest, AnOutageIsRetriedAndTheRouteGoesOn) {
  // The first failure is repeated silently; the next two show the dialog.
  control().AddFault(Fault("jobQueue.run", svc::backend::FaultKind::NetworkFailure, 3));
  Play(RoadRoute::Single);
  EXPECT_FALSE(pilot->isStuck);
  EXPECT_FALSE(pilot->isFailed);
  ASSERT_EQ(pilot->summary.errors.size(), 1u);
  const std::string& error = pilot->summary.errors[0];
  EXPECT_NE(error.find(OneLine(UI("networkError"))), std::string::npos) << error;
  EXPECT_NE(error.find("answered retry (retry 2), and the game went on"), std::string::npos) << error;
  EXPECT_TRUE(pilot->summary.singleStars.has_value());
}

// A backend that keeps failing: after three retries the autopilot goes back to the title, and
// the route ends there at once with the dialog's text as its reason.
TEST_F(RoadTest, AnOutageThatLastsEndsTheRouteAtTheTitle) {
  StartTitle();
  pilot = RoadAutopilot::Create(RoadRoute::Single, "Mika");
  ASSERT_TRUE(Until([&] { return HomeReady(); }, 600.0));
  control().AddFault(Fault("jobQueue.run", svc::backend::FaultKind::NetworkFailure, -1));
  const double failingSince = engine::Time::unscaledTimeAsDouble();
  ASSERT_TRUE(Until([&] { return !pilot || pilot->isDone; }, 2000.0));
  ASSERT_TRUE(pilot);
  EXPECT_LT(engine::Time::unscaledTimeAsDouble() - failingSince, 300.0) << "the route waited out a screen";
  EXPECT_TRUE(pilot->isFailed);
  EXPECT_TRUE(pilot->isStuck);
  ASSERT_FALSE(pilot->summary.errors.empty());
  EXPECT_NE(pilot->summary.errors.back().find("went back to the title"), std::string::npos) << pilot->summary.errors.back();
  ASSERT_FALSE(pilot->summary.legsMissed.empty());
  EXPECT_NE(pilot->summary.legsMissed.back().find(OneLine(UI("networkError"))), std::string::npos) << pilot->summary.legsMissed.back();
  EXPECT_FALSE(pilot->summary.singleStars.has_value()) << "no result was read";
  control().ClearFaults();
}

// The level's time is the game's frames, whatever the device's clock does (a run paced at a
// clock rate, or frames as fast as possible against the wall clock): here the clock stands still.
TEST_F(RoadTest, TheLevelsTimeIsTheFramesNotTheDeviceClock) {
  const std::int64_t stopped = engine::Clock::NowUnixMillis();
  StartTitle();
  engine::Clock::Follow([stopped] { return stopped; });
  pilot = RoadAutopilot::Create(RoadRoute::Single, "Mika");
  ASSERT_TRUE(Until([&] { return !pilot || pilot->isDone; }, 2000.0));
  ASSERT_TRUE(pilot);
  EXPECT_FALSE(pilot->isStuck) << LastLog();
  ASSERT_TRUE(pilot->summary.singleStars.has_value());
  // "m:ss.fff"; the level takes the character some seconds to run.
  const std::string& time = pilot->summary.singleTime;
  ASSERT_EQ(time.size(), 8u) << time;
  const int ms = std::stoi(time.substr(0, 1)) * 60000 + std::stoi(time.substr(2, 2)) * 1000 + std::stoi(time.substr(5, 3));
  EXPECT_GT(ms, 1000) << time;
}

}  // namespace
}  // namespace sctest
