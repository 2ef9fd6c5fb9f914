// The field items' timed effects on a real actor on the test stage: each takes effect when it
// comes into force, wears off when its timer runs out, and leaves the actor's mass, gravity,
// shield and scale as they were, also when effects overlap or replace each other.
#include <gtest/gtest.h>

#include "engine/physics/rigidbody.h"
#include "game/actor/actor_effect.h"
#include "game/actor/bounce_object.h"
#include "game/ingame/field_item_effects.h"
#include "tests/game/actor/actor_stage_support.h"

namespace {

using IngameObject::BigBodyEffect;
using IngameObject::BoostDushEffect;
using IngameObject::PowerUpEffect;

// Puts timed effects on a spawned actor, lets the stage run, and reads the result from the mover,
// the scale and the components. SetUp takes the actor's mass before any effect exists, and
// ExpectAsBefore measures the end state against it, so each test closes with that check once the
// timers have run out. Add gives an effect its timer, and the tests fill in its other values
// before the next frame runs.
class FieldEffectTest : public actortest::ActorStage {
 protected:
  ActorController* actor = nullptr;
  float mass0 = 0;

  void SetUp() override {
    ActorStage::SetUp();
    actor = Spawn("actors/Player", {0, 0.05f, -4}, true);
    // A fatal failure leaves SetUp before the null actor is read, and gtest then skips the test
    // body.
    ASSERT_TRUE(actor);
    mass0 = actor->mover->body()->mass();
  }
  float Mass() const { return actor->mover->body()->mass(); }
  void ExpectAsBefore() const {
    EXPECT_FLOAT_EQ(Mass(), mass0);
    EXPECT_FALSE(actor->mover->effect.gravityInvalid());
    EXPECT_FALSE(actor->mover->effect.forceSheld);
    EXPECT_TRUE(actor->mover->effect.dushEffects.empty());
    EXPECT_FLOAT_EQ(actor->scale(), 1.0f);
    EXPECT_EQ(actor->GetComponent<IngameObject::BounceObject>(), nullptr);
    EXPECT_TRUE(actor->effect->effects.empty());
  }
  template <class T>
  T* Add(float timer) {
    T* e = actor->effect->AddEffect<T>();
    e->timer = timer;
    return e;
  }
};

TEST_F(FieldEffectTest, BigBodyDoublesMassAndGrowsThenWearsOff) {
  Add<BigBodyEffect>(1.0f);
  Frames(2);
  EXPECT_FLOAT_EQ(Mass(), 2.0f * actor->mover->defaultMass);
  EXPECT_FLOAT_EQ(actor->scale(), 1.5f);
  // Together with the two frames above, this passes the 1.0 s timer by a little over 0.1 s.
  Seconds(1.1);
  ExpectAsBefore();
}

TEST_F(FieldEffectTest, PowerUpShieldsMakesHeavyAndBouncesThenWearsOff) {
  auto* e = Add<PowerUpEffect>(1.0f);
  e->dushRate = 1.0f;
  e->jumpRate = 0.5f;
  e->bouncePower = 7.0f;
  Frames(2);
  EXPECT_TRUE(actor->mover->effect.forceSheld);
  EXPECT_FLOAT_EQ(Mass(), 10.0f * actor->mover->defaultMass);
  // Fatal, because the next lines index the first element.
  ASSERT_EQ(actor->mover->effect.dushEffects.size(), 1u);
  EXPECT_FLOAT_EQ(actor->mover->effect.dushEffects[0]->jumpRate, 0.5f);
  EXPECT_EQ(actor->mover->effect.dushEffects[0]->direction, engine::Vector3());
  auto* bounce = actor->GetComponent<IngameObject::BounceObject>();
  ASSERT_NE(bounce, nullptr);
  EXPECT_FLOAT_EQ(bounce->bouncePower, 7.0f);
  Seconds(1.1);
  ExpectAsBefore();
}

TEST_F(FieldEffectTest, BoostDashSwitchesGravityOffAlongItsDirectionThenWearsOff) {
  auto* e = Add<BoostDushEffect>(0.5f);
  e->direction = {1, 0, 0};
  e->dushRate = 3.0f;
  Frames(2);
  EXPECT_TRUE(actor->mover->effect.gravityInvalid());
  ASSERT_EQ(actor->mover->effect.dushEffects.size(), 1u);
  EXPECT_FLOAT_EQ(actor->mover->effect.dushEffects[0]->moveRate, 3.0f);
  Seconds(0.6);
  ExpectAsBefore();
}

TEST_F(FieldEffectTest, ASecondEffectOfAKindReplacesTheFirstAndRestartsTheTime) {
  Add<PowerUpEffect>(1.0f);
  Seconds(0.8);
  Add<PowerUpEffect>(1.0f);
  // 1.3 s in all: the first effect would have ended at 1.0, while the second has used 0.5 of its
  // own 1.0 s.
  Seconds(0.5);  // past the first one's end
  EXPECT_TRUE(actor->mover->effect.forceSheld);
  EXPECT_EQ(actor->mover->effect.dushEffects.size(), 1u) << "the replaced effect took its dash back";
  Seconds(0.6);
  ExpectAsBefore();
}

TEST_F(FieldEffectTest, OverlappingEffectsKeepTheHeaviestMassInForceUntilTheLastEnds) {
  Add<BigBodyEffect>(2.0f);
  Add<PowerUpEffect>(0.5f);
  Frames(2);
  // The factors 2 and 10 neither add up nor multiply: the mass is 10 times the default, not 12 or
  // 20.
  EXPECT_FLOAT_EQ(Mass(), 10.0f * actor->mover->defaultMass);
  Seconds(0.6);  // the power-up is over, the big body is not
  EXPECT_FLOAT_EQ(Mass(), 2.0f * actor->mover->defaultMass);
  EXPECT_FLOAT_EQ(actor->scale(), 1.5f);
  // Brings the total past 2.2 s, beyond the big body's 2.0 s.
  Seconds(1.6);
  ExpectAsBefore();
}

}  // namespace
