#pragma once
// The timed effects field items put on an actor: a boosted dash, a big body and a power-up.
// Each is an ActorEffect (one of each kind per actor; a new one replaces the running one) that
// applies its change when it comes into force, counts its own timer down each frame and takes
// the change back when it ends.
#include <memory>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/actor/actor_effect.h"
#include "game/actor/actor_mover.h"

class ParticleAction;
class PoolingSoundPlayer;

namespace IngameObject {

class BounceObject;

// Spawns a particle template from the "particle" pool at the node, attached to it; none without
// a template.
ParticleAction* SpawnParticleAttached(engine::SceneObject* templateObject, engine::Transform* at);
// The node's forward direction on the horizontal plane, normalised (zero when vertical).
engine::Vector3 FlatForward(const engine::Transform* node);

// Shared by the effects: the timer, and the particles they spawn from the "particle" pool.
class TimedItemEffect : public ActorEffect {
 public:
  float timer = 0.0f;

  void Update() override;

 protected:
  // Spawns the template at the actor, attached to it; none without a template or actor.
  ParticleAction* SpawnAttached(engine::SceneObject* templateObject) const;
  // Spawns the template at the actor's centre, unattached, at the actor's scale.
  void SpawnAtCentre(engine::SceneObject* templateObject) const;
  // Mass-changing effects can overlap: the heaviest one still in force decides the mass.
  static void ApplyMass(ActorController* actor);
  virtual float massRateInForce() const { return 0.0f; }
};

class BoostDushEffect : public TimedItemEffect {
 public:
  engine::Vector3 direction;
  float dushRate = 0.0f;
  engine::Ref<engine::SceneObject> dushEfcPrefab;
  engine::Ref<engine::SceneObject> burstEfcPrefab;
  engine::Ref<ParticleAction> spawnEffect;
  std::shared_ptr<ActorMover::MoveEffect::Dush> dushEffect = std::make_shared<ActorMover::MoveEffect::Dush>();

  void OnValid(bool valid) override;
};

class BigBodyEffect : public TimedItemEffect {
 public:
  float massRate = 2.0f;
  float scaleRate = 1.5f;
  engine::Ref<engine::SceneObject> particlePrefab;

  void OnValid(bool valid) override;

 protected:
  float massRateInForce() const override { return isValid() ? massRate : 0.0f; }
};

class PowerUpEffect : public TimedItemEffect {
 public:
  float dushRate = 0.0f;
  float jumpRate = 0.0f;
  float massRate = 10.0f;
  engine::Vector3 direction;
  engine::Ref<engine::SceneObject> dushEfcPrefab;
  float bouncePower = 0.0f;
  engine::Ref<PoolingSoundPlayer> boundSe;
  engine::Ref<ParticleAction> spawnEffect;
  std::shared_ptr<ActorMover::MoveEffect::Dush> dushEffect = std::make_shared<ActorMover::MoveEffect::Dush>();
  engine::Ref<BounceObject> bounce;

  void OnValid(bool valid) override;

 protected:
  float massRateInForce() const override { return isValid() ? massRate : 0.0f; }
};

}  // namespace IngameObject
