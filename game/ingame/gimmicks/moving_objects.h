#pragma once
// The moving parts of a stage: a designer-made tween sequence played on every client
// (DoAnimationObject), constant rotation with a speed motor (RotationObject), a damped spring or
// a motor towards a target (SpringObject), a swing about a pivot (PendulumObject), a hinge motor
// pushing both ways in turn (SeesawObject), a follower of another node (MoveSyncObject) and a
// belt that pushes what lies on it (ConveyorObject). As a rule only the owner's copy drives the
// motion and the transform stream carries it to the others; the tween's play, pause and resume
// and the rotation's speed are named actions. The follower and the belt run alike everywhere.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/actor/base_object.h"
#include "game/presentation/do_animation.h"

namespace engine {
class HingeJoint;
class Rigidbody;
}  // namespace engine
namespace Project::Networking {
class PhotonSyncTransform;
}

namespace IngameObject {

class DoAnimationObject : public BaseObject {
 public:
  engine::Ref<DoAnimation> animation;
  DoAnimation::PlayTiming playTiming = DoAnimation::PlayTiming::Start;
  bool isLoop = false;
  bool autoPlay = true;
  float startDelay = 0.0f;
  bool active = false;
  SyncActionId syncPlayId, syncPauseId, syncResumeId;

  void Play();
  void Pause();
  void Resume();

  void Awake() override;
  void Start() override;
  void OnEnable() override;

 private:
  engine::Routine AutoPlay();
  void OnSyncPlay(const Value& delay);
};

class RotationObject : public BaseObject {
 public:
  struct Motor {
    float accelerate = 0.0f;
    float targetSpeed = 0.0f;
    void VisitFields(engine::FieldVisitor& v) { v("accelerate", accelerate)("targetSpeed", targetSpeed); }
  };

  engine::Vector3 axis{0.0f, 1.0f, 0.0f};
  float speed = 0.0f;
  bool isLocal = true;
  bool useMotor = false;
  Motor motor;
  engine::Ref<engine::Rigidbody> body;
  SyncActionId syncChangeSpeedId;
  engine::Ref<Project::Networking::PhotonSyncTransform> transView;

  // This client's speed only.
  void SetSpeed(float value) { speed = value; }
  void AddSpeed(float add) { speed += add; }
  // Every client's speed.
  void SetSpeedSync(float value);
  // The turn of `seconds` at the current speed.
  engine::Quaternion StepRotation(float seconds) const;

  void OnSyncStart(NetworkView* view) override;
  void OnSyncEnd() override;
  void OnSyncPlayerEntered(const Player& player) override;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void UpdateView();
};

class SpringObject : public BaseObject {
 public:
  float accRate = 0.1f;
  float vecDrag = 0.9f;
  float motorVelocity = 0.0f;
  engine::Ref<engine::Transform> motorTarget;
  engine::Vector3 startPos, acc, vel;

  bool useMotor() const { return _useMotor; }
  void useMotor(bool value) { _useMotor = value; }

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Vector3 Position() const;
  void Position(engine::Vector3 value);
  bool _useMotor = false;
  engine::Ref<engine::Rigidbody> _body;
};

class PendulumObject : public BaseObject {
 public:
  engine::Ref<engine::Transform> pivot;
  float angularVelocity = 0.0f;
  float angularAcceleration = 0.0f;
  float forwardRate = 0.9f;
  float backRate = 1.0f;
  float currentAngularAcceleration = 0.0f;

  engine::Vector3 GetCurrentVelocity() const;

  void Awake() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<engine::Rigidbody> _body;
};

class SeesawObject : public BaseObject {
 public:
  enum class State : int { None = 0, Append = 1, Delay = 2 };

  engine::Ref<engine::HingeJoint> joint;
  float motorAppendTime = 3.0f;
  float motorDelayTime = 3.0f;
  float velocity = 0.0f;
  float delay = 0.0f;
  State currentState = State::None;

  void Awake() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class MoveSyncObject : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> syncTarget;
  engine::Ref<engine::Transform> syncDest;
  float maxVelocity = 0.0f;
  float maxRotateVelocity = 0.0f;
  bool syncPosition = true;
  bool syncRotation = true;
  engine::Vector3 localOffsetPosition;
  engine::Quaternion localOffsetRotation;
  engine::Ref<engine::Rigidbody> body;

  void Start() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class ConveyorObject : public engine::Behaviour {
 public:
  struct ContactObject {
    engine::Ref<engine::Rigidbody> body;
    engine::Vector3 point;
  };

  float driveTargetSpeed = 0.0f;
  engine::Vector3 driveDirection{0.0f, 0.0f, 1.0f};
  float drivePower = 0.0f;
  std::vector<ContactObject> contactObjects;

  void FixedUpdate() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionStay(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Remove(const engine::Rigidbody* body);
};

}  // namespace IngameObject

ENGINE_ENUM_NAMES(IngameObject::SeesawObject::State, {IngameObject::SeesawObject::State::None, "None"},
                  {IngameObject::SeesawObject::State::Append, "Append"},
                  {IngameObject::SeesawObject::State::Delay, "Delay"});
