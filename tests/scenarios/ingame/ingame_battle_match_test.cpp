// A battle-match round of fifteen on the athletic course (the twenty-five of the survival ring
// are in ingame_match_test): the deadline the stage roulette sets, the own clear, the master's
// time-up failing the rest, the players who go on and the branch the match takes.
#include "tests/game/ingame/ingame_match_support.h"

namespace matchtest {
namespace {

const Vector3 kCastleGoal(0.0f, 0.2f, 37.0f);

TEST_F(MatchTest, ABattleRoundOfFifteenKeepsItsClearersAndRetiresTheRest) {
  Open("stage_athletic_castle", IngameMode::BattleMatch, 15);
  lobby->SetDeadlineRank();  // as the stage roulette does before each round
  ASSERT_EQ(lobby->roomStatus.roundDeadline, 11) << "15 alive, a quarter (4) drop";
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  EXPECT_EQ(IngameActorManager::instance()->entryPlayers.size(), 15u);
  Teleport(Self(), kCastleGoal);
  ASSERT_TRUE(Until([] { return SelfEntry()->IsRoundFinished(); }, 5.0));
  EXPECT_EQ(SelfEntry()->scoreStatus.roundRank, 1);
  Timer()->time(1.0f);
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > round 1 scored"); }, 30.0)) << logs.Dump();
  rt.RunFrames(2);
  ASSERT_EQ(Lobby::instance(), lobby) << logs.Dump();
  ASSERT_EQ(lobby->entryPlayers.size(), 15u);
  int alive = 0;
  for (const auto& e : lobby->entryPlayers) {
    SCOPED_TRACE(e->userId);
    EXPECT_GE(e->scoreStatus.roundRank, 1);
    EXPECT_EQ(e->IsAlive, e->scoreStatus.IsRoundClear) << "the clearers go on";
    // (The own entry also retires when the last round leaves the room.)
    if (e.get() != SelfEntry()) {
      EXPECT_EQ(e->state == Lobby::PlayerState::Retired, !e->IsAlive) << "the rest retire";
    }
    alive += e->IsAlive ? 1 : 0;
  }
  ASSERT_NE(SelfEntry(), nullptr);
  EXPECT_TRUE(SelfEntry()->IsAlive) << "the own clear goes on";
  const char* branch = alive < 2 ? "IngameManager.FinishProcess > result scene"
                                 : "IngameManager.FinishProcess > next round: stage choice";
  EXPECT_TRUE(Until([this, branch] { return Logged(branch); }, 5.0)) << logs.Dump();
}

}  // namespace
}  // namespace matchtest
