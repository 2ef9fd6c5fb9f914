#pragma once
// Small designer scripts on stage objects, none of them networked: each acts only on its own
// object and the references set on it. Also the graph node that waits for an asynchronous
// operation (a staff's talk) to end.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"

namespace engine {
class Animator;
class NavMeshAgent;
}  // namespace engine

// Turns its object about its own axes at rotationSpeed degrees per second.
class Autorotate : public engine::Behaviour {
 public:
  engine::Vector3 rotationSpeed;
  bool localSpace = false;
  engine::Ref<engine::Transform> Trans;

  void Awake() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

// Follows controlTransform's rotation with the angular offset it had at the start.
class copyRotationScript : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> controlTransform;
  engine::Vector3 differenceRotation;

  void Start() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

// A tilting platform with a ball: the platform's yaw drives the steps' animation; switched off,
// the ball goes back to its start and hides.
class friendParkScript : public engine::Behaviour {
 public:
  float platformAngleRange = 1.0f;
  engine::Ref<engine::Transform> platformObj;
  engine::Ref<engine::SceneObject> ballObj;
  engine::Vector3 ballInnitPos;
  engine::Ref<engine::Animator> stepAnimator;
  bool stageON = false;

  void TurnOn() { stageON = true; }
  void TurnOff() { stageON = false; }
  // The animation's target for the platform's current yaw.
  float PlatformResult() const;

  void Start() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

// Holds a bool of the animator on the same object true while enabled.
class sendAnimParamterScript : public engine::Behaviour {
 public:
  std::string _parameterName;

  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Send(bool value);
};

// Chases `player` on the navigation mesh.
class EnemyController : public engine::Behaviour {
 public:
  engine::Ref<engine::NavMeshAgent> nmAgent;
  engine::Ref<engine::Transform> player;

  void Start() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

// Markers only.
class waypooint : public engine::Behaviour {};
class SteamInputField : public engine::Behaviour {};

// The graph node that waits for an asynchronous operation: entered with the flow's
// "operationId", it continues through its exit at once when that operation is not running,
// otherwise when the operation ends.
class WaitForAsyncOperationNode {
 public:
  static constexpr const char* operationIdInput = "operationId";

  static engine::Routine Enter(std::function<void()> exit, std::string operationId);
};
