// The park's match in its two modes, and the pause scene over a running round: the park spawns
// its visitors, plays the intro and runs to its time-up, which ends the only round in the result
// branch (the park has no result scene); the pause freezes the round, its retry can be declined,
// its retire leaves the room for home.
#include <algorithm>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/time/time.h"
#include "game/ingame/ingame_pause.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/scene_loader.h"
#include "tests/game/ingame/ingame_match_support.h"

namespace matchtest {
namespace {

// One row of the mode table. The entry count is passed to Open and then expected back as the size
// of both the actor roster and the lobby's entry list, so nobody may drop out between the opening
// and the result.
struct ParkRun {
  IngameMode mode;
  int entries;
};

class ParkMatchTest : public MatchTest, public ::testing::WithParamInterface<ParkRun> {};

TEST_P(ParkMatchTest, TheParkRunsToItsTimeUpAndEndsInTheResultBranch) {
  const ParkRun run = GetParam();
  Open("_park_001", run.mode, run.entries);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  EXPECT_EQ(IngameActorManager::instance()->entryPlayers.size(), static_cast<std::size_t>(run.entries));
  EXPECT_TRUE(M()->isInterfaceReady);
  EXPECT_TRUE(Timer()->useUpdate);
  // Cuts the countdown to one second, so the time-up falls well inside the 30-second wait below,
  // however long the round is. The timer must already be counting, which the check above
  // establishes.
  Timer()->time(1.0f);
  ASSERT_TRUE(Until([this] { return Logged("IngameManager.FinishProcess > result scene"); }, 30.0)) << logs.Dump();
  EXPECT_TRUE(Logged("IngameManager.FinishProcess > last round of " + IngameConfig::GetGameModeTypeName(run.mode)));
  // One body serves both modes, so either closing banner is accepted.
  EXPECT_TRUE(Shown("roundFinish") || Shown("roundClear"));
  ASSERT_TRUE(Lobby::hasInstance()) << "the room object stays (no destroying disconnect)";
  EXPECT_EQ(Lobby::instance()->roomStatus.roundCount, 1);
  EXPECT_EQ(Lobby::instance()->entryPlayers.size(), static_cast<std::size_t>(run.entries));
  for (const auto& e : Lobby::instance()->entryPlayers)
    EXPECT_EQ(IngameLobby::score(e->scoreStatus), 0) << e->userId << ": the park scores no points";
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "_park_001") << "the park has no result scene";
}

INSTANTIATE_TEST_SUITE_P(Modes, ParkMatchTest,
                         ::testing::Values(ParkRun{IngameMode::Park, 4}, ParkRun{IngameMode::ParkSingle, 1}),
                         [](const ::testing::TestParamInfo<ParkRun>& info) {
                           // GoogleTest needs a unique suffix for each row, so two rows with the
                           // same mode would clash.
                           return IngameConfig::GetGameModeTypeName(info.param.mode);
                         });

class PauseTest : public MatchTest {
 protected:
  // The stage's loader of the pause scene.
  static SceneLoader* PauseLoader() {
    // The loader is recognised by its list of scene names, not by its object. The first match
    // wins, and a stage without one gives null.
    for (SceneLoader* loader : engine::FindObjectsOfType<SceneLoader>())
      if (std::find(loader->loadSceneName.begin(), loader->loadSceneName.end(), "ingame_pause") !=
          loader->loadSceneName.end())
        return loader;
    return nullptr;
  }
  // Returns null both when the stage has no such loader and when the scene does not appear within
  // five seconds, so callers assert on the result. The wait's own outcome can be dropped because
  // the last lookup repeats the question, after two more frames for the new scene to settle.
  IngamePause* OpenPause() {
    SceneLoader* loader = PauseLoader();
    if (!loader) return nullptr;
    loader->LoadScenes();
    Until([] { return engine::FindObjectOfType<IngamePause>() != nullptr; }, 5.0);
    rt.RunFrames(2);
    return engine::FindObjectOfType<IngamePause>();
  }
  bool PauseClosed() {
    return Until([] { return engine::FindObjectOfType<IngamePause>() == nullptr; }, 5.0);
  }
};

TEST_F(PauseTest, ThePauseFreezesTheRoundAndADeclinedRetryResumesIt) {
  Open("stage_survive_ring", IngameMode::Challenge, 1);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  IngamePause* pause = OpenPause();
  ASSERT_NE(pause, nullptr) << logs.Dump();
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  ASSERT_TRUE(pause->pauseDlg && pause->pauseDlg->IsOpen());
  // Read while paused and used twice: as the exact value two seconds later, then as the upper
  // bound once the round has resumed.
  const float left = Timer()->time();
  rt.RunFor(2.0);
  EXPECT_FLOAT_EQ(Timer()->time(), left) << "the countdown stands still";

  pause->pauseDlg->SetButtonDown("retry");
  rt.RunFrames(2);
  ASSERT_TRUE(pause->messageDlg && pause->messageDlg->IsOpen()) << "a retry is asked first";
  pause->messageDlg->SetButtonDown("no");
  // The time scale is checked only after the pause object is gone, since answering the dialog does
  // not close the scene within the same call.
  ASSERT_TRUE(PauseClosed());
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  rt.RunFor(1.0);
  EXPECT_LT(Timer()->time(), left) << "the round runs on";
  EXPECT_TRUE(M()->isReady());
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "stage_survive_ring");
}

TEST_F(PauseTest, AConfirmedRetireLeavesTheRoomForHome) {
  Open("stage_survive_ring", IngameMode::Challenge, 1);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  IngamePause* pause = OpenPause();
  ASSERT_NE(pause, nullptr) << logs.Dump();
  pause->pauseDlg->SetButtonDown("retire");
  rt.RunFrames(2);
  ASSERT_TRUE(pause->messageDlg && pause->messageDlg->IsOpen());
  pause->messageDlg->SetButtonDown("yes");
  ASSERT_TRUE(Until([] { return engine::SceneManager::GetActiveScene().name() == "_home"; }, 10.0)) << logs.Dump();
  // The time scale is global and outlives the stage, so leaving by way of the pause must restore
  // it or home would start frozen.
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  EXPECT_FALSE(Lobby::hasInstance()) << "the retire destroys the room";
}

}  // namespace
}  // namespace matchtest
