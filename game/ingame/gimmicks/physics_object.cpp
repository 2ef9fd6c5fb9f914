/*
 * Runs a stage piece that can rest fixed, break loose, be carried and be thrown. A fixed piece is
 * a kinematic body; a hard hit, a blast or movement of the ground below can make it dynamic.
 * Carrying goes through OnLiftUp, then OnLiftThrow or OnLiftRelease, and SetBeingCaught is the
 * shared switch that sets the body and the transform stream to match. Awake records the original
 * scale, mass, parent and kinematic state, from which spawning, scaling and releasing work later.
 */
#include "game/ingame/gimmicks/physics_object.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/joints.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/raycast_hit.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_sync.h"
#include "game/core/named_object.h"
#include "game/presentation/pooling_sound_player.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "game/network/photon_sync_transform.h"
#include "game/playerdata/item_obj.h"
#include "game/presentation/object_manager.h"

ENGINE_REGISTER_COMPONENT(IngameObject::PhysicsObject, "IngameObject.PhysicsObject");
ENGINE_REGISTER_COMPONENT(IngameObject::GroundObject, "IngameObject.GroundObject");

namespace IngameObject {

using engine::Quaternion;
using engine::Vector3;

// ---- GroundObject ----

void GroundObject::Start() { currentPosition = transform()->position(); }

void GroundObject::Update() {
  if (isMoved) return;
  // Measured from the place at Start, not from the last frame, so slow drift adds up until it
  // counts. The limit is squared: 1e-10 stands for a distance of 1e-5. The event is raised once,
  // as isMoved then blocks this test for good.
  if ((transform()->position() - currentPosition).sqrMagnitude() >= 1e-10f) {
    isMoved = true;
    onMovePosition.Invoke();
  }
}

// ---- PhysicsObject: creation and lifecycle ----

void PhysicsObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("usageType", _usageType)("throwRate", throwRate)("trhowAngle", trhowAngle)("isUnlimitedLift", isUnlimitedLift);
  v("useDynamicMigration", useDynamicMigration)("useFallDestroyded", useFallDestroyded)("destoryFallPoint", destoryFallPoint);
  v("resetInertiaOnSync", resetInertiaOnSync)("centerPointNode", centerPointNode)("breakForce", breakForce);
  v("canDrop", _canDrop)("throwIcon", _throwIcon)("fixPosition", fixPosition);
}

void PhysicsObject::Awake() {
  named = GetComponent<NamedObject>();
  body = GetComponent<engine::Rigidbody>();
  if (engine::Rigidbody* b = body.get()) {
    defaultKinematic = b->isKinematic();
    defaultMass = b->mass();
  }
  _defaultScale = transform()->localScale().x;
  _collider = GetComponentInChildren<engine::Collider>(true);
  _defaultParent = transform()->parent();
  _startPosition = transform()->position();
  _startRotation = transform()->rotation();
  // A piece held by a joint, or one whose transform is not synced, cannot be lifted; weight()
  // reports this as 1000.
  canLift = !GetComponent<engine::Joint>() && isSyncTransform();
  collideSound = GetComponent<PoolingCollisionSoundPlayer>();
  if (!GetComponent<Project::Networking::PhotonSyncId>())
    gameObject()->AddComponent<Project::Networking::PhotonSyncId>();
  // Pieces resting on this one hear when it moves.
  if (defaultKinematic && !GetComponent<GroundObject>()) gameObject()->AddComponent<GroundObject>();
}

void PhysicsObject::Start() {
  engine::Rigidbody* b = body.get();
  if (b && b->isKinematic()) {
    engine::RaycastHit hit;
    // The ray starts half a unit above the origin, so a piece sunk slightly into its ground still
    // finds it, and its length of 5 reaches 4.5 below the origin. Hitting a GroundObject on the
    // piece itself is discarded, or it would wait for its own movement.
    const Vector3 from = transform()->position() + Vector3::up() * 0.5f;
    if (engine::Physics::Raycast(from, Vector3::down(), hit, 5.0f, ~0, engine::QueryTriggerInteraction::Ignore))
      if (engine::Collider* c = hit.collider())
        if (auto* ground = c->GetComponentInParent<GroundObject>(); ground && ground->gameObject() != gameObject()) {
          ground_ = ground;
          ground->onMovePosition.Add(this, &PhysicsObject::Ground_onMovePosition);
        }
  }
  auto* loader = GetComponent<Project::Networking::PhotonSyncLoader>();
  // Outside a room, or without a loader, nothing has to be waited for. Otherwise OnSyncStart marks
  // the piece ready.
  if (!syncChacker.inRoom() || !loader) _isReady = true;
}

void PhysicsObject::OnDestroy() {
  // Both subscriptions made on other objects, to the ground and to the carrier, have to be undone
  // before this piece goes.
  if (GroundObject* g = ground_.get()) g->onMovePosition.RemoveAll(this);
  FollowActorScale(nullptr);
}

void PhysicsObject::Update() {
  if (!useFallDestroyded || _isBeingCaught || !isMine()) return;
  // The limit is an offset from the recorded start height, so a negative value lies below it:
  // starting at 2 with -10, the piece is destroyed under -8. A carried piece is exempt, and the
  // test is left to the owner.
  if (transform()->position().y < _startPosition.y + destoryFallPoint) Destroy();
}

void PhysicsObject::OnSyncStart(NetworkView* view) {
  BaseObject::OnSyncStart(view);
  _isReady = true;
  if (resetInertiaOnSync) ResetIntertia();
}

void PhysicsObject::OnSyncEnd() {
  _isReady = false;
  BaseObject::OnSyncEnd();
  // A copy loses its object when the owner's binding ends.
  BaseObject::Destroy(true);
}

void PhysicsObject::OnPreDestroy() {
  // A null owner tells OnLiftRelease that the piece is being destroyed, which selects the delayed
  // re-parenting.
  if (_isBeingCaught) OnLiftRelease(nullptr);
}

void PhysicsObject::OnSpawn() {
  _defaultParent = transform()->parent();
  _startPosition = transform()->position();
  _startRotation = transform()->rotation();
  scale(1.0f);
  FollowActorScale(nullptr);
  // Comes before the body is reset, because SetBeingCaught(false) makes the body dynamic and the
  // default kinematic state has to be written over that.
  if (_isBeingCaught) SetBeingCaught(false);
  if (engine::Rigidbody* b = body.get()) {
    b->velocity(Vector3::zero());
    b->angularVelocity(Vector3::zero());
    b->isKinematic(defaultKinematic);
  }
}

void PhysicsObject::Setup(const ToyObj& toy) {
  _usageType = toy.usageType;
  _throwIcon = toy.displaySprite();
  _canDrop = toy.canDrop;
  // Collisions stay off until the toy is used.
  if (engine::Rigidbody* b = body.get()) b->detectCollisions(false);
}

// ---- body switches ----

void PhysicsObject::scale(float value) {
  // Relative to the original size and remembered for the carrier's scale changes: with an original
  // scale of 2, a value of 1.5 gives 3. SetScale instead writes the size directly, also scales the
  // mass, and leaves _scale alone.
  _scale = value;
  transform()->localScale(Vector3::one() * (_defaultScale * value));
}

void PhysicsObject::SetScale(float s) {
  transform()->localScale(Vector3::one() * s);
  if (engine::Rigidbody* b = body.get()) b->mass(defaultMass * s);
}

void PhysicsObject::UseGravity(bool use) {
  if (engine::Rigidbody* b = body.get()) b->useGravity(use);
}

void PhysicsObject::SwitchDynamic() {
  if (engine::Rigidbody* b = body.get()) b->isKinematic(false);
}

void PhysicsObject::SetDefaultKinematic(bool kinematic) {
  defaultKinematic = kinematic;
  SwitchDefaultKinematic();
}

void PhysicsObject::SwitchDefaultKinematic() {
  // A carried piece stays kinematic whatever its default, so changing the default during a carry
  // does not let it fall from the hand.
  if (engine::Rigidbody* b = body.get()) b->isKinematic(defaultKinematic || _isBeingCaught);
}

void PhysicsObject::SetDetectCollision(bool detect) {
  if (engine::Rigidbody* b = body.get()) b->detectCollisions(detect);
}

void PhysicsObject::ResetIntertia() {
  if (gameObject()->activeInHierarchy()) StartRoutine(ResetIntertiaRoutine());
}

engine::Routine PhysicsObject::ResetIntertiaRoutine() {
  // Gives the piece a second to settle after syncing, then stops it and turns it back to its
  // recorded start rotation. The body is looked up after the wait, since it may have gone
  // meanwhile.
  co_await engine::Seconds{1.0f};
  if (engine::Rigidbody* b = body.get()) {
    b->velocity(Vector3::zero());
    b->angularVelocity(Vector3::zero());
  }
  transform()->rotation(_startRotation);
}

void PhysicsObject::OnFixPosition() {
  if (transform()->childCount() == 0) return;
  engine::Transform* first = transform()->GetChild(0);
  // Read before the parent moves, because the move drags the child along. Afterwards the parent
  // stands where the child was and the child sits at its origin, so the child's place in the world
  // is unchanged.
  const Vector3 at = first->position();
  transform()->position(at);
  first->localPosition(Vector3::zero());
}

// ---- carrying ----

void PhysicsObject::SetBeingCaught(bool on) {
  // The body is switched just on a real change, but the stream is told each time. Letting go makes
  // the body dynamic even if its default is kinematic, which the throw relies on.
  if (_isBeingCaught != on) {
    _isBeingCaught = on;
    if (engine::Rigidbody* b = body.get()) {
      b->isKinematic(on);
      b->detectCollisions(!on);
    }
  }
  ApplyLocalSync();
}

// While carried, the transform stream sends the pose relative to the carrier.
void PhysicsObject::ApplyLocalSync() {
  if (!Project::Networking::PhotonManager::instance()) return;
  ActorSync* facade = sync();
  // The view may not be bound yet. A carried piece then waits for it; a release needs no wait of
  // its own, as the waiting routine reads the flag when the view arrives.
  if (facade && facade->photonView()) {
    if (auto* stream = facade->photonView()->GetComponent<Project::Networking::PhotonSyncTransform>())
      stream->isLocalSync(_isBeingCaught);
  } else if (gameObject()->activeInHierarchy() && _isBeingCaught) {
    StartRoutine(WaitViewAndLocalSync());
  }
}

engine::Routine PhysicsObject::WaitViewAndLocalSync() {
  // Looks once per frame and ends when the flag has been handed over or the network manager is
  // gone.
  while (Project::Networking::PhotonManager::instance()) {
    ActorSync* facade = sync();
    if (facade && facade->photonView()) {
      if (auto* stream = facade->photonView()->GetComponent<Project::Networking::PhotonSyncTransform>())
        stream->isLocalSync(_isBeingCaught);
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

bool PhysicsObject::OnLiftUp(ActorActionLift* owner, engine::Transform* parent) {
  // A piece already in someone's hands refuses a second carrier, and the caller learns this from
  // the result.
  if (_isBeingCaught || !parent) return false;
  transform()->SetParent(parent, true);
  FollowActorScale(owner ? owner->controller.get() : nullptr);
  SetBeingCaught(true);
  onLift.Invoke(true);
  return true;
}

void PhysicsObject::OnLifted(ActorActionLift* owner) { onLifted.Invoke(owner); }

void PhysicsObject::OnLiftThrow(ActorActionLift* owner, Vector3 position, Vector3 force) {
  // For a carried piece, just the Throw type is released and so becomes dynamic. The other types
  // stay kinematic and skip the force block below, though onThrow is still raised for them.
  if (_usageType == ThrowItem::UsageType::Throw) {
    OnLiftRelease(owner);
  } else if (engine::Transform* bone = owner ? owner->attachBone() : nullptr) {
    // Held for oneself or eaten: it stays in the hand.
    transform()->SetParent(bone, true);
  }
  engine::Rigidbody* b = body.get();
  if (b && !b->isKinematic()) {
    b->MovePosition(position);
    transform()->position(position);
    if (force.sqrMagnitude() > 0.0f) {
      if (trhowAngle.sqrMagnitude() > 0.0f) {
        // The force is taken into the piece's own space, tilted there and brought back, so
        // trhowAngle is about the piece's axes and not the world's. The strength is unchanged.
        const Quaternion own = transform()->rotation();
        force = own * (Quaternion::Euler(trhowAngle) * (Quaternion::Inverse(own) * force));
      }
      // VelocityChange ignores mass, so a force of 5 with throwRate 2 adds a speed of 10 to any
      // piece. The listeners below get the tilted force without throwRate.
      b->AddForce(force * throwRate, engine::ForceMode::VelocityChange);
    }
  }
  onThrow.Invoke(owner, force);
}

void PhysicsObject::OnLiftRelease(ActorActionLift* owner) {
  // Makes a repeated release harmless: without it the listeners would be told twice and the fall
  // limit would be measured anew.
  if (!_isBeingCaught) return;
  FollowActorScale(nullptr);
  if (owner) {
    transform()->SetParent(_defaultParent.get(), true);
  } else {
    // Being destroyed: re-parent once the frame's updates are done.
    ObjectManager::instance()->SetParent(transform(), _defaultParent.get(), true);
  }
  SetBeingCaught(false);
  onLift.Invoke(false);
  // The fall limit counts from where it was let go.
  _startPosition = transform()->position();
}

void PhysicsObject::FollowActorScale(ActorController* actor) {
  // The old carrier is dropped before the new one is taken, so one subscription at most exists.
  // Passing null just ends the following.
  if (ActorController* old = _parentActor.get()) old->onChangeScale.Remove(this, &PhysicsObject::Carrier_onChangeScale);
  _parentActor = actor;
  if (actor) actor->onChangeScale.Add(this, &PhysicsObject::Carrier_onChangeScale);
}

void PhysicsObject::Carrier_onChangeScale(float) {
  // Offsets the carrier's growth so that the world scale comes back to _scale. With local 1 under
  // a carrier grown to 2, world is 2 and a _scale of 1 gives local 0.5. A world scale near zero is
  // skipped, as it is the divisor.
  const float world = transform()->lossyScale().x;
  if (std::abs(world) < 1e-6f) return;
  const Vector3 local = transform()->localScale();
  transform()->localScale(Vector3::one() * (local.x * _scale / world));
}

// ---- breaking free ----

void PhysicsObject::OnCollisionEnter(const engine::Collision& collision) {
  engine::Rigidbody* b = body.get();
  // A body that is already dynamic gets its response from the physics engine; this handles the hit
  // that frees a fixed one.
  if (!b || _isBeingCaught || !b->isKinematic()) return;
  const Vector3 v = collision.relativeVelocity();
  // breakForce is compared with the impact speed here, but with the strength of the blast in
  // OnBlast, so one setting serves both scales.
  if (useDynamicMigration && v.magnitude() >= breakForce) b->isKinematic(false);
  if (b->isKinematic()) return;
  engine::Rigidbody* other = collision.rigidbody();
  if (!other) return;
  // The impulse the contact would have given a free body.
  const float m = b->mass(), M = other->mass();
  auto bounce = [](engine::Collider* c) {
    auto mat = c ? c->sharedMaterial() : nullptr;
    return mat ? mat->bounciness() : 0.0f;
  };
  // The mean of both surfaces, with a missing material counted as 0: a bounciness of 0.6 against
  // none gives 0.3.
  const float e = (bounce(_collider.get()) + bounce(collision.collider())) * 0.5f;
  b->AddForce(v * ((m - M * e) * m / (M + m)), engine::ForceMode::Impulse);
}

void PhysicsObject::OnBlast(const BlastData& blast) {
  engine::Rigidbody* b = body.get();
  if (b) {
    // The body is freed before the push, so the blast that breaks it loose also throws it. A piece
    // that holds gets no force, yet its sound and event still follow.
    if (useDynamicMigration && blast.force.magnitude() >= breakForce) b->isKinematic(false);
    if (!b->isKinematic()) {
      // A surface blast pushes the body as a whole, while the other kinds act at their point and
      // can make it spin.
      if (blast.impactType == BlastData::ImpactType::Surface)
        b->AddForce(blast.force, engine::ForceMode::Impulse);
      else
        b->AddForceAtPosition(blast.force, blast.point, engine::ForceMode::Impulse);
    }
  }
  if (PoolingCollisionSoundPlayer* se = collideSound.get()) se->PlayForce(blast.force);
  onBlast.Invoke(blast);
}

void PhysicsObject::Ground_onMovePosition() {
  // Losing its support lets a fixed piece fall, unless it may not migrate or is being carried,
  // when the carrier decides its pose.
  if (useDynamicMigration && !_isBeingCaught) SwitchDynamic();
}

// ---- queries ----

Vector3 PhysicsObject::localCenterPoint() const {
  const engine::Collider* c = _collider.get();
  // The known shapes give their centre directly in the collider's space. Any other shape falls
  // through to the middle of its world bounds, converted back; without a collider the result is
  // zero.
  if (auto* s = dynamic_cast<const engine::SphereCollider*>(c)) return s->center();
  if (auto* bx = dynamic_cast<const engine::BoxCollider*>(c)) return bx->center();
  if (auto* cp = dynamic_cast<const engine::CapsuleCollider*>(c)) return cp->center();
  if (c) return c->transform()->InverseTransformPoint(c->bounds().center());
  return Vector3::zero();
}

Vector3 PhysicsObject::centerPoint() const {
  // A node set by the designer wins over the collider. Otherwise the collider's own transform does
  // the conversion, since the collider may sit on a child with an offset.
  if (const engine::Transform* node = centerPointNode.get()) return node->position();
  const engine::Collider* c = _collider.get();
  return c ? c->transform()->TransformPoint(localCenterPoint()) : transform()->position();
}

// Shifts the origin by the gap between the wanted and the present centre. With the origin at x 1
// and the centre at 1.5, asking for 4 puts the origin at 3.5.
void PhysicsObject::centerPoint(Vector3 value) { transform()->position(transform()->position() + (value - centerPoint())); }

float PhysicsObject::weight() const {
  // Tested first, so a piece that cannot be lifted stays at 1000 even when isUnlimitedLift would
  // make it weightless.
  if (!canLift) return 1000.0f;
  if (isUnlimitedLift) return 0.0f;
  const engine::Rigidbody* b = body.get();
  return b ? b->mass() : 0.0f;
}

int32_t PhysicsObject::syncId() const {
  auto* id = GetComponent<Project::Networking::PhotonSyncId>();
  // Zero stands for a piece without an id component; Awake adds one where it is missing.
  return id ? id->value : 0;
}

bool PhysicsObject::activeSelf() const { return gameObject()->activeSelf(); }

std::string PhysicsObject::namedName() const { return named ? named->key.value() : std::string(); }

}  // namespace IngameObject
