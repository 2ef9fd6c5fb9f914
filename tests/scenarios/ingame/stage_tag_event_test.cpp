// The tag mode of the coin plaza, with the backend's schedule logged in: in a point match the
// season's event is on, so the match uses the event's item box and shows its treasure boxes, a
// monster comes, and the beans the event's box gives are thrown at it and cost it a life; in any
// other mode the event stays off and the stage's own item box serves.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/input/scripted_input.h"
#include "engine/math/random.h"
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_mover.h"
#include "game/core/named_object.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_itembox.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/ingame_tag.h"
#include "game/ingame/item_box_object.h"
#include "game/playerdata/item_obj.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"
#include "tests/game/backend/services/services_test_support.h"

namespace {

using engine::Vector3;

class TagEventStage : public bctest::ServicesTest {
 protected:
  void SetUp() override {
    savedMode_ = IngameConfig::gameMode;
    ASSERT_TRUE(StartPlayer());
    engine::AssetDelivery::Reset();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    engine::Random::InitState(7);
  }
  void TearDown() override {
    engine::ScriptedInput::ReleaseAll();
    engine::AssetDelivery::Reset();
    IngameConfig::gameMode = savedMode_;
  }
  // The plaza in `mode` with one computer player, until its round runs.
  void Play(IngameMode mode) {
    IngameConfig::gameMode = mode;
    ASSERT_TRUE(engine::SceneManager::LoadScene("stage_coin_plaza"));
    ASSERT_TRUE(GsManager::hasInstance()) << "the backend manager outlives the scene change";
    engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
    engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
    auto* lobby = IngameLobby::CreateOfflineRoom(gs2()->userId());
    IngameLobby::FillComputerPlayers(*lobby, 2);
    ASSERT_TRUE(runtime_->RunUntil([] { return IngameManager::instance() && IngameManager::instance()->isReady(); },
                                   60.0));
    ASSERT_NE(ActorController::instance(), nullptr);
  }
  static IngameTagManager* Tag() { return IngameTagManager::instance(); }
  // A press of the action button, held over one frame (it acts when let go).
  void ActionTap() {
    engine::ScriptedInput::Press(engine::GamepadButton::South);
    runtime_->Step();
    engine::ScriptedInput::Release(engine::GamepadButton::South);
  }
  // The stage's object of that name, shown or not.
  static engine::SceneObject* Named(const std::string& name) {
    for (engine::SceneObject* o : engine::detail::AllObjectsInOrder(true))
      if (o->name() == name) return o;
    return nullptr;
  }

  IngameMode savedMode_ = IngameMode::PointMatch;
};

TEST_F(TagEventStage, InAPointMatchTheEventIsOnWithItsItemBoxTreasuresAndMonster) {
  Play(IngameMode::PointMatch);
  if (HasFatalFailure()) return;
  ASSERT_NE(Tag(), nullptr);
  EXPECT_TRUE(Tag()->IsEvent());
  engine::SceneObject* eventBox = Named("EventItembox");
  ASSERT_NE(eventBox, nullptr);
  EXPECT_EQ(IngameManager::instance()->currentItemBox.get(), eventBox);
  EXPECT_TRUE(eventBox->activeSelf());
  EXPECT_FALSE(Named("Itembox")->activeSelf()) << "the stage's own table stays off";
  EXPECT_EQ(IngameItembox::instance(), eventBox->GetComponent<IngameItembox>());
  EXPECT_TRUE(Named("EventTresureList")->activeSelf());
  ASSERT_TRUE(runtime_->RunUntil([] { return !ActorTagDemonHelper::tagList().empty(); }, 15.0)) << "a monster came";
  ActorTagDemonHelper* monster = ActorTagDemonHelper::tagList().front().get();
  ASSERT_NE(monster, nullptr);
  ActorController* demon = monster->controller.get();
  ASSERT_NE(demon, nullptr);

  // The leader lifts a box: the event's table aims the bean shotgun at the first place (the
  // computer player gathers coins on its own, so the player is put ahead of it).
  ActorController* self = ActorController::instance();
  IngameActorManager* roster = IngameActorManager::instance();
  ASSERT_NE(roster, nullptr);
  for (ActorController* other : roster->GetRankOrder())
    if (other != self) self->coinCount = std::max(self->coinCount, other->coinCount + 10);
  roster->UpdatePlayerRank();
  ASSERT_EQ(self->currentRank(), 1);
  self->input->isNoStandAction = true;
  IngameObject::ItemBoxObject* box = IngameObject::ItemBoxObject::activeItemBoxs().front().get();
  self->mover->SetPosition(box->transform()->position() + Vector3(0, -0.25f, -0.8f));
  runtime_->RunFrames(2);
  ActionTap();
  auto held = [self] { return dynamic_cast<ToyObj::ToyThrowItem*>(self->liftAction->currentThrowItem.get()); };
  ASSERT_TRUE(runtime_->RunUntil([&] {
    ILiftTarget* target = self->liftAction->targetObject();
    return held() && self->liftAction->IsStateLifting() && target && target->gameObject() != box->gameObject();
  }, 5.0));
  ASSERT_NE(held()->toy, nullptr);
  EXPECT_EQ(held()->toy->name, "Shotgun");

  // The monster stands still right in front of the player; the beans fly at it.
  demon->stateMachineRoot->SetActive(false);
  demon->mover->SetPosition(self->transform()->position() + self->transform()->forward() * 1.3f);
  runtime_->RunFrames(2);
  const int lives = monster->life;
  ActionTap();
  bool beans = false;
  EXPECT_TRUE(runtime_->RunUntil([&] {
    for (auto* bullet : engine::FindObjectsOfType<IngameObject::BulletObject>())
      if (auto* named = bullet->GetComponent<NamedObject>(); named && named->key.value() == "beans")
        beans |= bullet->throwOwner() == self->gameObject();
    return monster->life < lives;
  }, 3.0)) << "a bean hit costs a life";
  EXPECT_TRUE(beans) << "the player threw beans";
}

TEST_F(TagEventStage, OutsideAPointMatchTheEventStaysOff) {
  Play(IngameMode::BattleMatch);
  if (HasFatalFailure()) return;
  ASSERT_NE(Tag(), nullptr);
  EXPECT_FALSE(Tag()->IsEvent());
  EXPECT_EQ(IngameManager::instance()->currentItemBox.get(), Named("Itembox"));
  EXPECT_TRUE(Named("Itembox")->activeSelf());
  EXPECT_FALSE(Named("EventItembox")->activeSelf());
  EXPECT_FALSE(Named("EventTresureList")->activeSelf());
}

}  // namespace
