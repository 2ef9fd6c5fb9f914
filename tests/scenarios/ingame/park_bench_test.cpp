// A bench on the test stage with a real actor: its button shows near it, pressing it seats the
// player on the bench, and a seated player sees no buttons at all.
#include <gtest/gtest.h>

#include "engine/physics/primitive_colliders.h"
#include "game/actor/actor_animation.h"
#include "game/ingame/access_console.h"
#include "game/ingame/park_grounds.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "tests/game/actor/actor_stage_support.h"

namespace {

class BenchTest : public actortest::ActorStage {
 protected:
  ActorController* player = nullptr;
  IngameUI* ui = nullptr;
  AccessConsole* access = nullptr;

  void SetUp() override {
    ActorStage::SetUp();
    ui = engine::SceneObject::Create("IngameUI")->AddComponent<IngameUI>();
    player = Spawn("actors/Player", {0, 0.05f, -4}, true);
    ASSERT_TRUE(player);
    engine::SceneObject* bench = engine::SceneObject::Create("Bench");
    bench->SetActive(false);
    bench->transform()->position({1.5f, 0.05f, -4});
    access = bench->AddComponent<AccessConsole>();
    bench->AddComponent<OpenSitConsole>();
    bench->SetActive(true);
    Frames(2);
  }
  void TearDown() override { IngameUI::_instance = nullptr; }
};

TEST_F(BenchTest, PressingTheBenchsButtonSeatsThePlayerAndASeatedPlayerSeesNoButton) {
  ASSERT_NE(access->syncId, 0) << "the bench keys its button on an id of its own";
  ASSERT_TRUE(ui->IsAccessOpened(access->syncId));
  ASSERT_TRUE(ui->PressAccess(access->syncId));
  Frames(3);
  EXPECT_TRUE(player->animation->IsSit());
  EXPECT_LT(engine::Vector3::Distance(player->transform()->position(), access->transform()->position()), 0.2f);
  EXPECT_FALSE(ui->IsAccessOpened(access->syncId));
  EXPECT_FALSE(access->IsPlayerInRange()) << "seated: out of every console's reach";
  Frames(5);
  EXPECT_FALSE(ui->IsAccessOpened(access->syncId));
}

}  // namespace
