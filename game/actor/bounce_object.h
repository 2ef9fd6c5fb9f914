#pragma once
// IngameObject::BounceObject: a bounce body (a bumper, a thrown object, a diving actor) turns a
// hard contact into a blast that knocks the other party away, at most once per target within its
// cool time and after an optional delay. Each client runs it for what touches its own copy; the
// owners of the touched objects decide what follows. A thrown body is credited to its thrower
// and bounces more easily until its first counted contact.
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/actor/base_object.h"
#include "game/actor/blast_object.h"
#include "game/core/pool_depot.h"

class ActorActionLift;
class DoAnimation;
class NamedObject;
class PoolingSoundPlayer;
namespace engine {
class Rigidbody;
}

namespace IngameObject {

class IPhysicsObject;

class BounceObject : public BaseObject, public IBlastObject, public IPoolDepot {
 public:
  enum class DirectionType : int { Default = 0, CollisionNormal = 1 };

  struct BounceData {
    IBlastTarget* target = nullptr;
    engine::Ref<engine::Object> targetObject;  // the component behind `target`
    float coolTime = 0.0f;
  };
  struct BlastTarget {
    IBlastTarget* target = nullptr;
    engine::Ref<engine::Object> targetObject;
    BlastData blast;
    engine::Ref<engine::Object> ownerObject;  // the component behind blast.owner
    float delay = 0.0f;
  };

  // ---- designer values ----
  DirectionType directionType = DirectionType::Default;
  BlastData::ImpactType impactType = BlastData::ImpactType::Point;
  float bouncePower = 10.0f;
  float reflectRate = 0.0f;
  float startIgnoreTime = 0.0f;
  float bounceDelay = 0.0f;
  float bounceCoolTime = 0.5f;
  float minImpactForce = 50.0f;
  float minImpactVelocity = 2.0f;
  engine::Ref<DoAnimation> bounceAnimation;
  engine::Ref<PoolingSoundPlayer> boundSe;

  engine::Event<IBlastTarget*, const BlastData&> onBounce;

  // ---- state ----
  std::vector<BounceData> bounceList;
  std::vector<BlastTarget> blastList;
  engine::Ref<NamedObject> named;
  engine::Ref<engine::SceneObject> liftedOwner;
  engine::Ref<engine::Rigidbody> body;
  float defaultMinImpactForce = 50.0f;
  float resetOwnerDelay = 0.0f;
  float ignoreTimer = 0.0f;

  void SetMinImpactForce(float force) { minImpactForce = defaultMinImpactForce = force; }
  void SetMinImpactVelocity(float velocity) { minImpactVelocity = velocity; }
  IBlastOwner* blastOwner() const { return _ownerObject ? _owner : nullptr; }

  // ---- IBlastObject ----
  void AddBlastAction(std::function<void(IBlastTarget*, const BlastData&)> action) override;
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  std::string blastObjectName() const override;
  float weight() const override;
  void SetOwner(engine::SceneObject* ownerObject) override;

  void OnSpawn() override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void FindOwner();
  void PhysicsObject_onThrow(ActorActionLift* lifter, engine::Vector3 force);
  void Deliver(BlastTarget& entry);

  IPhysicsObject* helper = nullptr;
  engine::Ref<engine::Object> helperObject;
  IBlastOwner* _owner = nullptr;
  engine::Ref<engine::Object> _ownerObject;
};

}  // namespace IngameObject

ENGINE_ENUM_NAMES(IngameObject::BounceObject::DirectionType,
                  {IngameObject::BounceObject::DirectionType::Default, "Default"},
                  {IngameObject::BounceObject::DirectionType::CollisionNormal, "CollisionNormal"});
