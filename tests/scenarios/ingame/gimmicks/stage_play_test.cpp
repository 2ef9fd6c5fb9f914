// The gimmick stages played from the start of a round to its end through the match flow, with
// an offline room filled with computer players: on the courses a computer player reaches the
// goal, on the survival stages computer players are still standing at time-up, and on the coin
// stages they collect coins; every stage's spectator and continue panels come with their buttons.
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/ui_driver.h"
#include "game/actor/base_object.h"
#include "game/ingame/gimmicks/coin_object.h"
#include "game/ingame/ingame_panels.h"
#include "game/presentation/ui_collection.h"
#include "tests/game/ingame/ingame_match_support.h"

namespace matchtest {
namespace {

std::vector<ActorController*> ComputerPlayers() {
  std::vector<ActorController*> out;
  if (IngameActorManager* roster = IngameActorManager::instance())
    for (const auto& a : roster->entryPlayers)
      if (a && a->IsNpc()) out.push_back(a.get());
  return out;
}

class GimmickStage : public MatchTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void Start(IngameMode mode) {
    Open(GetParam(), mode, 6);
    ASSERT_TRUE(RoundRuns()) << logs.Dump();
    // The local player paces to and fro near its spawn point, so it neither idles out of the
    // match nor finishes before the computer players.
    pacer_ = rt.AddSystem(engine::Phase::Update, [] {
      const bool left = (engine::Time::frameCount() / 90) % 2 == 0;
      engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2(left ? -0.4f : 0.4f, 0.0f));
    });
    ASSERT_FALSE(ComputerPlayers().empty());
    EXPECT_FALSE(engine::FindObjectsOfType<IngameObject::BaseObject>().empty()) << "the stage has its gimmicks";
  }
  void TearDown() override {
    if (pacer_) rt.RemoveSystem(pacer_);
    MatchTest::TearDown();
  }
  // Where the computer players are and what they have, for a failure.
  static std::string Standing() {
    std::string out;
    for (ActorController* a : ComputerPlayers())
      out += a->userId() + " at " + a->transform()->position().ToString() + " coins " + std::to_string(a->coinCount) +
             (a->isAlive() ? "; " : " (out); ");
    return out + std::to_string(IngameObject::CoinObject::activeCoins().size()) + " coins on the stage";
  }
  // The match is still on: nobody dropped out of it.
  bool Playing() const { return !Logged("noInputError") && !Logged("Lobby_onError"); }

 private:
  engine::SystemId pacer_ = 0;
};

using CourseStage = GimmickStage;
TEST_P(CourseStage, AComputerPlayerReachesTheGoal) {
  Start(IngameMode::PointMatch);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Until([] {
    for (ActorController* a : ComputerPlayers())
      if (a->isFinished) return true;
    return false;
  }, 150.0)) << logs.Dump();
  EXPECT_TRUE(Playing()) << logs.Dump();
}
INSTANTIATE_TEST_SUITE_P(Stages, CourseStage, ::testing::Values("stage_athletic_coaster", "stage_athletic_hills"));

using SurviveStage = GimmickStage;
TEST_P(SurviveStage, ComputerPlayersAreStillStandingAtTimeUp) {
  Start(IngameMode::BattleMatch);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Until([] { return M()->isTimeupNoticed; }, 200.0)) << logs.Dump();
  EXPECT_TRUE(Playing()) << logs.Dump();
  int standing = 0;
  for (ActorController* a : ComputerPlayers()) standing += a->isAlive();
  EXPECT_GT(standing, 0);
}
INSTANTIATE_TEST_SUITE_P(Stages, SurviveStage, ::testing::Values("stage_survive_sweeper", "stage_survive_tiles"));

using CoinStage = GimmickStage;
TEST_P(CoinStage, ComputerPlayersCollectCoins) {
  Start(IngameMode::PointMatch);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(IngameObject::CoinObject::activeCoins().empty());
  ASSERT_TRUE(Until([] {
    int coins = 0;
    for (ActorController* a : ComputerPlayers()) coins += a->coinCount;
    return coins >= 2;
  }, 90.0)) << Standing();
  EXPECT_TRUE(Playing()) << logs.Dump();
}
INSTANTIATE_TEST_SUITE_P(Stages, CoinStage, ::testing::Values("stage_coin_plaza", "stage_coin_pier", "stage_coin_sky"));

// The spectator view shown once the local player is out steps through the players still running
// with its own buttons; the challenge's continue offer has its button and count; both, and the
// in-game frame's own buttons, take a player's taps.
class PanelStage : public MatchTest, public ::testing::WithParamInterface<const char*> {};
TEST_P(PanelStage, TheSpectatorAndContinuePanelsHaveTheirButtons) {
  Open(GetParam(), IngameMode::PointMatch, 6);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  const auto previews = engine::FindObjectsOfType<IngamePreviewUI>(true);
  ASSERT_EQ(previews.size(), 1u);
  IngamePreviewUI* preview = previews.front();
  ASSERT_NE(preview->ui.get(), nullptr);
  for (const char* name : {"prev", "next", "back"}) EXPECT_NE(preview->ui->Find<engine::Button>(name), nullptr) << name;
  const auto offers = engine::FindObjectsOfType<IngameContinueUI>(true);
  ASSERT_EQ(offers.size(), 1u);
  ASSERT_NE(offers.front()->ui.get(), nullptr);
  EXPECT_NE(offers.front()->ui->Find<engine::Button>("continue"), nullptr);
  EXPECT_NE(offers.front()->ui->Find("count"), nullptr);

  // A button takes a tap where it is seen: no graphic of another canvas (the in-game frame's
  // camera slide area) lies over it.
  engine::UiDriver ui(rt);
  auto coveredBy = [&ui](const std::string& path) -> std::string {
    engine::SceneObject* button = ui.Find(path);
    const auto centre = ui.ScreenCenter(path);
    if (!button || !centre) return "(not found)";
    engine::SceneObject* top = ui.TopmostAt(*centre);
    if (top && (top == button || top->transform()->IsChildOf(button->transform()))) return "";
    return top ? engine::UiDriver::PathOf(top) : std::string("(nothing)");
  };
  for (const std::string& path : ui.InteractableButtons()) EXPECT_EQ(coveredBy(path), "") << path;
  offers.front()->gameObject()->SetActive(true);
  rt.RunFrames(1);
  EXPECT_EQ(coveredBy(engine::UiDriver::PathOf(offers.front()->gameObject()) + "/continue"), "");
  offers.front()->gameObject()->SetActive(false);

  preview->gameObject()->SetActive(true);
  rt.RunFrames(2);
  const std::string panel = engine::UiDriver::PathOf(preview->gameObject());
  EXPECT_FALSE(ui.IsActive(panel + "/back")) << "no way back outside a battle match";
  ActorController* watched = preview->currentPlayer.get();
  ASSERT_NE(watched, nullptr);
  const auto next = ui.Click(panel + "/next");
  ASSERT_TRUE(next.ok()) << next.error();
  rt.RunFrames(1);
  EXPECT_NE(preview->currentPlayer.get(), watched) << "next watches another player";
  const auto prev = ui.Click(panel + "/prev");
  ASSERT_TRUE(prev.ok()) << prev.error();
  rt.RunFrames(1);
  EXPECT_EQ(preview->currentPlayer.get(), watched) << "previous comes back";
}
INSTANTIATE_TEST_SUITE_P(Stages, PanelStage,
                         ::testing::Values("stage_athletic_castle", "stage_athletic_coaster", "stage_athletic_hills",
                                           "stage_coin_pier", "stage_coin_plaza", "stage_coin_sky", "stage_survive_ring",
                                           "stage_survive_sweeper", "stage_survive_tiles"));

}  // namespace
}  // namespace matchtest
