#pragma once
// Joints between the Rigidbody on the joint's object and a connected body (none: the world).
// Anchors and axes are in the joint object's local space; the connected anchor is in the
// connected body's space (world space without one) and, while autoConfigureConnectedAnchor is
// on, is taken where the anchor is when the joint first comes into the world. Hinge angles
// count from that moment. A joint whose force passes breakForce (or torque breakTorque) breaks:
// behaviours on its object that implement JointBreakHandler are told, then it is destroyed.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/physics/physics_world.h"

namespace engine {

class FieldVisitor;
class PhysicsSystem;
class Rigidbody;

// Implemented by a behaviour that wants to hear its object's joints break.
class JointBreakHandler {
 public:
  virtual ~JointBreakHandler() = default;
  virtual void OnJointBreak(float breakForce) = 0;
};

struct JointMotor {
  float targetVelocity = 0.0f;  // degrees per second
  float force = 0.0f;           // largest torque the motor applies
  bool freeSpin = false;        // drive only, never brake
  void VisitFields(FieldVisitor& v);
};

struct JointLimits {
  float min = 0.0f;  // degrees
  float max = 0.0f;
  float bounciness = 0.0f;
  float bounceMinVelocity = 0.2f;
  float contactDistance = 0.0f;
  void VisitFields(FieldVisitor& v);
};

struct JointSpring {
  float spring = 0.0f;
  float damper = 0.0f;
  float targetPosition = 0.0f;  // degrees
  void VisitFields(FieldVisitor& v);
};

class Joint : public Behaviour {
 public:
  ~Joint() override;

  Rigidbody* connectedBody() const { return connectedBody_.get(); }
  void connectedBody(Rigidbody* body);
  Vector3 anchor() const { return anchor_; }
  void anchor(Vector3 value);
  Vector3 axis() const { return axis_; }
  void axis(Vector3 value);
  Vector3 connectedAnchor() const { return connectedAnchor_; }
  void connectedAnchor(Vector3 value);
  bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
  void autoConfigureConnectedAnchor(bool value);
  float breakForce() const { return breakForce_; }
  void breakForce(float value);
  float breakTorque() const { return breakTorque_; }
  void breakTorque(float value);
  // Whether the two joined bodies still collide with each other.
  bool enableCollision() const { return enableCollision_; }
  void enableCollision(bool value);

  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  physics_detail::JointProxy* proxy() const { return proxy_; }

 protected:
  explicit Joint(physics_detail::JointKind kind) : kind_(kind) {}
  // Copies the designer values into the proxy (subclasses add theirs).
  virtual void Push();
  void Rebind();  // bodies or anchors changed: rebuild at the next step

 private:
  friend class PhysicsSystem;
  void Release();

  physics_detail::JointKind kind_;
  Ref<Rigidbody> connectedBody_;
  Vector3 anchor_;
  Vector3 axis_{1.0f, 0.0f, 0.0f};
  Vector3 connectedAnchor_;
  bool autoConfigure_ = true;
  float breakForce_ = 3.4e38f;  // "infinite": anything from 1e30 never breaks
  float breakTorque_ = 3.4e38f;
  bool enableCollision_ = false;

 protected:
  PhysicsSystem* system_ = nullptr;
  physics_detail::JointProxy* proxy_ = nullptr;
};

class FixedJoint : public Joint {
 public:
  FixedJoint() : Joint(physics_detail::JointKind::Fixed) {}
};

class HingeJoint : public Joint {
 public:
  HingeJoint() : Joint(physics_detail::JointKind::Hinge) {}

  bool useMotor() const { return useMotor_; }
  void useMotor(bool value);
  JointMotor motor() const { return motor_; }
  void motor(const JointMotor& value);
  bool useLimits() const { return useLimits_; }
  void useLimits(bool value);
  JointLimits limits() const { return limits_; }
  void limits(const JointLimits& value);
  bool useSpring() const { return useSpring_; }
  void useSpring(bool value);
  JointSpring spring() const { return spring_; }
  void spring(const JointSpring& value);
  // Degrees from the rest pose, and degrees per second, about the axis.
  float angle() const;
  float velocity() const;

  void VisitFields(FieldVisitor& v) override;

 protected:
  void Push() override;

 private:
  void Refresh();
  bool useMotor_ = false;
  JointMotor motor_;
  bool useLimits_ = false;
  JointLimits limits_;
  bool useSpring_ = false;
  JointSpring spring_;
};

class SpringJoint : public Joint {
 public:
  SpringJoint() : Joint(physics_detail::JointKind::Spring) {}

  float spring() const { return spring_; }
  void spring(float value);
  float damper() const { return damper_; }
  void damper(float value);
  float minDistance() const { return minDistance_; }
  void minDistance(float value);
  float maxDistance() const { return maxDistance_; }
  void maxDistance(float value);
  float tolerance() const { return tolerance_; }
  void tolerance(float value);

  void VisitFields(FieldVisitor& v) override;

 protected:
  void Push() override;

 private:
  float spring_ = 10.0f;
  float damper_ = 0.2f;
  float minDistance_ = 0.0f;
  float maxDistance_ = 0.0f;
  float tolerance_ = 0.025f;
};

}  // namespace engine
