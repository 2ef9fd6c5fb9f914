// Whole rounds per mode on the stage scenes: spawn, intro, the round, the finish and fail
// notices, the cut of the timer, time-up, scores and the branch the match takes afterwards.
#include "engine/core/object_api.h"
#include "engine/render/camera_rig.h"
#include "game/actor/actor_ai.h"
#include "game/actor/ingame_cinema_control.h"
#include "game/actor/state_machine_runner.h"
#include "tests/game/ingame/ingame_match_support.h"

namespace matchtest {
namespace {

// The goal spots of the stages (on their goal floors).
const Vector3 kCastleGoal(0.0f, 0.2f, 37.0f);
const Vector3 kSimpleGoal(7.0f, 0.2f, 7.0f);
const Vector3 kTrainingGoal(0.0f, 0.2f, 17.0f);
// Below the survival ring, in its abyss.
const Vector3 kRingAbyss(0.0f, -8.0f, 0.0f);

// Follows a single-player round from the intro to the result screen; the banner comes first and
// the result after it.
TEST_F(MatchTest, SingleClearShowsTheBannerAndOpensTheSingleResult) {
  Open("_stage_simple", IngameMode::Single, 1);
  // The interface is ready before the round is, and the test stops in that gap to see that the
  // intro still holds the start back.
  ASSERT_TRUE(Until([] { return M() && M()->isInterfaceReady; }, 60.0)) << logs.Dump();
  EXPECT_FALSE(M()->isReady()) << "the intro counts in before the start";
  ASSERT_TRUE(RoundRuns());
  ASSERT_NE(Self(), nullptr);
  // Read right after the start, before a whole second has gone from the clock.
  EXPECT_EQ(Timer()->timeInt(), 120) << "single play has two minutes";
  EXPECT_TRUE(Timer()->useUpdate);
  Teleport(Self(), kSimpleGoal);
  ASSERT_TRUE(Until([] { return Shown("roundClear"); }, 5.0));
  // Has to be looked at between the banner and the result. In a room round the same flag stays
  // true after an own clear, as the point match test below shows.
  EXPECT_FALSE(Timer()->useUpdate) << "the own result ends a single-player round";
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > single result"); }, 10.0)) << logs.Dump();
  EXPECT_EQ(SelfEntry()->scoreStatus.roundRank, 1);
  EXPECT_EQ(Lobby::instance()->roomStatus.roundCount, 1);
}

// The stage's intro cinema: while the intro counts in, its camera follows and looks at the local
// player's actor over the other cameras; when the round starts it gives the view back.
TEST_F(MatchTest, TheIntroCameraShowsTheLocalPlayerWhileTheIntroPlays) {
  Open("_stage_simple", IngameMode::Single, 1);
  // The camera is live just between the interface being ready and the start of the round, so its
  // target is checked in this gap.
  ASSERT_TRUE(Until([] { return M() && M()->isInterfaceReady; }, 60.0)) << logs.Dump();
  ASSERT_FALSE(M()->isReady());
  engine::SceneObject* cinema = engine::FindObject("Intro/IntroCamera");
  ASSERT_NE(cinema, nullptr);
  auto* camera = cinema->GetComponent<engine::VirtualCamera>();
  ASSERT_TRUE(camera && cinema->GetComponent<IngameCinemaControl>());
  // The actor must be there already, as the next checks compare the camera's targets with its
  // transform.
  ASSERT_NE(Self(), nullptr);
  EXPECT_TRUE(camera->isLive());
  EXPECT_EQ(camera->follow(), Self()->transform());
  EXPECT_EQ(camera->lookAt(), Self()->transform());
  ASSERT_TRUE(RoundRuns());
  EXPECT_FALSE(camera->isLive()) << "the round plays on the stage's own cameras";
}

// The computer players' template names the course graph; on a coin race and a survival stage they
// play that kind's graph (its own lists), whichever part of the actor woke first.
TEST_F(MatchTest, ComputerPlayersPlayTheGraphOfTheStagesKind) {
  struct Case {
    const char* scene;
    const char* graph;
    const char* list;
  };
  // Opens two stages one after the other in a single test, so the second match also has to start
  // properly after the first.
  for (const Case& c : {Case{"stage_coin_plaza", "coin", "listCoinAction"},
                        Case{"stage_survive_ring", "survival", "listSurvivalAction"}}) {
    SCOPED_TRACE(c.scene);
    Open(c.scene, IngameMode::PointMatch, 4);
    ASSERT_TRUE(RoundRuns()) << logs.Dump();
    // Counted so that the loop cannot pass by finding nobody: four players less the local one
    // leave at least three computer players.
    int computers = 0;
    for (ActorAi* ai : engine::FindObjectsOfType<ActorAi>()) {
      auto* runner = ai->GetComponent<StateMachineRunner>();
      ASSERT_NE(runner, nullptr);
      EXPECT_EQ(runner->graphName, c.graph);
      // A graph variable can hold several types. Holding a list of weighted names shows that the
      // graph of this kind, with its own list, was really set up.
      EXPECT_TRUE(std::holds_alternative<std::vector<NameWeight>>(runner->GetVariable(c.list))) << c.list;
      ++computers;
    }
    EXPECT_GE(computers, 3);
  }
}

// Training goes home without a result screen, so the room goes too and no entry may be read after
// the wait.
TEST_F(MatchTest, TrainingEndsAtHomeAndDestroysTheRoom) {
  Open("_stage_training", IngameMode::Training, 1);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  Teleport(Self(), kTrainingGoal);
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > home"); }, 10.0)) << logs.Dump();
  EXPECT_FALSE(Lobby::hasInstance());
}

TEST_F(MatchTest, ChallengeFailureOffersOneContinueThenEndsInTheResult) {
  Open("stage_survive_ring", IngameMode::Challenge, 1);
  // Starts from no continue used, whatever the user's play status holds, and is set before the
  // round so that the failure finds it.
  UserManager::instance()->playStatus()->challengePlayData.continueCount = 0;
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  // Falling into the abyss is what counts as a failure on this stage.
  Teleport(Self(), kRingAbyss);
  ASSERT_TRUE(Until([] { return Shown("roundFailContinue"); }, 10.0)) << logs.Dump();
  // The count has gone from 0 to 1 while the offer is still on screen, so showing the offer uses
  // it up, not pressing the button.
  EXPECT_EQ(M()->continueCount(), 1);
  EXPECT_TRUE(M()->isComplated);
  EXPECT_FALSE(SelfEntry()->IsAlive);
  // Nobody presses continue: the panel's countdown ends the round.
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > result scene"); }, 10.0)) << logs.Dump();
  EXPECT_TRUE(Lobby::hasInstance()) << "the result screen reads the room";
}

// The counterpart of the test above: with the count already at 1 the failure shows the closing
// banner and goes to the result.
TEST_F(MatchTest, AChallengeFailureAfterTheContinueEndsWithoutAnOffer) {
  Open("stage_survive_ring", IngameMode::Challenge, 1);
  UserManager::instance()->playStatus()->challengePlayData.continueCount = 1;
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  Teleport(Self(), kRingAbyss);
  ASSERT_TRUE(Until([] { return Shown("roundFailEnd"); }, 10.0)) << logs.Dump();
  EXPECT_FALSE(Shown("roundFailContinue"));
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > result scene"); }, 10.0)) << logs.Dump();
}

// With no computer players added, the local player is alone, and a point match does not start like
// that.
TEST_F(MatchTest, APointMatchWithOnePlayerEndsInARoomError) {
  Open("stage_athletic_castle", IngameMode::PointMatch, 1);
  ASSERT_TRUE(Until([] { return M() && M()->isError; }, 60.0)) << logs.Dump();
  EXPECT_TRUE(Logged("noPlayerError"));
  // Gives the match 30 more frames to start in spite of the error. The manager may be gone by
  // then, hence the second null check.
  rt.RunFrames(30);
  EXPECT_FALSE(M() && M()->isReady()) << "the round never starts";
}

TEST_F(MatchTest, PointMatchFirstFinishCutsTheTimerAndTimeUpRanksTheRest) {
  Open("stage_athletic_castle", IngameMode::PointMatch, 15);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  IngameActorManager* roster = IngameActorManager::instance();
  EXPECT_EQ(roster->entryPlayers.size(), 15u) << "the master spawns every computer player";
  // The time of an ordinary round on this stage; the last-round test below expects twice as much.
  EXPECT_EQ(Timer()->timeInt(), 90);
  Teleport(Self(), kCastleGoal);
  ASSERT_TRUE(Until([] { return SelfEntry()->IsRoundFinished(); }, 5.0));
  // Without the cut nearly all of the 90 seconds would still be there. The bound is not exact
  // because the clock has run on since the finish.
  EXPECT_LE(Timer()->time(), 15.0f) << "the first finish cuts the time to 15 seconds";
  EXPECT_TRUE(M()->isHurryUp);
  ASSERT_TRUE(Until([] { return Shown("roundClear"); }, 5.0));
  EXPECT_TRUE(Timer()->useUpdate) << "a room round runs on after an own clear";
  // The round now ends by its clock, so 30 seconds cover the remaining 15 and the scoring after
  // them.
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > next round: stage choice"); }, 30.0))
      << logs.Dump();
  EXPECT_TRUE(Shown("roundFinish") || Shown("roundClear"));
  EXPECT_EQ(SelfEntry()->scoreStatus.roundRank, 1);
  EXPECT_EQ(IngameLobby::score(SelfEntry()->scoreStatus), 40) << "30 for the first place, 10 for the clear";
  // Every entry has a rank and the points of its rank.
  std::vector<bool> seen(16, false);
  // The points are worked out again from the mode's own table and compared with what the match
  // gave each entry.
  const IngameConfig::ScoreData table = IngameConfig::GetGameModeScore(IngameMode::PointMatch);
  for (const auto& e : Lobby::instance()->entryPlayers) {
    const int rank = e->scoreStatus.roundRank;
    ASSERT_GE(rank, 1);
    ASSERT_LE(rank, 15);
    // The first place with a clear gets 30 + 10 = 40. A player who was cut off by the time-up gets
    // the points of the rank alone.
    const int expected = table.GetScore(rank, 15) + (e->scoreStatus.IsRoundClear ? table.clearBonus : 0);
    EXPECT_EQ(IngameLobby::score(e->scoreStatus), expected) << e->userId;
    // Indexed by the rank itself, so slot 0 stays unused and 16 slots hold ranks 1 to 15. Just the
    // first rank has to be taken; ties further down are allowed.
    seen[static_cast<std::size_t>(rank)] = true;
  }
  EXPECT_TRUE(seen[1]);
  EXPECT_EQ(Lobby::instance()->roomStatus.roundCount, 1);
}

TEST_F(MatchTest, PointMatchLastRoundKeepsTheRoomForTheResult) {
  Open("stage_athletic_castle", IngameMode::PointMatch, 15);
  // Two rounds already played make this one the third and last. It must be set before the round
  // starts, because the length of the round depends on it: 2 x 90 = 180 seconds.
  lobby->roomStatus.roundCount = 2;
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  EXPECT_EQ(Timer()->timeInt(), 180) << "the final round's time is doubled";
  Timer()->time(0.5f);  // the debug action's time-up
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > result scene"); }, 30.0)) << logs.Dump();
  EXPECT_TRUE(Lobby::hasInstance());
  EXPECT_EQ(Lobby::instance()->roomStatus.roundCount, 3);
  int firsts = 0;
  // Exactly one overall first: none would mean that the ranking was not made, and two that a tie
  // was left standing.
  for (const auto& e : Lobby::instance()->entryPlayers) firsts += e->scoreStatus.rank == 1 ? 1 : 0;
  EXPECT_EQ(firsts, 1) << "the overall ranking is set";
}

TEST_F(MatchTest, BattleMatchSurvivorsClearAtTimeUp) {
  Open("stage_survive_ring", IngameMode::BattleMatch, 25);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  EXPECT_EQ(IngameActorManager::instance()->entryPlayers.size(), 25u);
  Timer()->time(2.0f);
  // Matches just the start of the line, since the branch taken depends on how many players
  // survive, which differs with the play of the computer players.
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess >"); }, 30.0)) << logs.Dump();
  Lobby::EntryPlayer* self = SelfEntry();
  // The local player stands unattended on the ring and may have been thrown out before the
  // time-up; its clear is checked only if it is still in.
  if (self->IsAlive) {
    EXPECT_TRUE(self->scoreStatus.IsRoundClear) << "a survivor clears at time-up";
    // A survivor has rank 1 however many others are still standing, so the 25 points do not depend
    // on how the others did.
    EXPECT_EQ(self->scoreStatus.roundRank, 1);
    EXPECT_EQ(IngameLobby::score(self->scoreStatus), 25);
  }
  for (const auto& e : Lobby::instance()->entryPlayers) EXPECT_GE(e->scoreStatus.roundRank, 1) << e->userId;
}

TEST_F(MatchTest, AStageWithoutAnIntroStartsTheRoundAtOnce) {
  Open("_stage_simple", IngameMode::Single, 1);
  IngameManager* manager = IngameManager::instance();
  ASSERT_NE(manager, nullptr);
  // Removed after the stage has opened but before its round starts, so the match finds no intro to
  // play or to wait for.
  manager->introDirector = nullptr;
  ASSERT_EQ(manager->currentItemBox.get(), nullptr) << "the stage has no item box either";
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  // The flag the other tests wait for must be set on this path too, although no intro sets the
  // pace.
  EXPECT_TRUE(manager->isInterfaceReady);
  EXPECT_TRUE(Logged("IngameManager.PlayIntro > no intro"));
}

// Zero players means that no room is made beforehand. The mode passed in does not last: the match
// falls back to None, yet makes a lobby of its own, and the finish reloads the stage instead of
// opening a result.
TEST_F(MatchTest, AStageOpenedWithoutARoomPlaysOfflineAndReloads) {
  Open("_stage_simple", IngameMode::Single, 0);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::None);
  ASSERT_TRUE(Lobby::hasInstance());
  Teleport(Self(), kSimpleGoal);
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > reload the stage"); }, 20.0)) << logs.Dump();
}

}  // namespace
}  // namespace matchtest
