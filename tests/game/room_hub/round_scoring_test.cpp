// The round rules on one client's entries: round ranks from finishes and failures, time-ups per
// stage kind, points per mode, overall ranks, deadlines and drops, the end of the match.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "game/playerdata/stage_obj.h"
#include "tests/game/room_hub/hub_test_support.h"

namespace netgame {
namespace {

class RoundScoring : public HubTest {
 protected:
  // The local player "me" and computer players p1..p(n-1), on a stage of that kind.
  Hub& Room(IngameMode mode, int entries, StageObj::StageType kind) {
    IngameConfig::gameMode = mode;
    stage.stageType = kind;
    engine::SceneObject* cfg = engine::SceneObject::Create("IngameConfig");
    cfg->AddComponent<IngameConfig>()->stageObj = &stage;
    Hub& hub = BareHub("me");
    hub.AddPlayer(Human(1, "me"));
    for (int i = 1; i < entries; ++i) hub.AddNpcPlayer(Npc("p" + std::to_string(i)));
    hub.ResetScores();
    hub.ResetRoundScores();
    return hub;
  }
  static int RoundRank(Hub& hub, const std::string& id) { return hub.FindEntry(id)->scoreStatus.roundRank; }
  static int Points(Hub& hub, const std::string& id, int round) {
    const auto* line = hub.FindEntry(id)->scoreStatus.GetRoundScore(round);
    return line ? line->value : -1;
  }

  StageObj stage;
};

TEST_F(RoundScoring, AthleticFinishesFailuresAndTimeUp) {
  Hub& hub = Room(IngameMode::PointMatch, 4, StageObj::StageType::Athletic);
  EXPECT_TRUE(hub.AddFinishUser("p1", 40000, 120, 1, true, true));
  EXPECT_TRUE(hub.AddFinishUser("me", 45000, 118, 0, true, true));
  EXPECT_TRUE(hub.AddFinishUser("p2", 20000, 30, 3, false, true));
  hub.FinishRestUsers({"p3"});
  EXPECT_EQ(RoundRank(hub, "p1"), 1);
  EXPECT_EQ(RoundRank(hub, "me"), 2);
  EXPECT_EQ(RoundRank(hub, "p3"), 3) << "the runner at time-up takes the best rank left";
  EXPECT_EQ(RoundRank(hub, "p2"), 4) << "the first to fail gets the last place";
  // 4 joined: 30, 23, 16, 10; a cleared round adds the clear bonus of 10.
  EXPECT_EQ(hub.FindEntry("p1")->scoreStatus.score(), 40);
  EXPECT_EQ(hub.FindEntry("me")->scoreStatus.score(), 33);
  EXPECT_EQ(hub.FindEntry("p3")->scoreStatus.score(), 16);
  EXPECT_EQ(hub.FindEntry("p2")->scoreStatus.score(), 10);
  EXPECT_EQ(hub.FindEntry("p3")->scoreStatus.totalTimeMs, 90000) << "time-up counts the stage time";
  EXPECT_TRUE(hub.FindEntry("p2")->IsAlive) << "a failure in a point match does not end play";
  EXPECT_EQ(hub.clearEntryCount(), 2);
}

TEST_F(RoundScoring, SurvivalFallsRankFromTheBottomAndSurvivorsShareTheTop) {
  Hub& hub = Room(IngameMode::PointMatch, 6, StageObj::StageType::Survive);
  hub.AddFinishUser("p4", 10000, 0, 1, false, true);
  hub.AddFinishUser("p2", 20000, 0, 1, false, true);
  EXPECT_FALSE(hub.IsFinishCondition());
  hub.FinishRestUsers({"me", "p1", "p3", "p5"});
  EXPECT_EQ(RoundRank(hub, "p4"), 6);
  EXPECT_EQ(RoundRank(hub, "p2"), 5);
  for (const char* id : {"me", "p1", "p3", "p5"}) {
    EXPECT_EQ(RoundRank(hub, id), 1) << id;
    EXPECT_EQ(Points(hub, id, 1), 30) << id;
  }
  EXPECT_TRUE(hub.IsFinishCondition());
}

TEST_F(RoundScoring, CoinRaceTimeUpRanksFromTheLastIdUp) {
  Hub& hub = Room(IngameMode::PointMatch, 3, StageObj::StageType::CoinRace);
  hub.FinishRestUsers({"p2", "me", "p1"});  // best current rank first
  EXPECT_EQ(RoundRank(hub, "p2"), 1);
  EXPECT_EQ(RoundRank(hub, "me"), 2);
  EXPECT_EQ(RoundRank(hub, "p1"), 3);
  EXPECT_EQ(hub.FindEntry("me")->scoreStatus.totalDistance, 0);
  // Unknown stages finish nobody.
  stage.stageType = StageObj::StageType::Unknown;
  hub.ResetRoundScores();
  hub.FinishRestUsers({"p2"});
  EXPECT_EQ(RoundRank(hub, "p2"), 0);
}

TEST_F(RoundScoring, PointsNeverFallBelowTheModesMinimumWhenPlayersLeave) {
  Hub& hub = Room(IngameMode::PointMatch, 1, StageObj::StageType::Athletic);
  for (int i = 2; i <= 4; ++i) hub.AddPlayer(Human(i, "h" + std::to_string(i)));
  hub.isMatchStart = true;
  hub.AddFinishUser("h2", 1000, 0, 0, false, true);  // rank 4 of 4
  hub.RemovePlayer(Human(3, "h3"));
  hub.RemovePlayer(Human(4, "h4"));
  ASSERT_EQ(hub.joinedEntryCount(), 2);
  hub.AddFinishUser("me", 2000, 0, 0, false, true);
  EXPECT_EQ(RoundRank(hub, "me"), 3) << "below the joined count";
  EXPECT_EQ(Points(hub, "me", 1), 10) << "the table of two would give -10";
}

TEST_F(RoundScoring, RefusedFinishesChangeNothing) {
  Hub& hub = Room(IngameMode::PointMatch, 3, StageObj::StageType::Athletic);
  hub.AddPlayer(Human(2, "gone"));
  hub.isMatchStart = true;
  hub.RemovePlayer(Human(2, "gone"));
  ASSERT_TRUE(hub.AddFinishUser("p1", 1000, 0, 0, true, true));
  engine::LogCapture log;
  EXPECT_FALSE(hub.AddFinishUser("nobody", 1000, 0, 0, true, true));
  EXPECT_FALSE(hub.AddFinishUser("gone", 1000, 0, 0, true, true));
  EXPECT_FALSE(hub.AddFinishUser("p1", 5000, 0, 0, false, true)) << "one finish per round";
  EXPECT_TRUE(log.Contains("no entry for nobody"));
  EXPECT_TRUE(log.Contains("retired gone"));
  EXPECT_TRUE(hub.FindEntry("gone")->scoreStatus.history.empty());
  EXPECT_EQ(hub.FindEntry("p1")->scoreStatus.totalTimeMs, 1000);
  EXPECT_EQ(hub.GetRoundRank(true, true), 2) << "the refused finishes took no rank";
}

TEST_F(RoundScoring, PointMatchRanksByScoreThenTimeAndEndsAfterThreeRounds) {
  Hub& hub = Room(IngameMode::PointMatch, 3, StageObj::StageType::Athletic);
  auto set = [&](const std::string& id, int points, int64_t ms) {
    auto& s = hub.FindEntry(id)->scoreStatus;
    s.AddRoundScore(1, points, 1);
    s.totalTimeMs = ms;
  };
  set("me", 70, 80000);
  set("p1", 70, 75000);
  set("p2", 50, 10000);
  EXPECT_FALSE(hub.IsFinalRound()) << "round 1 of 3";
  EXPECT_EQ(hub.GetRoundName(2), "Round 2");
  EXPECT_EQ(hub.GetRoundName(3), "Final Round");
  hub.CalcScores();
  hub.CalcScores();
  EXPECT_FALSE(hub.IsFinishRound());
  EXPECT_TRUE(hub.IsFinalRound()) << "the coming round is the third";
  hub.CalcScores();
  EXPECT_TRUE(hub.IsFinishRound());
  EXPECT_EQ(hub.FindEntry("p1")->scoreStatus.rank, 1);
  EXPECT_EQ(hub.FindEntry("me")->scoreStatus.rank, 2);
  EXPECT_EQ(hub.FindEntry("p2")->scoreStatus.rank, 3);
  // End bonuses: "1stBonus" to rank 1, "playBonus" to the local player only.
  EXPECT_EQ(hub.FindEntry("p1")->scoreStatus.score(), 90);
  EXPECT_EQ(hub.FindEntry("me")->scoreStatus.exp(), 80);
  EXPECT_EQ(hub.FindEntry("p2")->scoreStatus.exp(), 50);
}

TEST_F(RoundScoring, FinalRoundStageTimeIsDoubled) {
  Hub& hub = Room(IngameMode::PointMatch, 2, StageObj::StageType::CoinRace);
  hub.roomStatus.roundCount = 2;
  hub.FinishRestUsers({"me", "p1"});
  EXPECT_EQ(hub.FindEntry("me")->scoreStatus.totalTimeMs, 180000);
}

TEST_F(RoundScoring, BattleMatchDeadlinesDropsAndEliminations) {
  struct Drop {
    int entries;
    int drop;
  };
  for (Drop d : {Drop{2, 0}, Drop{6, 2}, Drop{8, 2}, Drop{10, 2}, Drop{14, 4}}) {
    Hub& hub = Room(IngameMode::BattleMatch, d.entries, StageObj::StageType::Athletic);
    EXPECT_EQ(hub.survivalDropCount(), d.drop) << d.entries << " entries";
    engine::DestroyImmediate(hub.gameObject());
  }

  Hub& hub = Room(IngameMode::BattleMatch, 10, StageObj::StageType::Athletic);
  hub.SetDeadlineRank();
  EXPECT_EQ(hub.roomStatus.roundDeadline, 8);
  for (int i = 1; i <= 7; ++i) hub.AddFinishUser("p" + std::to_string(i), 1000 * i, 0, 0, true, true);
  EXPECT_FALSE(hub.IsFinishCondition());
  hub.AddFinishUser("p8", 9000, 0, 0, true, true);
  EXPECT_TRUE(hub.IsFinishCondition()) << "8 cleared reach the deadline";
  hub.FinishRestUsers({"me", "p9"});
  EXPECT_FALSE(hub.FindEntry("me")->IsAlive) << "a failure ends play in a battle match";
  hub.CalcScores();
  EXPECT_EQ(hub.FindEntry("p1")->scoreStatus.rank, 1) << "overall rank is the round rank";
  EXPECT_TRUE(hub.IsFinishRound()) << "the local player is out";
  EXPECT_EQ(hub.FindEntry("p1")->scoreStatus.GetRoundScore(1)->value, 25);
  EXPECT_EQ(hub.FindEntry("p1")->scoreStatus.history.size(), 2u) << "no clear bonus in a battle match; 1stBonus";
  hub.UpdateRetiredUsers();
  EXPECT_EQ(hub.FindEntry("me")->state, PlayerState::Retired);
  EXPECT_EQ(hub.joinedEntryCount(), 8);

  // With 3 alive the deadline is 1 (3 - 2 is below 2); with 2 alive it is 1 whatever the drop.
  for (int i = 3; i <= 7; ++i) hub.FindEntry("p" + std::to_string(i))->IsAlive = false;
  hub.SetDeadlineRank();
  EXPECT_EQ(hub.roomStatus.roundDeadline, 1);
  EXPECT_TRUE(hub.IsFinalRound());
  hub.FindEntry("p8")->IsAlive = false;
  hub.SetDeadlineRank();
  EXPECT_EQ(hub.roomStatus.roundDeadline, 1);
}

TEST_F(RoundScoring, BattleSurvivalEndsWhenTheActiveFitTheDeadline) {
  Hub& hub = Room(IngameMode::BattleMatch, 6, StageObj::StageType::Survive);
  hub.SetDeadlineRank();
  ASSERT_EQ(hub.roomStatus.roundDeadline, 4);
  hub.AddFinishUser("p1", 1000, 0, 0, false, true);
  EXPECT_FALSE(hub.IsFinishCondition());
  hub.AddFinishUser("p2", 1000, 0, 0, false, true);
  EXPECT_TRUE(hub.IsFinishCondition()) << "4 left, deadline 4";
}

TEST_F(RoundScoring, SinglePlayerModes) {
  struct Case {
    IngameMode mode;
    bool finalRound;
    bool finishAfterClear;
    int exp;  // the local player's experience once the cleared round is scored
  };
  const Case cases[] = {
      {IngameMode::Challenge, false, false, 10},  // the clear bonus, no end yet
      {IngameMode::Training, true, true, 10},     // no clear bonus; the play bonus at the end
      {IngameMode::Single, false, true, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Hub& hub = Room(c.mode, 1, StageObj::StageType::Athletic);
    EXPECT_EQ(hub.IsFinalRound(1), c.finalRound);
    ASSERT_TRUE(hub.AddFinishUser("me", 30000, 400, 0, true, true));
    EXPECT_EQ(hub.FindEntry("me")->scoreStatus.GetRoundScore(1), nullptr) << "no round lines";
    hub.CalcScores();
    EXPECT_EQ(hub.IsFinishRound(), c.finishAfterClear);
    EXPECT_EQ(hub.FindEntry("me")->scoreStatus.exp(), c.exp);
    EXPECT_EQ(hub.FindEntry("me")->scoreStatus.rank, 0) << "not set outside the matches";
    engine::DestroyImmediate(hub.gameObject());
  }

  // A challenge ends when the local player fails, with the distance line and the play bonus.
  Hub& hub = Room(IngameMode::Challenge, 1, StageObj::StageType::Athletic);
  hub.AddFinishUser("me", 30000, 400, 0, true, true);
  hub.CalcScores();
  hub.ResetRoundScores();
  hub.AddFinishUser("me", 30000, 500, 2, true, true);
  hub.CalcScores();
  hub.ResetRoundScores();
  hub.AddFinishUser("me", 10000, 200, 1, false, true);
  hub.CalcScores();
  EXPECT_TRUE(hub.IsFinishRound());
  const auto& s = hub.FindEntry("me")->scoreStatus;
  EXPECT_EQ(s.totalDistance, 1100);
  EXPECT_EQ(s.totalFallCount, 3);
  ASSERT_EQ(s.history.size(), 3u);
  EXPECT_EQ(s.history[0].name, "clearBonus");
  EXPECT_EQ(s.history[0].value, 20);
  EXPECT_EQ(s.history[1].name, "distance");
  EXPECT_EQ(s.history[1].value, 366);
  EXPECT_EQ(s.history[2].name, "playBonus");
}

TEST_F(RoundScoring, ResetsSnapshotAndPopKeepsTheTime) {
  Hub& hub = Room(IngameMode::PointMatch, 2, StageObj::StageType::Athletic);
  hub.AddFinishUser("me", 30000, 0, 0, true, true);
  hub.CalcScores();
  hub.ResetRoundScores();
  Entry* me = hub.FindEntry("me");
  EXPECT_EQ(me->scoreStatus.lastScore, 40);
  EXPECT_EQ(me->scoreStatus.roundRank, 0);
  EXPECT_FALSE(me->scoreStatus.IsRoundClear);
  hub.AddFinishUser("me", 50000, 0, 0, true, true);
  me->PopScore();
  EXPECT_EQ(me->scoreStatus.score(), 40) << "back to the round's opening score";
  EXPECT_EQ(me->scoreStatus.totalTimeMs, 80000) << "the time keeps running";
  hub.ResetScores();
  EXPECT_TRUE(me->scoreStatus.history.empty());
}

}  // namespace
}  // namespace netgame
