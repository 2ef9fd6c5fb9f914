#pragma once
// ActorNeck: turns the skin's neck bone toward something worth looking at (the nearest sensed
// actor, an assigned target or the tapped point), after the animator posed the skeleton, within
// a cone in front of the eyes and by at most a fixed angle. ILookAtTarget: what it can look at.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

class ActorSkinLoader;

class ILookAtTarget {
 public:
  virtual ~ILookAtTarget() = default;
  virtual engine::Transform* GetLookAtTargetBone() = 0;
};

class ActorNeck : public engine::Behaviour {
 public:
  enum class TargetMode : int { None = 0, NearTarget = 1, Free = 2, TapPoint = 3 };

  float angleLimit = 10.0f;
  float fieldOfViewAngle = 20.0f;
  float rotationSpeed = 64.0f;
  float weight = 1.0f;
  float weightSpeed = 1.0f;
  float noTargetResetDelay = 1.0f;
  float _targetWeight = 1.0f;
  TargetMode targetMode = TargetMode::NearTarget;
  engine::Ref<engine::Transform> _target;
  engine::Vector3 eyeLocalPoint{0.0f, 0.1f, 0.0f};
  engine::Ref<ActorSkinLoader> loader;
  engine::Ref<engine::Transform> _neckBone;
  engine::Ref<engine::Transform> _eyeBone;
  engine::Quaternion currentRotation = engine::Quaternion::identity();
  std::vector<engine::Ref<ILookAtTarget>> targets;
  engine::Quaternion nextAngle = engine::Quaternion::identity();
  float resetDelayTimer = 0.0f;

  float targetWeight() const { return _targetWeight; }
  void targetWeight(float value) { _targetWeight = value; }
  engine::Transform* target() const { return _target.get(); }
  void target(engine::Transform* value) { _target = value; }
  engine::Transform* neckBone() const { return _neckBone.get(); }
  engine::Transform* eyeBone() const { return _eyeBone.get(); }

  void Loader_onLoadComplated();

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void LateUpdate() override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;

 private:
  void UpdateWeight(float dt);
  void UpdateTargets();
  void UpdateNeck(float dt);
  // The neck's pose as the skin left it: the engine poses no bones, so the turn is blended over
  // this rather than over last frame's result.
  engine::Quaternion _animatedRotation = engine::Quaternion::identity();
};

ENGINE_ENUM_NAMES(ActorNeck::TargetMode, {ActorNeck::TargetMode::None, "None"},
                  {ActorNeck::TargetMode::NearTarget, "NearTarget"}, {ActorNeck::TargetMode::Free, "Free"},
                  {ActorNeck::TargetMode::TapPoint, "TapPoint"});
