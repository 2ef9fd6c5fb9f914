#pragma once
// Actors on the test stage: a Runtime on the simulated clock, the stage with its game dressing
// (content/scenes/test_stage.json and test_stage_game.json), the merged input fed by the
// scripted gamepad, and actors made from the actor templates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/math/random.h"
#include "engine/physics/physics.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/data_folder.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_mover.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"
#include "tests/support/test_folders.h"

namespace actortest {

using engine::Quaternion;
using engine::Vector3;

class ActorStage : public ::testing::Test {
 protected:
  engine::Runtime rt;

  void SetUp() override {
    // The actors' looks come through asset delivery, from a fresh data folder of this test's own.
    deliveryData_ = pptest::FreshTestFolder("actor_stage");
    engine::DataFolder::SetPath(deliveryData_);
    engine::AssetDelivery::Reset();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    engine::Random::InitState(1);
    ASSERT_TRUE(engine::SceneManager::LoadScene("test_stage"));
    if (withGameScene) {
      ASSERT_TRUE(engine::SceneManager::LoadScene("test_stage_game", engine::LoadSceneMode::Additive));
    }
    engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
    engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
  }
  void TearDown() override {
    engine::ScriptedInput::ReleaseAll();
    engine::AssetDelivery::Reset();
    engine::DataFolder::ResetToDefault();
  }

  // An actor from a template ("actors/Player", "actors/ComputerPlayer"), placed and run until ready.
  ActorController* Spawn(const std::string& templateName, Vector3 position, bool myself,
                         const std::string& userId = "", float yaw = 0.0f) {
    auto t = engine::Resources::LoadTemplate(templateName);
    EXPECT_TRUE(t) << templateName;
    if (!t) return nullptr;
    engine::SceneObject* o = engine::Instantiate(*t, position, Quaternion::Euler(0, yaw, 0));
    auto* actor = o->GetComponent<ActorController>();
    actor->isMyself = myself;
    if (!userId.empty()) actor->userId(userId);
    rt.Step();
    // Without a room the match's spawner lets the local actor go without a network binding.
    if (auto* manager = IngameActorManager::instance()) manager->LoadSelfPlayer();
    rt.RunUntil([actor] { return actor->isReady(); }, 5.0);
    EXPECT_TRUE(actor->isReady());
    return actor;
  }

  void Frames(int n) { rt.RunFrames(n); }
  void Seconds(double s) { rt.RunFor(s); }
  bool Until(const std::function<bool()>& pred, double timeout) { return rt.RunUntil(pred, timeout); }

  static void Stick(Vector3 worldDir) {
    engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2(worldDir.x, worldDir.z));
  }
  static void StickOff() { engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2()); }
  // The action map: jump on the east button (while held), punch on the north one and the lift
  // on the south one (each fires on release).
  static void JumpPress() { engine::ScriptedInput::Press(engine::GamepadButton::East); }
  static void JumpRelease() { engine::ScriptedInput::Release(engine::GamepadButton::East); }
  // A press held over one frame, then let go (the punch fires on the release).
  void PunchTap() {
    engine::ScriptedInput::Press(engine::GamepadButton::North);
    rt.Step();
    engine::ScriptedInput::Release(engine::GamepadButton::North);
  }

  static Vector3 Pos(ActorController* a) { return a->transform()->position(); }
  static Vector3 Facing(ActorController* a) {
    Vector3 f = a->transform()->forward();
    f.y = 0;
    return f.normalized();
  }

  bool withGameScene = true;

 private:
  std::filesystem::path deliveryData_;
};

}  // namespace actortest
