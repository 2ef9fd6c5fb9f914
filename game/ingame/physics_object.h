#pragma once
// IngameObject::PhysicsObject: a stage object with a body that actors can grab, lift, carry,
// throw or drop (crates, toys, field items). While held it rides under the lifter's carrier with
// its body switched to kinematic; thrown, it flies off with the lifter's force scaled by its
// throwRate; a used item goes back onto the lifter's hand bone.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/actor/lift_target.h"
#include "game/ingame/ingame_contracts.h"

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine
class ToyObj;

namespace IngameObject {

class PhysicsObject : public engine::Behaviour, public ILiftTarget, public IPhysicsObject {
 public:
  ThrowItem::UsageType _usageType = ThrowItem::UsageType::Throw;
  float throwRate = 1.0f;
  bool _canDrop = true;
  std::string _throwIcon;
  engine::Ref<engine::Rigidbody> body;
  engine::Ref<engine::Collider> _collider;
  engine::Ref<engine::Transform> defaultParent;
  engine::Ref<ActorActionLift> liftOwner;
  bool _isBeingCaught = false;
  engine::Vector3 startPosition;

  // Raised with true when lifted and false when let go; lifted and thrown.
  engine::Event<bool> onLift;
  engine::Event<> onLifted;
  engine::Event<> onThrow;

  void Setup(const ToyObj& toy);

  // ---- ILiftTarget ----
  bool OnLiftUp(ActorActionLift* owner, engine::Transform* parent) override;
  void OnLifted(ActorActionLift* owner) override;
  void OnLiftThrow(ActorActionLift* owner, engine::Vector3 position, engine::Vector3 force) override;
  void OnLiftRelease(ActorActionLift* owner) override;
  void Destroy() override;
  engine::Vector3 centerPoint() const override;
  void centerPoint(engine::Vector3 value) override;
  float weight() const override;
  bool isBeingCaught() const override { return _isBeingCaught; }
  int32_t syncId() const override;
  bool activeSelf() const override;
  engine::Collider* collider() const override { return _collider.get(); }
  engine::SceneObject* gameObject() const override { return engine::Behaviour::gameObject(); }
  bool isReady() const override;
  bool isMine() const override;
  ThrowItem::UsageType usageType() const override { return _usageType; }
  std::string throwIcon() const override { return _throwIcon; }
  bool canDrop() const override { return _canDrop; }

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;

 private:
  void Detach(bool toDefaultParent);
};

}  // namespace IngameObject
