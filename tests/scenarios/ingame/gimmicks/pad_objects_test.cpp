// Pads with an actor on the test stage: a dash pad puts a timed dash on the actor and a second
// pad within it replaces the running one; the dash ends with its time; a jump pad throws the
// actor up by its mover's jump.
#include "engine/physics/primitive_colliders.h"
#include "game/actor/actor_effect.h"
#include "game/ingame/gimmicks/pad_objects.h"
#include "tests/game/actor/actor_stage_support.h"

namespace actortest {
namespace {

using IngameObject::DushEffect;
using IngameObject::DushEffectObject;
using IngameObject::JumpEffectObject;

class PadTest : public ActorStage {
 protected:
  void SetUp() override {
    ActorStage::SetUp();
    actor = Spawn("actors/Player", {0, 0.05f, -4}, true, "player");
    ASSERT_NE(actor, nullptr);
    Frames(30);
  }
  template <class T>
  T* Pad(Vector3 at, float yaw = 0.0f) {
    engine::SceneObject* o = engine::SceneObject::Create("Pad");
    o->transform()->SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
    o->SetActive(false);
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->size({1.5f, 1.0f, 1.5f});
    box->isTrigger(true);
    T* pad = o->AddComponent<T>();
    o->SetActive(true);
    return pad;
  }
  ActorController* actor = nullptr;
};

TEST_F(PadTest, ADashPadPutsATimedDashOnTheActorAndASecondOneReplacesIt) {
  DushEffectObject* first = Pad<DushEffectObject>({3, 0.5f, -4});
  first->dushTime = 1.0f;
  // On the first dash's way (it runs along +z), turned to send the actor along +x.
  DushEffectObject* second = Pad<DushEffectObject>({3, 0.5f, -1}, 90.0f);
  second->dushTime = 1.0f;
  actor->mover->SetPosition({3, 0.05f, -4});
  Frames(3);
  DushEffect* dash = actor->effect->GetEffect<DushEffect>();
  ASSERT_NE(dash, nullptr);
  EXPECT_TRUE(actor->mover->effect.IsDuringDushEffects());
  ASSERT_TRUE(rt.RunUntil([&] { return actor->effect->GetEffect<DushEffect>() != dash; }, 2.0));
  Frames(1);
  DushEffect* replaced = actor->effect->GetEffect<DushEffect>();
  ASSERT_NE(replaced, nullptr);
  EXPECT_NE(replaced, dash) << "a new dash in place of the running one";
  EXPECT_NEAR(replaced->direction.x, 1.0f, 1e-4f) << "the second pad's direction";
  EXPECT_GT(replaced->timer, 0.9f) << "its own full time";
  EXPECT_EQ(actor->mover->effect.dushEffects.size(), 1u);
  rt.RunFor(1.2);
  EXPECT_EQ(actor->effect->GetEffect<DushEffect>(), nullptr);
  EXPECT_FALSE(actor->mover->effect.IsDuringDushEffects()) << "the dash ended with its time";
}

TEST_F(PadTest, AJumpPadThrowsTheActorUp) {
  Pad<JumpEffectObject>({3, 0.5f, -4})->jumpRate = 1.5f;
  const float ground = actor->transform()->position().y;
  actor->mover->SetPosition({3, 0.05f, -4});
  float highest = ground;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    highest = std::max(highest, actor->transform()->position().y);
  }
  EXPECT_GT(highest, ground + 0.5f);
}

}  // namespace
}  // namespace actortest
