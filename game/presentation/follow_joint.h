#pragma once
// FollowJoint: drives its rigid body along a moving node in every physics step, keeping the
// position and forward direction it had in the node's space at its first frame.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/physics/rigidbody.h"

class FollowJoint : public engine::Behaviour {
 public:
  engine::Ref<engine::Transform> connectedNode;
  engine::Ref<engine::Rigidbody> body;
  engine::Vector3 localPos;
  engine::Vector3 localDir{0.0f, 0.0f, 1.0f};

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
