// From the hub, whose scene holds the player's own figure, to a stage: the hub's figure goes
// with its scene, and the stage's local actor is the one the stage spawned for the player.
#include <algorithm>

#include "game/actor/actor_controller.h"
#include "tests/game/screens/match/match_screens_test_support.h"

namespace matchscreens {
namespace {

class HomeFigureToStageTest : public MatchScreensTest {};

TEST_F(HomeFigureToStageTest, AChallengeFromHomePlaysWithTheStagesActorNotTheHubsFigure) {
  HomeMenu* home = GoHome();
  ASSERT_NE(home, nullptr);
  ActorController* figure = ActorController::instance();
  ASSERT_NE(figure, nullptr);
  ASSERT_EQ(figure->gameObject()->scene(), home->gameObject()->scene());
  engine::Ref<ActorController> hubFigure(figure);

  Click("HomeScreen/play");
  ASSERT_TRUE(Until([&] { return Active("HomeScreen/selects/GameModeSelect/modeMenu"); }));
  Click("HomeScreen/selects/GameModeSelect/modeMenu/Content/challenge");
  ASSERT_EQ(IngameConfig::gameMode, IngameMode::Challenge);
  ASSERT_TRUE(Until([&] { return Active("StageSelectScreen/play"); }, 90.0)) << "no play button\n" << LastLog();
  EXPECT_FALSE(hubFigure) << "the hub's figure outlived its scene";
  Lobby* lobby = Lobby::instance();
  ASSERT_NE(lobby, nullptr);
  StageObj* stage = StageObj::Find(lobby->roomStatus.stageId);
  ASSERT_NE(stage, nullptr);
  Click("StageSelectScreen/play");
  ASSERT_TRUE(Until([&] { return SceneLoaded(stage->sceneName); }, 30.0)) << LastLog();
  ASSERT_TRUE(Until([] { return ActorController::instance() && ActorController::instance()->isReady(); }, 60.0)) << LastLog();
  ActorController* self = ActorController::instance();
  EXPECT_EQ(self->gameObject()->scene().name(), stage->sceneName);
  EXPECT_TRUE(self->isControl);
  auto actors = engine::FindObjectsOfType<ActorController>();
  EXPECT_EQ(std::count_if(actors.begin(), actors.end(), [](const ActorController* a) { return a->isMyself; }), 1);
}

}  // namespace
}  // namespace matchscreens
