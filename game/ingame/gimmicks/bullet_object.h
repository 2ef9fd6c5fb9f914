#pragma once
// Projectiles and cannons. BulletObject lives for a while, can be carried and thrown like any
// physics object, and disappears with an effect when its time runs out, when it hits something
// hard enough or when it falls out of the stage. CanonObject fires bullets on its own at a fixed
// aim with random spread, or at given targets along a parabola; CanonSequencerObject fires its
// cannon at a list of targets in turn and marks each one. Firing ("spawnBullet") and
// disappearing ("disappearance") are named actions, so every client sees the same bullets.
#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/actor/base_object.h"
#include "game/core/pool_depot.h"
#include "game/core/range_float.h"

class ActorActionLift;
class PoolingSoundPlayer;
struct BlastData;
namespace engine {
class Rigidbody;
}

namespace IngameObject {

class SpringObject;

class BulletObject : public BaseObject, public IPoolDepot {
 public:
  float lifeTime = 0.0f;
  engine::Ref<engine::SceneObject> disappearanceEfcPrefab;
  bool useFallDestroyded = true;
  float destoryFallPoint = -20.0f;
  float destroyCollideImpulse = 0.0f;
  engine::Ref<engine::Transform> scaleRoot;
  float scaleRate = 1.0f;
  engine::Vector3 efcScale{1.0f, 1.0f, 1.0f};

  float timer = 0.0f;
  bool isDisappearanced = false;
  bool isRequestDisappearance = false;
  engine::Ref<engine::Rigidbody> body;
  SyncActionId syncDisappearanceId;

  // Requests the disappearance once per life.
  void Disappearance();
  void ResetLifeTime() { timer = lifeTime; }
  bool IsPause() const { return _isPause; }
  void IsPause(bool value) { _isPause = value; }
  bool isPauseTimer() const { return _isPauseTimer; }
  engine::SceneObject* throwOwner() const { return _throwOwner.get(); }
  void throwOwner(engine::SceneObject* value) { _throwOwner = value; }

  void OnSpawn() override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnSyncDisappearance();
  void Physics_onLift(bool lifted);
  void Physics_onLifted(ActorActionLift* lifter);
  void Physics_onBlast(const BlastData& blast);

  bool _isPause = false;
  bool _isPauseTimer = false;
  engine::Ref<engine::SceneObject> _throwOwner;
};

class CanonObject : public BaseObject {
 public:
  engine::Ref<engine::SceneObject> bulletPrefab;
  engine::Ref<engine::SceneObject> fireEfcPrefab;
  engine::Ref<engine::Transform> fireNode;
  engine::Ref<engine::Transform> fireEfcNode;
  float startDelay = 0.0f;
  float reloadDelay = 0.0f;
  int32_t maxSpawnCount = 20;
  bool autoFire = true;
  engine::Vector3 bulletVelocity;
  RangeFloat bulletMinMaxValue;
  engine::Vector3 bulletVelocityAngle;
  RangeFloat bulletAngleMinMaxValue;
  engine::Ref<SpringObject> fireSpring;
  float springDelay = 0.1f;
  engine::Ref<PoolingSoundPlayer> fireSe;

  float timer = 0.0f;
  SyncActionId syncSpawnId;
  int32_t currentSpawnCount = 0;
  bool isReady = true;

  // Fires with `velocity` in the fire node's frame (aim and spread applied).
  void Fire(engine::Vector3 velocity);
  // Fires along the parabola that reaches `target` at the fire node's launch angle.
  void TargetFire(engine::Vector3 target);
  bool IsBusy() const { return timer > 0.0f; }
  engine::SceneObject* fireOwner() const { return _fireOwner.get(); }
  void fireOwner(engine::SceneObject* value) { _fireOwner = value; }
  engine::Transform* FireNode() const;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void SpawnBullet(engine::Vector3 velocity);
  void OnSyncSpawnBullet(const Value& syncId, const Value& velocity);
  void Bullet_onDestroy(BaseObject* bullet);
  engine::Routine SpringRecoil();

  engine::Ref<engine::SceneObject> _fireOwner;
};

class CanonSequencerObject : public BaseObject {
 public:
  engine::Event<engine::Vector3> onFire;
  engine::Vector3 offset;
  std::vector<engine::Ref<engine::Transform>> targets;
  float reloadDelay = 0.2f;
  engine::Ref<engine::SceneObject> targetMarkPrefab;

  int32_t seqIdx = 0;
  engine::Ref<CanonObject> canon;

  // Fires from the current target to the end of the list (a running sequence starts over).
  void SeqFire();
  // One shot at the current target, then on to the next.
  void Fire();

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine Sequence();
  engine::RoutineHandle currentSeq;
};

}  // namespace IngameObject
