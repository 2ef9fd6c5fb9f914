/*
 * Reacts to contact: pads find the actor behind a collider and hand it a timed effect or a jump,
 * while the snowball grows from its own spin and the dropper spawns pooled objects over time. A
 * dash pad fills in a DushEffect on the actor, which passes its values to the mover when it
 * becomes valid and withdraws them when its timer runs out. The snowball is reused from a pool, so
 * Awake records its original size, mass and drag and OnSpawn puts them back.
 */
#include "game/ingame/gimmicks/pad_objects.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/scene_object.h"
#include "engine/math/quaternion.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_roster.h"
#include "game/core/pool_prefab_depot.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/ingame/gimmicks/gimmick_support.h"
#include "game/presentation/particle_action.h"
#include "game/presentation/pooling_sound_player.h"

ENGINE_REGISTER_COMPONENT(IngameObject::SnowObject, "IngameObject.SnowObject");
ENGINE_REGISTER_COMPONENT(IngameObject::DushEffectObject, "IngameObject.DushEffectObject");
ENGINE_REGISTER_COMPONENT(IngameObject::DushEffect, "IngameObject.DushEffect");
ENGINE_REGISTER_COMPONENT(IngameObject::JumpEffectObject, "IngameObject.JumpEffectObject");
ENGINE_REGISTER_COMPONENT(IngameObject::DropperObject, "IngameObject.DropperObject");
ENGINE_REGISTER_OPERATION(IngameObject::DropperObject, "OnTryDrop", &IngameObject::DropperObject::OnTryDrop);

namespace IngameObject {

using engine::Quaternion;
using engine::Vector3;

namespace {
// The actor a non-trigger collider with a body belongs to.
ActorController* ActorOf(engine::Collider* other) {
  // Triggers and colliders without a body yield null, as does a body whose object carries no
  // ActorController, so callers have one null test to make.
  if (!other || other->isTrigger()) return nullptr;
  engine::Rigidbody* b = other->attachedRigidbody();
  return b ? b->gameObject()->GetComponent<ActorController>() : nullptr;
}
}  // namespace

// ---- SnowObject ----

void SnowObject::Awake() {
  // One axis stands for all three: the snowball is scaled uniformly here, in OnSpawn and while
  // growing.
  defaultScale = transform()->localScale().x;
  body = GetComponent<engine::Rigidbody>();
  if (engine::Rigidbody* b = body.get()) {
    defaultMass = b->mass();
    defaultDrag = b->drag();
  }
  bullet = GetComponent<BulletObject>();
}

void SnowObject::OnSpawn() {
  transform()->localScale(Vector3::one() * defaultScale);
  if (engine::Rigidbody* b = body.get()) {
    b->mass(defaultMass);
    b->drag(defaultDrag);
  }
  // Collisions are ignored for the first half second after spawning, so contact at the spawn point
  // neither removes the drag nor renews the lifetime.
  invalidTime = 0.5f;
}

void SnowObject::FixedUpdate() {
  const float step = engine::Time::fixedDeltaTime();
  // Counted down before the owner test, because OnCollisionEnter reads it on copies that are not
  // the owner's too.
  invalidTime -= step;
  engine::Rigidbody* b = body.get();
  if (!b || !isMine()) return;
  const float omega = b->angularVelocity().magnitude();
  if (omega <= 0.0f) return;
  // Growth follows spin. With omega 10, both speeds at 1 and a step of 0.02, mass and scale each
  // gain 0.2. A step that would reach maxWeight is dropped whole, so size and mass stop together:
  // at 79.9 of 80 the snowball stays at 79.9.
  const float mass = b->mass() + omega * weightUpSpeed * step;
  if (mass >= maxWeight) return;
  b->mass(mass);
  transform()->localScale(Vector3::one() * (transform()->localScale().x + omega * scaleUpSpeed * step));
}

void SnowObject::OnCollisionEnter(const engine::Collision& collision) {
  if (invalidTime > 0.0f) return;
  // The first counted hit removes the drag, and it stays off until OnSpawn restores the default.
  if (engine::Rigidbody* b = body.get()) b->drag(0.0f);
  engine::SceneObject* other = collision.gameObject();
  if (other && resetLiftCollideLayer.Contains(other->layer()))
    if (BulletObject* part = bullet.get()) part->ResetLifeTime();
}

void SnowObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("scaleUpSpeed", scaleUpSpeed)("weightUpSpeed", weightUpSpeed)("maxWeight", maxWeight);
  v("resetLiftCollideLayer", resetLiftCollideLayer);
}

// ---- DushEffect ----

void DushEffect::OnValid(bool valid) {
  ActorMover* mover = controller ? controller->mover.get() : nullptr;
  if (valid) {
    // The values are copied at this moment; later changes to dushRate or direction do not reach
    // the mover until this runs again.
    dushEffect->moveRate = dushRate;
    dushEffect->direction = direction;
    if (mover) mover->effect.AddDushEffect(dushEffect, true);
    if (dushEfcPrefab) {
      PoolPrefabDepot* pool = GimmickPool("particle");
      if (engine::SceneObject* efc = pool->Spawn(dushEfcPrefab.get(), transform()->position(), transform()->rotation(), transform()))
        spawnEffect = efc->GetComponent<ParticleAction>();
    }
  } else {
    // Passes the same shared object that was added, so the mover can tell which dash to take out.
    if (mover) mover->effect.AddDushEffect(dushEffect, false);
    // The particle is stopped and the reference dropped, so the effect does not hold on to a
    // pooled object that may be reused elsewhere.
    if (ParticleAction* efc = spawnEffect.get()) efc->Stop(false);
    spawnEffect = nullptr;
  }
}

void DushEffect::Update() {
  if (!isValid()) return;
  timer -= engine::Time::deltaTime();
  if (timer <= 0.0f) Destroy();
}

// ---- DushEffectObject ----

void DushEffectObject::OnTriggerEnter(engine::Collider* other) {
  ActorController* actor = ActorOf(other);
  if (!actor || !actor->effect) return;
  // Has to be asked before AddEffect, since afterwards the actor has the effect in any case. The
  // answer keeps the sound from repeating while a dash is running.
  const bool hadDash = actor->effect->GetEffect<DushEffect>() != nullptr;
  DushEffect* dash = actor->effect->AddEffect<DushEffect>();
  dash->dushRate = dushRate;
  // The time is assigned, not added to, so touching several pads does not sum their times.
  dash->timer = dushTime;
  // Turns the pad's own direction into world space at the moment of contact; turning the pad later
  // does not bend a dash already given.
  dash->direction = transform()->rotation() * dushDirection;
  dash->dushEfcPrefab = dushEfcPrefab;
  if (!hadDash)
    if (PoolingSoundPlayer* se = dushSe.get()) se->Play(actor->transform(), 1.0f);
}

void DushEffectObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("dushDirection", dushDirection)("dushRate", dushRate)("dushTime", dushTime)("dushEfcPrefab", dushEfcPrefab)("dushSe", dushSe);
}

// ---- JumpEffectObject ----

void JumpEffectObject::OnTriggerEnter(engine::Collider* other) {
  ActorController* actor = ActorOf(other);
  ActorMover* mover = actor ? actor->mover.get() : nullptr;
  // An actor still in its jump delay is passed over, so a further contact does not start the jump
  // a second time.
  if (mover && !mover->isJumpDelay()) mover->StartJump(jumpRate, 1.0f, true);
}

void JumpEffectObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("jumpRate", jumpRate);
}

// ---- DropperObject ----

void DropperObject::Drop(Vector3 point, Vector3 normal) {
  // Rounding up means a draw of 2.1 drops 3 objects, while a fixed range of 1 to 1 drops exactly
  // 1.
  Drop(point, normal, static_cast<int>(std::ceil(dropCount.RandomRange())));
}

void DropperObject::Drop(Vector3 point, Vector3 normal, int count) {
  // The roster runs it, so the drop goes on when the dropper itself is switched off.
  IActorRoster* roster = IActorRoster::current();
  engine::Behaviour* host = roster ? roster->routineHost() : nullptr;
  engine::Behaviour* runner = host && host->isActiveAndEnabled() ? host : this;
  runner->StartRoutine(DropRoutine(dropObject, dropSpeed, dropDelay, dropRandomAngle, point, normal, count));
}

// Static and with parameters by value: the coroutine frame keeps its own copies, so it does not
// touch the dropper after a wait. A reference parameter could dangle there.
engine::Routine DropperObject::DropRoutine(engine::Ref<engine::SceneObject> dropObject, RangeFloat dropSpeed,
                                           float dropDelay, Vector3 dropRandomAngle, Vector3 point, Vector3 normal,
                                           int count) {
  // The prefab is tested again on each pass because it may have gone during the wait. A count of
  // zero or less drops nothing.
  for (int i = 0; i < count && dropObject; ++i) {
    PoolPrefabDepot* pool = GimmickPool("drops");
    pool->Spawn(dropObject.get(), point, Quaternion::identity(), pool->transform(), nullptr,
                [&](engine::SceneObject* obj) {
                  // Each axis gets its own draw, so an x of 30 tilts by anything from -30 to 30,
                  // and a zero vector sends each object straight along the normal. The speed is
                  // drawn separately for each object.
                  const Quaternion r = Quaternion::Euler(dropRandomAngle.x * engine::Random::Range(-1.0f, 1.0f),
                                                         dropRandomAngle.y * engine::Random::Range(-1.0f, 1.0f),
                                                         dropRandomAngle.z * engine::Random::Range(-1.0f, 1.0f));
                  if (auto* b = obj->GetComponent<engine::Rigidbody>()) b->velocity(r * (normal * dropSpeed.RandomRange()));
                });
    co_await engine::Seconds{dropDelay};
  }
}

// Starts one unit above in world space but throws along the dropper's own up, so a tilted dropper
// throws sideways.
void DropperObject::OnTryDrop() { Drop(transform()->position() + Vector3::up(), transform()->up()); }

void DropperObject::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("dropObject", dropObject)("dropCount", dropCount)("dropSpeed", dropSpeed)("dropDelay", dropDelay);
  v("dropRandomAngle", dropRandomAngle)("isTryDrop", isTryDrop);
}

}  // namespace IngameObject
