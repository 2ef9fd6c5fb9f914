// The park scene as designers made it: it loads and runs, its staff carry their consoles beside
// their access points, its benches their own, a few of its treasure boxes show, its item boxes
// are there.
#include <gtest/gtest.h>

#include "engine/core/scene_manager.h"
#include "game/ingame/access_console.h"
#include "game/ingame/item_box_object.h"
#include "game/ingame/park_grounds.h"
#include "game/ingame/tresurebox_object.h"
#include "game/talk/staff_consoles.h"
#include "tests/game/actor/actor_stage_support.h"

namespace {

class ParkSceneTest : public actortest::ActorStage {
 protected:
  void SetUp() override {
    withGameScene = false;
    ActorStage::SetUp();
    ASSERT_TRUE(engine::SceneManager::LoadScene("_park_001"));
    Seconds(1.0);
  }
};

TEST_F(ParkSceneTest, TheParkHoldsItsConsolesBoxesAndLottery) {
  EXPECT_NE(engine::FindObjectOfType<OpenGateConsole>(), nullptr);
  EXPECT_NE(engine::FindObjectOfType<OpenShopConsole>(), nullptr);
  EXPECT_NE(engine::FindObjectOfType<OpenTalkConsole>(), nullptr);
  auto* gate = engine::FindObjectOfType<OpenGateConsole>();
  ASSERT_NE(gate, nullptr);
  EXPECT_NE(gate->GetComponent<AccessConsole>(), nullptr);
  EXPECT_TRUE(gate->controller) << "the gatekeeper's console names its staff";
  EXPECT_EQ(engine::FindObjectsOfType<OpenSitConsole>().size(), 3u);
  for (OpenSitConsole* bench : engine::FindObjectsOfType<OpenSitConsole>())
    EXPECT_NE(bench->GetComponent<AccessConsole>()->syncId, 0);
  EXPECT_EQ(engine::FindObjectsOfType<IngameObject::TresureboxObject>(true).size(), 8u);
  const size_t shown = engine::FindObjectsOfType<IngameObject::TresureboxObject>().size();
  EXPECT_GE(shown, 4u) << "the visit shows between four and eight of them";
  EXPECT_LE(shown, 8u);
  EXPECT_EQ(IngameObject::ItemBoxObject::activeItemBoxs().size(), 3u);
}

}  // namespace
