#pragma once
// Gimmicks that act on what touches them, each client for its own copy: the snowball that grows
// while it rolls (SnowObject), the dash pad and its timed dash on the actor (DushEffectObject,
// DushEffect), the jump pad (JumpEffectObject), and the dropper that scatters objects from a
// point (DropperObject, local to the client that drops).
#include <memory>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/physics/layer_mask.h"
#include "engine/time/routine.h"
#include "game/actor/actor_effect.h"
#include "game/actor/actor_mover.h"
#include "game/actor/base_object.h"
#include "game/core/pool_depot.h"
#include "game/core/range_float.h"

class ParticleAction;
class PoolingSoundPlayer;
namespace engine {
class Rigidbody;
}

namespace IngameObject {

class BulletObject;

class SnowObject : public BaseObject, public IPoolDepot {
 public:
  float scaleUpSpeed = 1.0f;
  float weightUpSpeed = 1.0f;
  float maxWeight = 80.0f;
  engine::LayerMask resetLiftCollideLayer;
  float defaultScale = 1.0f;
  float defaultMass = 1.0f;
  float defaultDrag = 0.0f;
  engine::Ref<engine::Rigidbody> body;
  engine::Ref<BulletObject> bullet;
  float invalidTime = 0.0f;

  void OnSpawn() override;
  void Awake() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DushEffect : public ActorEffect {
 public:
  engine::Vector3 direction;
  float dushRate = 3.0f;
  float timer = 0.0f;
  engine::Ref<engine::SceneObject> dushEfcPrefab;
  std::shared_ptr<ActorMover::MoveEffect::Dush> dushEffect = std::make_shared<ActorMover::MoveEffect::Dush>();
  engine::Ref<ParticleAction> spawnEffect;

  void OnValid(bool valid) override;
  void Update() override;
};

class DushEffectObject : public BaseObject {
 public:
  engine::Vector3 dushDirection{0.0f, 0.0f, 1.0f};
  float dushRate = 3.0f;
  float dushTime = 2.0f;
  engine::Ref<engine::SceneObject> dushEfcPrefab;
  engine::Ref<PoolingSoundPlayer> dushSe;

  void OnTriggerEnter(engine::Collider* other) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class JumpEffectObject : public BaseObject {
 public:
  float jumpRate = 1.0f;

  void OnTriggerEnter(engine::Collider* other) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class DropperObject : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> dropObject;
  RangeFloat dropCount{1.0f, 1.0f};
  RangeFloat dropSpeed{2.0f, 3.0f};
  float dropDelay = 0.01f;
  engine::Vector3 dropRandomAngle;
  bool isTryDrop = false;

  // The drawn count rounded up.
  void Drop(engine::Vector3 point, engine::Vector3 normal);
  void Drop(engine::Vector3 point, engine::Vector3 normal, int count);
  void OnTryDrop();

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  static engine::Routine DropRoutine(engine::Ref<engine::SceneObject> dropObject, RangeFloat dropSpeed, float dropDelay,
                                     engine::Vector3 dropRandomAngle, engine::Vector3 point, engine::Vector3 normal,
                                     int count);
};

}  // namespace IngameObject
