/*
 * Runs bullets from spawn to disappearance, and the cannons that fire them. The client in charge
 * works out a shot, random spread included, and sends a fresh id and the final velocity, from
 * which OnSyncSpawnBullet builds the bullet. Lifetime, hard hits and blasts only raise a request
 * flag, which Update turns into one synced disappearance. Bullets are pooled, so OnSpawn restores
 * the per-life state. CanonSequencerObject picks targets and leaves the ballistics to TargetFire.
 */
#include "game/ingame/gimmicks/bullet_object.h"

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/scene_object.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/blast_object.h"
#include "game/core/pool_prefab_depot.h"
#include "game/core/vector3_helper.h"
#include "game/ingame/gimmicks/gimmick_support.h"
#include "game/ingame/gimmicks/moving_objects.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/network/network_view.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "game/presentation/pooling_sound_player.h"

ENGINE_REGISTER_COMPONENT(IngameObject::BulletObject, "IngameObject.BulletObject");
ENGINE_REGISTER_COMPONENT(IngameObject::CanonObject, "IngameObject.CanonObject");
ENGINE_REGISTER_COMPONENT(IngameObject::CanonSequencerObject, "IngameObject.CanonSequencerObject");
ENGINE_REGISTER_OPERATION(IngameObject::CanonSequencerObject, "SeqFire", &IngameObject::CanonSequencerObject::SeqFire);

namespace IngameObject {

using engine::Quaternion;
using engine::Vector3;

// ---- BulletObject ----

void BulletObject::Awake() {
  body = GetComponent<engine::Rigidbody>();
  engine::Transform* root = scaleRoot ? scaleRoot.get() : transform();
  // Inverse of the scale found at Awake, so current scale times scaleRate is the growth since
  // then: a root of 0.5 gives 2, and once grown to 1.0 its effect is made twice as large. A zero
  // scale falls back to 1.
  scaleRate = root->localScale().x != 0.0f ? 1.0f / root->localScale().x : 1.0f;
  if (engine::SceneObject* efc = disappearanceEfcPrefab.get()) efcScale = efc->transform()->localScale();
  if (auto* physics = GetComponent<PhysicsObject>()) {
    physics->onLift.Add(this, &BulletObject::Physics_onLift);
    physics->onLifted.Add(this, &BulletObject::Physics_onLifted);
    physics->onBlast.Add(this, &BulletObject::Physics_onBlast);
  }
  timer = lifeTime;
}

void BulletObject::OnDestroy() {
  if (auto* physics = GetComponent<PhysicsObject>()) {
    physics->onLift.RemoveAll(this);
    physics->onLifted.RemoveAll(this);
    physics->onBlast.RemoveAll(this);
  }
}

void BulletObject::Start() {
  RegisterSyncAction(syncDisappearanceId, "disappearance", [this] { OnSyncDisappearance(); });
}

// Clears the last life's leftovers; with isDisappearanced still set, a reused bullet could not
// request its disappearance again.
void BulletObject::OnSpawn() {
  if (engine::Rigidbody* b = body.get()) b->isKinematic(false);
  _throwOwner = nullptr;
  isDisappearanced = isRequestDisappearance = _isPause = _isPauseTimer = false;
  timer = lifeTime;
}

// The lifetime stands still while the bullet is carried and then resumes where it stopped.
void BulletObject::Physics_onLift(bool lifted) { _isPauseTimer = lifted; }

// Remembers the lifter so OnCollisionEnter can ignore contact with them; a null lifter, or one
// without a controller, clears it.
void BulletObject::Physics_onLifted(ActorActionLift* lifter) {
  ActorController* actor = lifter ? lifter->controller.get() : nullptr;
  _throwOwner = actor ? actor->gameObject() : nullptr;
}

void BulletObject::Physics_onBlast(const BlastData& blast) {
  // A destroyCollideImpulse of 0 turns this trigger off, as it does for collisions.
  if (isMine() && destroyCollideImpulse > 0.0f && blast.force.magnitude() >= destroyCollideImpulse)
    isRequestDisappearance = true;
}

void BulletObject::Update() {
  // A pause holds back a pending request without losing it, and stops the timer and the fall check
  // too.
  if (_isPause) return;
  // Only a timer above zero can expire, so a lifeTime of 0 sets no time limit.
  if (isMine() && !_isPauseTimer && timer > 0.0f) {
    timer -= engine::Time::deltaTime();
    if (timer <= 0.0f) isRequestDisappearance = true;
  }
  // Runs on every client and calls Destroy directly, skipping the synced action and its effect.
  if (useFallDestroyded && transform()->position().y < destoryFallPoint) Destroy();
  if (isRequestDisappearance) {
    isRequestDisappearance = false;
    Disappearance();
  }
}

void BulletObject::OnCollisionEnter(const engine::Collision& collision) {
  if (!isMine() || destroyCollideImpulse <= 0.0f) return;
  if (_throwOwner && collision.gameObject() == _throwOwner.get()) return;
  if (collision.impulse().magnitude() >= destroyCollideImpulse) isRequestDisappearance = true;
}

void BulletObject::Disappearance() {
  // More than one trigger may fire before the synced action arrives; the first sends it and the
  // rest are dropped.
  if (isDisappearanced) return;
  isDisappearanced = true;
  RequestSyncAction(syncDisappearanceId);
}

void BulletObject::OnSyncDisappearance() {
  // The pause can begin after the request was sent: CoinObject pauses its bullet once the coin is
  // taken, and a late disappearance must not remove it in mid-flight.
  if (_isPause) return;
  if (engine::SceneObject* efc = disappearanceEfcPrefab.get()) {
    PoolPrefabDepot* pool = GimmickPool("particle");
    engine::Transform* root = scaleRoot ? scaleRoot.get() : transform();
    if (engine::SceneObject* made = pool->Spawn(efc, transform()->position(), Quaternion::identity(), pool->transform()))
      made->transform()->localScale(efcScale * (root->localScale().x * scaleRate));
  }
  Destroy();
}

void BulletObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("lifeTime", lifeTime)("disappearanceEfcPrefab", disappearanceEfcPrefab)("useFallDestroyded", useFallDestroyded);
  v("destoryFallPoint", destoryFallPoint)("destroyCollideImpulse", destroyCollideImpulse)("scaleRoot", scaleRoot);
}

// ---- CanonObject ----

engine::Transform* CanonObject::FireNode() const { return fireNode ? fireNode.get() : transform(); }

void CanonObject::Start() {
  timer = startDelay;
  RegisterSyncAction(syncSpawnId, "spawnBullet",
                     [this](const Value& id, const Value& velocity) { OnSyncSpawnBullet(id, velocity); });
  // Without a round manager isReady keeps its default of true; with one, the current state is read
  // first and the callback passes on changes.
  if (GimmickRound::HasManager()) {
    isReady = GimmickRound::IsReady();
    GimmickRound::Follow(this, [this](bool ready) { isReady = ready; });
  }
}

void CanonObject::OnDestroy() { GimmickRound::Unfollow(this); }

void CanonObject::Update() {
  if (timer > 0.0f) timer -= engine::Time::deltaTime();
  if (isOhter()) return;
  // The count covers bullets still alive, so at maxSpawnCount automatic fire waits until one is
  // destroyed.
  if (isReady && autoFire && timer <= 0.0f && currentSpawnCount < maxSpawnCount) Fire(bulletVelocity);
}

void CanonObject::Fire(Vector3 velocity) {
  // Adding instead of assigning keeps the overshoot below zero: at -0.02 with a reloadDelay of 1
  // the next wait is 0.98, so frame time doesn't slow the rate. A call during a reload lengthens
  // the wait, 0.4 becoming 1.4.
  timer += reloadDelay;
  if (isOhter()) return;
  Quaternion aim = Quaternion::Euler(bulletVelocityAngle);
  if (bulletAngleMinMaxValue.Range() > 0.0f) {
    // Each axis draws its own factor, which scales the configured angle: 30 with a factor of 0.5
    // becomes 15, and an axis set to 0 gets no spread.
    const float fx = bulletAngleMinMaxValue.RandomRange(), fy = bulletAngleMinMaxValue.RandomRange(),
                fz = bulletAngleMinMaxValue.RandomRange();
    aim = Quaternion::Euler(bulletVelocityAngle.x * fx, bulletVelocityAngle.y * fy, bulletVelocityAngle.z * fz);
  }
  if (velocity.sqrMagnitude() > 0.0f) {
    velocity = aim * velocity;
    if (bulletMinMaxValue.Range() > 0.0f) velocity = velocity * bulletMinMaxValue.RandomRange();
  }
  SpawnBullet(velocity);
}

void CanonObject::TargetFire(Vector3 target) {
  if (isOhter()) return;
  engine::Transform* node = FireNode();
  const Quaternion a = node->rotation(), b = transform()->rotation();
  // The launch angle is how far the fire node is turned from the cannon's own rotation; nearly
  // equal rotations count as exactly 0.
  const float angle = Quaternion::IsEqualUsingDot(Quaternion::Dot(a, b)) ? 0.0f : Quaternion::Angle(a, b);
  const Vector3 world = Vector3_Helper::GetParabolaInitialVelocity(node->position(), target, angle,
                                                                   -engine::Physics::gravity().y);
  // OnSyncSpawnBullet multiplies by the node's rotation, so the world velocity goes into the
  // node's frame here; otherwise it would be turned once too often.
  SpawnBullet(Quaternion::Inverse(node->rotation()) * world);
}

void CanonObject::SpawnBullet(Vector3 velocity) {
  // The sender makes the id once and it travels with the shot, so every client's copy gets the
  // same one.
  RequestSyncAction(syncSpawnId, {Value(Project::Networking::PhotonSyncId::NewId()), FromVector3(velocity)});
}

void CanonObject::OnSyncSpawnBullet(const Value& idValue, const Value& velocityValue) {
  if (!bulletPrefab) return;
  const int32_t syncId = ToInt(idValue);
  const Vector3 velocity = ToVector3(velocityValue);
  engine::Transform* node = FireNode();
  PoolPrefabDepot* pool = GimmickPool("bullet");
  const int ownerActor = photonView() ? photonView()->ownerActorNumber() : 0;
  pool->Spawn(
      bulletPrefab.get(), node->position(), node->rotation(), pool->transform(),
      [this, syncId, ownerActor](engine::SceneObject* obj) {
        if (auto* loader = obj->GetComponent<Project::Networking::PhotonSyncLoader>()) {
          loader->syncId(syncId);
          // The bullet's connector goes to whoever drives the cannon.
          if (photonView()) loader->ownerId = ownerActor;
        }
        if (auto* base = obj->GetComponent<BaseObject>()) base->onDestroy.Add(this, &CanonObject::Bullet_onDestroy);
        ++currentSpawnCount;
      },
      [this, velocity, node = engine::Ref<engine::Transform>(node)](engine::SceneObject* obj) {
        if (auto* bullet = obj->GetComponent<BulletObject>()) bullet->throwOwner(_fireOwner.get());
        for (engine::Component* c : obj->GetComponents<engine::Component>())
          if (auto* blast = dynamic_cast<IBlastObject*>(c)) {
            blast->SetOwner(_fireOwner.get());
            break;
          }
        if (velocity.sqrMagnitude() > 0.0f)
          if (auto* b = obj->GetComponent<engine::Rigidbody>()) b->velocity(node->rotation() * velocity);
      });
  if (fireEfcPrefab) {
    engine::Transform* efcNode = fireEfcNode ? fireEfcNode.get() : transform();
    if (engine::SceneObject* efc = pool->Spawn(fireEfcPrefab.get(), efcNode->position(), efcNode->rotation(), pool->transform()))
      efc->transform()->localScale(efcNode->localScale());
  }
  if (fireSpring) {
    fireSpring->useMotor(true);
    StartRoutine(SpringRecoil());
  }
  if (PoolingSoundPlayer* se = fireSe.get()) se->Play();
}

engine::Routine CanonObject::SpringRecoil() {
  co_await engine::Seconds{springDelay};
  if (SpringObject* spring = fireSpring.get()) spring->useMotor(false);
}

void CanonObject::Bullet_onDestroy(BaseObject* bullet) {
  // A pooled bullet is subscribed again on its next spawn; removing the handler keeps one
  // destruction from lowering the count twice.
  bullet->onDestroy.Remove(this, &CanonObject::Bullet_onDestroy);
  --currentSpawnCount;
}

void CanonObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("bulletPrefab", bulletPrefab)("fireEfcPrefab", fireEfcPrefab)("fireNode", fireNode)("fireEfcNode", fireEfcNode);
  v("startDelay", startDelay)("reloadDelay", reloadDelay)("maxSpawnCount", maxSpawnCount)("autoFire", autoFire);
  v("bulletVelocity", bulletVelocity)("bulletMinMaxValue", bulletMinMaxValue)("bulletVelocityAngle", bulletVelocityAngle);
  v("bulletAngleMinMaxValue", bulletAngleMinMaxValue)("fireSpring", fireSpring)("springDelay", springDelay)("fireSe", fireSe);
}

// ---- CanonSequencerObject ----

void CanonSequencerObject::Awake() { canon = GetComponent<CanonObject>(); }

void CanonSequencerObject::SeqFire() {
  if (!canon || targets.empty()) return;
  // Stopping the old routine keeps two from stepping seqIdx together. The index isn't reset, so
  // the new run begins at the current target.
  if (currentSeq.running()) StopRoutine(currentSeq);
  currentSeq = StartRoutine(Sequence());
}

engine::Routine CanonSequencerObject::Sequence() {
  // Fires before testing, because index 0 marks both start and finish. With three targets, a run
  // from 0 fires at 0, 1 and 2, wraps to 0 and ends after a last delay; a run from 1 fires twice.
  do {
    Fire();
    co_await engine::Seconds{reloadDelay};
  } while (seqIdx != 0);
}

void CanonSequencerObject::Fire() {
  if (targets.empty()) return;
  if (seqIdx >= static_cast<int32_t>(targets.size())) seqIdx = 0;
  // A target that is gone uses up its turn without a shot, and the index still moves on.
  if (engine::Transform* target = targets[seqIdx].get()) {
    const Vector3 at = target->position();
    if (CanonObject* c = canon.get()) c->TargetFire(at);
    // The event and the mark happen even on a client where TargetFire returned early because it
    // isn't in charge.
    onFire.Invoke(at);
    if (targetMarkPrefab) {
      PoolPrefabDepot* pool = GimmickPool("marks");
      pool->Spawn(targetMarkPrefab.get(), at + offset, transform()->rotation(), pool->transform());
    }
  }
  seqIdx = (seqIdx + 1) % static_cast<int32_t>(targets.size());
}

void CanonSequencerObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("offset", offset)("targets", targets)("reloadDelay", reloadDelay)("targetMarkPrefab", targetMarkPrefab);
}

}  // namespace IngameObject
