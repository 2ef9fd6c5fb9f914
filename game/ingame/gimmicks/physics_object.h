#pragma once
// IngameObject::PhysicsObject: the loose, physical thing on a stage (a prop, a thrown toy, a
// bullet, an item). Actors lift, carry and throw it; blasts push it; a piece resting kinematic on
// the stage breaks free and falls when it is hit hard enough or when the ground under it starts
// to move; its owner takes it out of play when it falls far below where it started. Bullets,
// bumpers and items on the same object follow its events.
//
// GroundObject tells the pieces resting on a kinematic body that it moved. PhysicsEffect is a
// tuning record.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/actor/base_object.h"
#include "game/actor/blast_object.h"
#include "game/actor/ingame_contracts.h"
#include "game/actor/lift_target.h"
#include "game/actor/ownership_target.h"
#include "game/core/pool_depot.h"

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine
class ActorController;
class NamedObject;
class PoolingCollisionSoundPlayer;
class ToyObj;

namespace IngameObject {

class GroundObject : public engine::Behaviour {
 public:
  engine::Event<> onMovePosition;
  bool isMoved = false;
  engine::Vector3 currentPosition;

  void Start() override;
  void Update() override;
};

struct PhysicsEffect {
  float lifeTime = 0.0f;
  bool isCollideLifeZero = true;
  float gravityRate = 1.0f;
  float forceRate = 1.0f;
  void VisitFields(engine::FieldVisitor& v) {
    v("lifeTime", lifeTime)("isCollideLifeZero", isCollideLifeZero)("gravityRate", gravityRate)("forceRate", forceRate);
  }
};

class PhysicsObject : public BaseObject,
                      public ILiftTarget,
                      public IBlastTarget,
                      public IBlastOwner,
                      public IPoolDepot,
                      public IPhysicsObject,
                      public IOwnershipTarget {
 public:
  // ---- designer values ----
  float throwRate = 1.0f;
  engine::Vector3 trhowAngle;
  bool isUnlimitedLift = false;
  bool useDynamicMigration = true;
  bool useFallDestroyded = true;
  float destoryFallPoint = -20.0f;
  bool resetInertiaOnSync = false;
  engine::Ref<engine::Transform> centerPointNode;
  float breakForce = 0.0f;
  bool fixPosition = false;

  engine::Event<bool> onLift;
  engine::Event<ActorActionLift*> onLifted;
  engine::Event<ActorActionLift*, engine::Vector3> onThrow;
  engine::Event<const BlastData&> onBlast;

  // ---- taken when created ----
  engine::Ref<NamedObject> named;
  engine::Ref<engine::Rigidbody> body;
  bool defaultKinematic = false;
  float defaultMass = 1.0f;
  float _defaultScale = 1.0f;
  engine::Ref<engine::Collider> _collider;
  engine::Ref<engine::Transform> _defaultParent;
  engine::Vector3 _startPosition;
  engine::Quaternion _startRotation;
  bool canLift = false;
  engine::Ref<PoolingCollisionSoundPlayer> collideSound;

  // ---- state ----
  bool _isReady = false;
  bool _isBeingCaught = false;
  bool _canDrop = true;
  ThrowItem::UsageType _usageType = ThrowItem::UsageType::Throw;
  std::string _throwIcon;
  float _scale = 1.0f;
  engine::Ref<ActorController> _parentActor;

  void Setup(const ToyObj& toy);
  float scale() const { return _scale; }
  void scale(float value);
  void SetScale(float s);
  void UseGravity(bool use);
  void SwitchDynamic();
  void SetDefaultKinematic(bool kinematic);
  void SwitchDefaultKinematic();
  void SetDetectCollision(bool detect);
  void ResetIntertia();
  void OnFixPosition();
  engine::Vector3 localCenterPoint() const;
  engine::Transform* defaultParent() const { return _defaultParent.get(); }
  engine::Vector3 startPosition() const { return _startPosition; }
  engine::Quaternion startRotation() const { return _startRotation; }

  // ---- ILiftTarget ----
  bool OnLiftUp(ActorActionLift* owner, engine::Transform* parent) override;
  void OnLifted(ActorActionLift* owner) override;
  void OnLiftThrow(ActorActionLift* owner, engine::Vector3 position, engine::Vector3 force) override;
  void OnLiftRelease(ActorActionLift* owner) override;
  void Destroy() override { BaseObject::Destroy(); }
  engine::Vector3 centerPoint() const override;
  void centerPoint(engine::Vector3 value) override;
  engine::Event<ActorActionLift*, engine::Vector3>* throwEvent() override { return &onThrow; }
  float weight() const override;
  bool isBeingCaught() const override { return _isBeingCaught; }
  int32_t syncId() const override;
  bool activeSelf() const override;
  engine::Collider* collider() const override { return _collider.get(); }
  engine::SceneObject* gameObject() const override { return engine::Behaviour::gameObject(); }
  std::string namedName() const override;
  bool isReady() const override { return _isReady; }
  bool isMine() const override { return BaseObject::isMine(); }
  ThrowItem::UsageType usageType() const override { return _usageType; }
  std::string throwIcon() const override { return _throwIcon; }
  bool canDrop() const override { return _canDrop; }

  // ---- IBlastTarget ----
  void OnBlast(const BlastData& blast) override;

  // ---- IOwnershipTarget ----
  void RequestOwnership() override { BaseObject::RequestOwnership(); }

  // ---- BaseObject ----
  void OnSyncStart(NetworkView* view) override;
  void OnSyncEnd() override;
  void OnPreDestroy() override;
  // ---- IPoolDepot ----
  void OnSpawn() override;

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnDestroy() override;

 private:
  void SetBeingCaught(bool on);
  void ApplyLocalSync();
  engine::Routine WaitViewAndLocalSync();
  engine::Routine ResetIntertiaRoutine();
  void Ground_onMovePosition();
  void Carrier_onChangeScale(float value);
  void FollowActorScale(ActorController* actor);

  engine::Ref<GroundObject> ground_;
};

}  // namespace IngameObject
