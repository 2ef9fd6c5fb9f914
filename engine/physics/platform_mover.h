#pragma once
// PlatformMover: drives the kinematic Rigidbody on its object through waypoints (offsets from
// where it starts, in world axes) at a constant speed, by MovePosition in each fixed step, so
// whatever stands on it is carried. Ping-pongs along the list, or loops back to the start when
// `loop` is set; waits `waitTime` seconds at each waypoint.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector3.h"

namespace engine {

class Rigidbody;

class PlatformMover : public Behaviour {
 public:
  std::vector<Vector3> waypoints;
  float speed = 1.0f;
  float waitTime = 0.0f;
  bool loop = false;

  // Velocity of the last fixed step.
  Vector3 currentVelocity() const { return velocity_; }

  void VisitFields(FieldVisitor& v) override;
  void Start() override;
  void FixedUpdate() override;

 private:
  Vector3 start_;
  Vector3 position_;
  Vector3 velocity_;
  int target_ = 0;
  int step_ = 1;
  float wait_ = 0.0f;
  bool started_ = false;
};

}  // namespace engine
