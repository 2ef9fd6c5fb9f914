// The characters' one-shot effects (jump, landing, splash, dive blast, disappearance, climb hit):
// each is spawned from the particle pool for a moment and must go back to it, or every jump of a
// round leaves another effect emitting for good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/particle_system.h"
#include "game/actor/actor_controller.h"
#include "game/core/pool_manger.h"
#include "game/presentation/particle_action.h"

using namespace engine;

namespace {

struct OneShotEffect {
  const char* field;
  Ref<SceneObject> ActorController::*effect;
};

const OneShotEffect kOneShotEffects[] = {
    {"landingEfc", &ActorController::landingEfc},
    {"jumpingEfc", &ActorController::jumpingEfc},
    {"splashEfc", &ActorController::splashEfc},
    {"diveExplosionEfc", &ActorController::diveExplosionEfc},
    {"disappearanceEfc", &ActorController::disappearanceEfc},
    {"climbHitEfc", &ActorController::climbHitEfc},
};

TEST(ActorEffects, OneShotEffectsGoBackToThePoolAndAreReused) {
  Runtime rt;
  for (const char* actor : {"actors/Player", "actors/ComputerPlayer"}) {
    auto tpl = Resources::LoadTemplate(actor);
    ASSERT_TRUE(tpl && tpl->root()) << actor;
    auto* controller = tpl->root()->GetComponent<ActorController>();
    ASSERT_NE(controller, nullptr) << actor;
    for (const OneShotEffect& e : kOneShotEffects) {
      SCOPED_TRACE(std::string(actor) + " " + e.field);
      SceneObject* effect = (controller->*e.effect).get();
      ASSERT_NE(effect, nullptr);
      PoolPrefabDepot* pool = PoolManger::instance()->GetPool("particle");
      SceneObject* first = pool->Spawn(effect, Vector3(), Quaternion::identity());
      ASSERT_NE(first, nullptr);
      first->GetComponent<ParticleAction>()->Play();
      rt.Step();
      EXPECT_TRUE(first->activeSelf()) << "the effect shows after its spawn";
      rt.RunFor(2.0);
      EXPECT_FALSE(first->activeSelf()) << "the effect is still playing two seconds on";
      EXPECT_EQ(pool->Spawn(effect, Vector3(), Quaternion::identity()), first) << "the next spawn takes a new copy";
    }
  }
}

}  // namespace
