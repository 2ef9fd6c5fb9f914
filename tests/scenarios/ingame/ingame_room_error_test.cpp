// A room error during a match: the flow stops at once (timer, computer players, banners) and,
// once the room has reported it, goes home when no round was scored yet, or to the mode's result
// scene flagged as an error result after one. A stage opened on its own joins the offline room
// of the room flow, whose error dialog holds the match until it is answered.
#include "engine/core/scene_manager.h"
#include "game/network/photon_manager.h"
#include "game/presentation/message_dialog.h"
#include "tests/game/ingame/ingame_match_support.h"

namespace matchtest {
namespace {

std::string ActiveScene() { return engine::SceneManager::GetActiveScene().name(); }

TEST_F(MatchTest, ARoomErrorBeforeAnyScoredRoundGoesHomeWithoutTheRoom) {
  Open("stage_athletic_castle", IngameMode::PointMatch, 1);
  ASSERT_TRUE(Until([] { return M() && M()->isError; }, 60.0)) << logs.Dump();
  EXPECT_TRUE(Logged("LobbyError Key: noPlayerError"));
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.Lobby_onErrorComplated > home"); }, 10.0)) << logs.Dump();
  ASSERT_TRUE(Until([] { return ActiveScene() == "_home"; }, 10.0)) << ActiveScene();
  EXPECT_FALSE(Lobby::hasInstance()) << "the room is disconnected and destroyed";
}

TEST_F(MatchTest, ARoomErrorAfterAScoredRoundOpensTheResultOfTheRoundsPlayed) {
  Open("stage_athletic_castle", IngameMode::PointMatch, 15);
  lobby->roomStatus.roundCount = 1;
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  ASSERT_EQ(IngameActorManager::instance()->entryPlayers.size(), 15u);
  IngameLobby::OnError(*lobby, "networkError");
  EXPECT_TRUE(M()->isError);
  EXPECT_FALSE(Timer()->useUpdate) << "the timer stops";
  rt.RunFrames(2);
  EXPECT_EQ(IngameActorManager::instance()->entryPlayers.size(), 1u) << "the local computer players go";
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.Lobby_onErrorComplated > result scene of the rounds played"); },
                    10.0))
      << logs.Dump();
  ASSERT_TRUE(Lobby::hasInstance()) << "the result screen reads the room";
  EXPECT_TRUE(IngameLobby::isErrorResult(*Lobby::instance()));
  EXPECT_EQ(Lobby::instance()->roomStatus.roundCount, 1) << "the broken round is not scored";
  EXPECT_FALSE(Logged("IngameManager.FinishProcess >"));
  EXPECT_FALSE(Shown("roundFinish"));
}

TEST_F(MatchTest, AStageOpenedAloneJoinsTheOfflineRoomAndItsErrorDialogHoldsTheMatch) {
  Open("_stage_simple", IngameMode::Single, 0);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  Lobby* room = Lobby::instance();
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->isMatchStart);
  EXPECT_TRUE(Project::Networking::PhotonManager::offlineMode());
  ASSERT_NE(SelfEntry(), nullptr);
  EXPECT_EQ(SelfEntry()->index, 0);
  EXPECT_EQ(SelfEntry()->state, Lobby::PlayerState::ingameReady) << "the state went through the room";
  ASSERT_NE(room->messageDlg.get(), nullptr);

  IngameLobby::OnError(*room, "networkError");
  ASSERT_TRUE(Until([room] { return room->messageDlg->IsOpen(); }, 5.0)) << logs.Dump();
  rt.RunFor(3.0);
  EXPECT_FALSE(Logged("IngameManager.Lobby_onErrorComplated")) << "the dialog waits for its answer";
  EXPECT_EQ(ActiveScene(), "_stage_simple");
  room->messageDlg->SetButtonDown("ok");
  ASSERT_TRUE(Until([] { return ActiveScene() == "_home"; }, 10.0)) << logs.Dump();
  EXPECT_FALSE(Lobby::hasInstance());
}

}  // namespace
}  // namespace matchtest
