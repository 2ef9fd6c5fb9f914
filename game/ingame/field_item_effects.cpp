/*
 * Applies timed changes to an actor's movement, mass and size, and undoes them at the end.
 * OnValid(true) applies an effect and OnValid(false) reverts it, while the shared Update counts
 * the timer down and calls Destroy when it runs out. The mass is not restored by each effect
 * alone: ApplyMass looks at all effects on the actor again. Particles come from the "particle"
 * pool, either attached to the actor or left in place.
 */
#include "game/ingame/field_item_effects.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/actor/bounce_object.h"
#include "game/core/pool_manger.h"
#include "game/core/pool_prefab_depot.h"
#include "game/presentation/particle_action.h"

ENGINE_REGISTER_COMPONENT(IngameObject::BoostDushEffect, "IngameObject.BoostDushEffect");
ENGINE_REGISTER_COMPONENT(IngameObject::BigBodyEffect, "IngameObject.BigBodyEffect");
ENGINE_REGISTER_COMPONENT(IngameObject::PowerUpEffect, "IngameObject.PowerUpEffect");

namespace IngameObject {

void TimedItemEffect::Update() {
  // The timer stands still while the effect is not in force.
  if (!isValid()) return;
  timer -= engine::Time::deltaTime();
  if (timer <= 0.0f) Destroy();
}

ParticleAction* SpawnParticleAttached(engine::SceneObject* templateObject, engine::Transform* at) {
  if (!templateObject || !at) return nullptr;
  engine::SceneObject* o =
      PoolManger::instance()->GetPool("particle")->Spawn(templateObject, at->position(), at->rotation(), at);
  return o ? o->GetComponent<ParticleAction>() : nullptr;
}

engine::Vector3 FlatForward(const engine::Transform* node) {
  engine::Vector3 f = node->forward();
  f.y = 0.0f;
  // A node that looks straight up or down has no level direction, and zero avoids dividing by
  // almost nothing.
  return f.magnitude() <= 0.00001f ? engine::Vector3() : f.normalized();
}

ParticleAction* TimedItemEffect::SpawnAttached(engine::SceneObject* templateObject) const {
  ActorController* actor = controller.get();
  return actor ? SpawnParticleAttached(templateObject, actor->transform()) : nullptr;
}

void TimedItemEffect::SpawnAtCentre(engine::SceneObject* templateObject) const {
  ActorController* actor = controller.get();
  if (!templateObject || !actor) return;
  PoolPrefabDepot* pool = PoolManger::instance()->GetPool("particle");
  const engine::Vector3 scale = actor->transform()->localScale();
  // The parent is the pool and not the actor, so the actor's scale has to be copied onto the
  // spawned object by hand.
  pool->Spawn(templateObject, actor->centerPoint(), actor->transform()->rotation(), pool->transform(),
              [scale](engine::SceneObject* o) { o->transform()->localScale(scale); });
}

void TimedItemEffect::ApplyMass(ActorController* actor) {
  if (!actor || !actor->mover || !actor->effect) return;
  float rate = 0.0f;
  for (const auto& e : actor->effect->effects)
    if (auto* timed = dynamic_cast<TimedItemEffect*>(e.get())) rate = std::max(rate, timed->massRateInForce());
  ActorMover* mover = actor->mover.get();
  if (rate > 0.0f && mover->body()) {
    // Multiplies defaultMass and not the current mass, so repeated calls do not add up.
    mover->body()->mass(rate * mover->defaultMass);
  } else {
    mover->ResetMass();
  }
}

// ---- BoostDushEffect ----

void BoostDushEffect::OnValid(bool valid) {
  ActorController* actor = controller.get();
  if (!actor || !actor->mover) return;
  ActorMover::MoveEffect& move = actor->mover->effect;
  if (valid) {
    // Filled in before it is handed to the mover. The same shared object is passed again at the
    // end, which lets the mover tell which dash to remove.
    dushEffect->direction = direction;
    dushEffect->moveRate = dushRate;
    move.AddDushEffect(dushEffect, true);
    move.gravityInvalid(true);
    // This particle is remembered because it must be stopped with the dash; the burst below is not
    // kept.
    spawnEffect = SpawnAttached(dushEfcPrefab.get());
    SpawnAttached(burstEfcPrefab.get());
  } else {
    move.AddDushEffect(dushEffect, false);
    move.gravityInvalid(false);
    if (ParticleAction* p = spawnEffect.get()) p->Stop(false);
    spawnEffect = nullptr;
  }
}

// ---- BigBodyEffect ----

void BigBodyEffect::OnValid(bool valid) {
  ActorController* actor = controller.get();
  if (!actor) return;
  // Runs on start and end alike, since an end may hand the mass to another effect that still runs.
  ApplyMass(actor);
  actor->scale(valid ? scaleRate : 1.0f);
  // The particle plays both when the body grows and when it shrinks back to scale 1.
  SpawnAtCentre(particlePrefab.get());
}

// ---- PowerUpEffect ----

void PowerUpEffect::OnValid(bool valid) {
  ActorController* actor = controller.get();
  if (!actor || !actor->mover) return;
  ActorMover* mover = actor->mover.get();
  if (valid) {
    // The zero vector gives this dash entry no direction of its own, unlike the boosted dash,
    // which passes the thrower's heading.
    dushEffect->direction = engine::Vector3();
    dushEffect->moveRate = dushRate;
    dushEffect->jumpRate = jumpRate;
    mover->effect.AddDushEffect(dushEffect, true);
    mover->effect.forceSheld = true;
    ApplyMass(actor);
    // The bouncer exists only for the time of the effect, so it is kept to be removed at the end.
    bounce = mover->AddBounce(bouncePower, boundSe.get());
    spawnEffect = SpawnAttached(dushEfcPrefab.get());
  } else {
    mover->effect.AddDushEffect(dushEffect, false);
    mover->effect.forceSheld = false;
    ApplyMass(actor);
    // The Ref is empty if the bouncer has already gone, for instance together with the actor.
    if (BounceObject* b = bounce.get()) engine::Destroy(b);
    bounce = nullptr;
    if (ParticleAction* p = spawnEffect.get()) p->Stop(false);
    spawnEffect = nullptr;
  }
}

}  // namespace IngameObject
