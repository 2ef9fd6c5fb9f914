// Score records: the sums of point and experience lines, accumulating lines, rewards merged by
// name, and the round snapshot.
#include <gtest/gtest.h>

#include "tests/game/room_hub/hub_test_support.h"

namespace netgame {
namespace {

using ScoreStatus = LobbyMainConnect::ScoreStatus;
using RewardItem = LobbyMainConnect::RewardItem;
using ScoreRecords = HubTest;

TEST_F(ScoreRecords, PointsAndExperienceAreSummedByKind) {
  ScoreStatus s;
  s.AddRoundScore(1, 10, 2);
  s.AddClearBonus(1, 5);
  s.AddPlayBonus();
  EXPECT_EQ(s.score(), 15);
  // Point lines count as experience too: 10 + 5 gives 15 of both, and the play bonus adds 10
  // experience without touching the score.
  EXPECT_EQ(s.exp(), 25);
  ASSERT_EQ(s.history.size(), 3u);
  EXPECT_EQ(s.history[0].name, "round1");
  EXPECT_EQ(s.history[1].name, "round1 clearBonus");
  EXPECT_EQ(s.history[0].displayName, "Round 1 (2<size=60%>nd</size>)");
  EXPECT_EQ(s.history[1].displayName, "Round 1 Clear Bonus");
  EXPECT_EQ(s.history[0].valueString(), "10<size=22> pt</size>");
  EXPECT_EQ(s.history[2].valueString(), "10<size=22> exp</size>");
  // The lookup returns the line inside history, not a copy, and skips the clear bonus although
  // that also belongs to round 1.
  EXPECT_EQ(s.GetRoundScore(1), &s.history[0]);
  EXPECT_EQ(s.GetRoundScore(2), nullptr);
}

TEST_F(ScoreRecords, LineArithmetic) {
  struct Case {
    const char* what;
    std::function<void(ScoreStatus&)> add;
    int score;
    int exp;
    size_t lines;
  };
  // The line count tells merging from appending: 3 + 4 ends as one line of 7, while 7 + 2 + 5 + 1
  // ends as 15 over four lines.
  const Case cases[] = {
      {"challenge clear bonuses make one line", [](ScoreStatus& s) { s.AddChallengeClearBonus(3); s.AddChallengeClearBonus(4); }, 0, 7, 1},
      {"distance is a third, truncated", [](ScoreStatus& s) { s.AddChallengeDistanceScore(1000); }, 0, 333, 1},
      {"first place is 20 points", [](ScoreStatus& s) { s.Add1stBonus(); }, 20, 20, 1},
      {"ad, ticket and test lines are experience",
       [](ScoreStatus& s) { s.AddAdReward(7); s.AddAdRewardInterstitial(2); s.AddBoostTicket(5); s.AddTest(1); }, 0, 15, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScoreStatus s;
    c.add(s);
    EXPECT_EQ(s.score(), c.score);
    EXPECT_EQ(s.exp(), c.exp);
    EXPECT_EQ(s.history.size(), c.lines);
  }
}

TEST_F(ScoreRecords, RewardsMergeByItemName) {
  ScoreStatus s;
  s.AddReward(RewardItem{"coin", 2});
  s.AddReward(RewardItem{"gem", 1});
  s.AddReward(RewardItem{"coin", 3});
  ASSERT_EQ(s.rewards.size(), 2u);
  // The two coin rewards add up, 2 + 3, although a gem came between them; an absent name counts as
  // 0.
  EXPECT_EQ(s.NbOfRewardCount("coin"), 5);
  EXPECT_EQ(s.NbOfRewardCount("gem"), 1);
  EXPECT_EQ(s.NbOfRewardCount("ticket"), 0);
  s.rank = 1;
  EXPECT_EQ(s.rankString(), "1<size=60%>st</size>");
}

TEST_F(ScoreRecords, PopWithoutPushKeepsOnlyTheTime) {
  Entry e;
  e.scoreStatus.AddRoundScore(1, 30, 1);
  e.scoreStatus.totalTimeMs = 4200;
  // With no snapshot to return to, the pop empties the history but carries the time over.
  e.PopScore();
  EXPECT_TRUE(e.scoreStatus.history.empty());
  EXPECT_EQ(e.scoreStatus.totalTimeMs, 4200);
  e.scoreStatus.AddRoundScore(1, 30, 1);
  e.PushScore();
  e.scoreStatus.AddRoundScore(2, 20, 2);
  e.scoreStatus.totalTimeMs = 9000;
  // The live score is 30 + 20 = 50 here; the pop restores the pushed 30 but keeps the later time,
  // not the pushed 4200.
  e.PopScore();
  EXPECT_EQ(e.scoreStatus.score(), 30);
  EXPECT_EQ(e.scoreStatus.totalTimeMs, 9000);
  // The snapshot outlives the pop, and its extra 10 experience must not reach the live record.
  e._pushScore->AddPlayBonus();
  EXPECT_EQ(e.scoreStatus.exp(), 30) << "the snapshot is a copy";
}

}  // namespace
}  // namespace netgame
