#pragma once
// Blasts: short pushes (a punch, a bumper, an explosion, a thrown body hitting something). The
// cause is an IBlastObject, what is pushed an IBlastTarget, whoever answers for it an
// IBlastOwner; the target receives a BlastData. BlastObject is the standard cause: a trigger
// sphere that pushes every target entering it once, fading with the distance from its centre
// and with the time since it was switched on.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/core/pool_depot.h"

namespace engine {
class Collider;
class Rigidbody;
class SceneObject;
class SphereCollider;
}  // namespace engine

class IBlastObject;
class IBlastOwner;
class IBlastTarget;

class BlastObject;

// One impact, as the target receives it (a value: copied freely).
struct BlastData {
  enum class ImpactType : int { Point = 0, Surface = 1 };
  IBlastObject* origin = nullptr;
  IBlastOwner* owner = nullptr;
  ImpactType impactType = ImpactType::Point;
  engine::Vector3 point;
  engine::Vector3 normal;
  engine::Vector3 force;
};

class IBlastObject {
 public:
  virtual ~IBlastObject() = default;
  virtual void AddBlastAction(std::function<void(IBlastTarget*, const BlastData&)> action) { (void)action; }
  virtual engine::SceneObject* gameObject() const = 0;
  virtual std::string blastObjectName() const { return {}; }
  virtual float weight() const { return 0.0f; }
  virtual void SetOwner(engine::SceneObject* ownerObject) { (void)ownerObject; }
};

class IBlastTarget {
 public:
  virtual ~IBlastTarget() = default;
  virtual void OnBlast(const BlastData& blast) = 0;
  virtual engine::SceneObject* gameObject() const = 0;
  virtual engine::Collider* collider() const = 0;
  virtual engine::Vector3 centerPoint() const = 0;
  virtual std::string blastObjectName() const { return {}; }
};

class IBlastOwner {
 public:
  virtual ~IBlastOwner() = default;
  // Called before one of the owner's blast objects hits `target`; the owner may change the impact.
  virtual void OnBlastOwnerWillBlast(IBlastTarget* target, BlastData& blast) { (void)target, (void)blast; }
  virtual engine::SceneObject* gameObject() const = 0;
};

class BlastObject : public engine::Behaviour, public IBlastObject, public IPoolDepot {
 public:
  enum class BlastType : int { Collide = 0, Directon = 1, CollideAndDirection = 2, Velocity = 3 };
  using ImpactType = BlastData::ImpactType;

  engine::Event<IBlastTarget*, const BlastData&> onBlast;
  BlastType blastType = BlastType::Collide;
  ImpactType impactType = ImpactType::Point;
  float power = 1.0f;
  engine::Vector3 direction{0.0f, 0.0f, 1.0f};
  float attenuationPower = 1.0f;
  float currentPower = 1.0f;

  IBlastOwner* blastOwner() const { return _owner; }

  // ---- IBlastObject ----
  void AddBlastAction(std::function<void(IBlastTarget*, const BlastData&)> action) override;
  engine::SceneObject* gameObject() const override { return engine::Component::gameObject(); }
  void SetOwner(engine::SceneObject* ownerObject) override;

  void OnSpawn() override;
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  struct Listed {
    IBlastTarget* target = nullptr;
    engine::Ref<engine::Object> targetObject;  // the component that implements the target
    engine::Ref<engine::Collider> collider;
  };
  static Listed TargetOf(engine::Collider* other);
  void Impact(IBlastTarget* target, engine::Vector3 hitPoint);
  bool IsHit(const engine::Object* target) const;

  std::vector<Listed> targets;
  std::vector<engine::Ref<engine::Object>> hitTargets;
  engine::Ref<engine::SphereCollider> _collider;
  engine::Ref<engine::Rigidbody> _body;
  IBlastOwner* _owner = nullptr;
  engine::Ref<engine::Object> _ownerObject;
};

ENGINE_ENUM_NAMES(BlastObject::BlastType, {BlastObject::BlastType::Collide, "Collide"},
                  {BlastObject::BlastType::Directon, "Directon"},
                  {BlastObject::BlastType::CollideAndDirection, "CollideAndDirection"},
                  {BlastObject::BlastType::Velocity, "Velocity"});
ENGINE_ENUM_NAMES(BlastData::ImpactType, {BlastData::ImpactType::Point, "Point"},
                  {BlastData::ImpactType::Surface, "Surface"});
