/*
 * Carries joint settings from components into the proxies that the physics world simulates.
 * Setters and loading change the component's fields; Push copies them into the proxy, with hinge
 * and spring joints adding their own after the base. Changes to bodies, anchors or break values go
 * through Rebind, which detaches the bodies, pushes and attaches them again, while hinge and
 * spring settings are written to the existing proxy. Before a proxy exists the setters just store,
 * and the Rebind in OnEnable delivers the values.
 */
#include "engine/physics/joints.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"

ENGINE_REGISTER_COMPONENT(engine::FixedJoint, "FixedJoint");
ENGINE_REGISTER_COMPONENT(engine::HingeJoint, "HingeJoint");
ENGINE_REGISTER_COMPONENT(engine::SpringJoint, "SpringJoint");

namespace engine {

namespace {
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Clamps to 0 and up and makes infinity finite: -5 gives 0, +infinity gives 3.4e38, and NaN gives
// 0 because NaN > 0 is false.
float NonNegative(float v) { return std::isfinite(v) ? std::max(0.0f, v) : (v > 0 ? 3.4e38f : 0.0f); }
}  // namespace

void JointMotor::VisitFields(FieldVisitor& v) { v("targetVelocity", targetVelocity)("force", force)("freeSpin", freeSpin); }
void JointLimits::VisitFields(FieldVisitor& v) {
  v("min", min)("max", max)("bounciness", bounciness)("bounceMinVelocity", bounceMinVelocity)("contactDistance", contactDistance);
}
void JointSpring::VisitFields(FieldVisitor& v) { v("spring", spring)("damper", damper)("targetPosition", targetPosition); }

// ---------------------------------------------------------------------------------------------
// Joint
// ---------------------------------------------------------------------------------------------
Joint::~Joint() { Release(); }

void Joint::Release() {
  // A system that is gone is not touched. The pointers are cleared either way, so the destructor's
  // call after OnDestroy does nothing.
  if (proxy_ && PhysicsSystem::Alive(system_)) {
    system_->Unregister(this);
    system_->world().DestroyJoint(proxy_);
  }
  proxy_ = nullptr;
  system_ = nullptr;
}

void Joint::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("connectedBody", connectedBody_)("anchor", anchor_)("axis", axis_)("autoConfigureConnectedAnchor", autoConfigure_)(
      "connectedAnchor", connectedAnchor_)("breakForce", breakForce_)("breakTorque", breakTorque_)(
      "enableCollision", enableCollision_);
  // Loading writes the fields directly, so the clamp from the setters is repeated here; saving
  // leaves them as they are.
  if (v.reading()) {
    breakForce_ = NonNegative(breakForce_);
    breakTorque_ = NonNegative(breakTorque_);
  }
}

void Joint::OnEnable() {
  system_ = PhysicsSystem::Get();
  if (!system_) return;
  if (!GetComponent<Rigidbody>()) {
    Log::Error("Joint > " + name() + ": a joint needs a Rigidbody on its own object");
    return;
  }
  if (!proxy_) proxy_ = system_->world().CreateJoint(this, kind_);
  system_->Register(this);
  Rebind();
}

// Keeps the proxy for the next enable but lets go of both bodies, so it is not bound to one that
// may be destroyed meanwhile.
void Joint::OnDisable() {
  if (!proxy_ || !PhysicsSystem::Alive(system_)) return;
  system_->Unregister(this);
  system_->world().RemoveJoint(proxy_);
  system_->world().SetJointBodies(proxy_, nullptr, nullptr);
}

void Joint::OnDestroy() { Release(); }

void Joint::Push() {
  if (!proxy_) return;
  Vector3 scale = Vector3::one();
  PhysicsSystem::WorldPose(transform(), &scale);
  // The anchor is stored unscaled, so the object's scale is applied here: (1, 0, 0) on an object
  // scaled (2, 1, 1) becomes (2, 0, 0).
  proxy_->anchor = Vector3::Scale(anchor_, scale);
  // An axis shorter than about 1e-6 has no usable direction, so Vector3::right() replaces it; (0,
  // 2, 0) becomes (0, 1, 0).
  proxy_->axis = axis_.sqrMagnitude() > 1e-12f ? axis_.normalized() : Vector3::right();
  proxy_->autoConfigureConnectedAnchor = autoConfigure_;
  if (!autoConfigure_) {
    // Without a connected body the scale stays one, because the anchor is then a world position.
    Vector3 connectedScale = Vector3::one();
    if (Rigidbody* c = connectedBody_.get()) PhysicsSystem::WorldPose(c->transform(), &connectedScale);
    proxy_->connectedAnchor = Vector3::Scale(connectedAnchor_, connectedScale);
  }
  proxy_->breakForce = breakForce_;
  proxy_->breakTorque = breakTorque_;
  proxy_->enableCollision = enableCollision_;
}

void Joint::Rebind() {
  if (!proxy_ || !PhysicsSystem::Alive(system_) || !isActiveAndEnabled()) return;
  Rigidbody* own = GetComponent<Rigidbody>();
  Rigidbody* other = connectedBody_.get();
  // A joint connected to its own body is treated as connected to the world.
  if (other == own) other = nullptr;
  auto& w = system_->world();
  w.SetJointBodies(proxy_, nullptr, nullptr);  // re-capture anchors
  // Must run between the two SetJointBodies calls, so that the bodies are attached with the
  // current anchors and axis in place.
  Push();
  w.SetJointBodies(proxy_, own ? own->EnsureProxy() : nullptr, other ? other->EnsureProxy() : nullptr);
}

void Joint::connectedBody(Rigidbody* body) {
  connectedBody_ = body;
  Rebind();
}
void Joint::anchor(Vector3 value) {
  // One NaN or infinite component refuses the whole vector and keeps the old one, so it cannot
  // reach the simulation.
  if (!Finite(value)) return;
  anchor_ = value;
  Rebind();
}
void Joint::axis(Vector3 value) {
  if (!Finite(value)) return;
  axis_ = value;
  Rebind();
}
void Joint::connectedAnchor(Vector3 value) {
  if (!Finite(value)) return;
  connectedAnchor_ = value;
  // Push copies an explicit anchor only while this is off, so setting one switches automatic
  // placement off.
  autoConfigure_ = false;
  Rebind();
}
void Joint::autoConfigureConnectedAnchor(bool value) {
  autoConfigure_ = value;
  Rebind();
}
void Joint::breakForce(float value) {
  breakForce_ = NonNegative(value);
  Rebind();
}
void Joint::breakTorque(float value) {
  breakTorque_ = NonNegative(value);
  Rebind();
}
void Joint::enableCollision(bool value) {
  enableCollision_ = value;
  Rebind();
}

// ---------------------------------------------------------------------------------------------
// HingeJoint
// ---------------------------------------------------------------------------------------------
void HingeJoint::VisitFields(FieldVisitor& v) {
  Joint::VisitFields(v);
  v("useMotor", useMotor_)("motor", motor_)("useLimits", useLimits_)("limits", limits_)("useSpring", useSpring_)(
      "spring", spring_);
}

void HingeJoint::Push() {
  // Rebind reaches this override through the virtual call, so the hinge settings are in the proxy
  // before the bodies are attached.
  Joint::Push();
  if (!proxy_) return;
  proxy_->useMotor = useMotor_;
  proxy_->motorTargetVelocity = motor_.targetVelocity;
  proxy_->motorForce = NonNegative(motor_.force);
  proxy_->motorFreeSpin = motor_.freeSpin;
  proxy_->useLimits = useLimits_;
  proxy_->limitMin = limits_.min;
  proxy_->limitMax = limits_.max;
  proxy_->limitBounciness = limits_.bounciness;
  proxy_->useSpring = useSpring_;
  proxy_->hingeSpring = spring_.spring;
  proxy_->hingeDamper = spring_.damper;
  proxy_->hingeTargetPosition = spring_.targetPosition;
}

// Motor and limit values reach a built hinge without rebuilding it, so its rest angle stays.
void HingeJoint::Refresh() {
  Push();
  if (proxy_ && PhysicsSystem::Alive(system_)) system_->world().UpdateHinge(proxy_);
}

void HingeJoint::useMotor(bool value) {
  useMotor_ = value;
  Refresh();
}
void HingeJoint::motor(const JointMotor& value) {
  motor_ = value;
  Refresh();
}
void HingeJoint::useLimits(bool value) {
  useLimits_ = value;
  Refresh();
}
void HingeJoint::limits(const JointLimits& value) {
  limits_ = value;
  Refresh();
}
void HingeJoint::useSpring(bool value) {
  useSpring_ = value;
  // Unlike motor and limit changes, spring changes are only written to the proxy, with no
  // UpdateHinge call.
  Push();
}
void HingeJoint::spring(const JointSpring& value) {
  spring_ = value;
  Push();
}
float HingeJoint::angle() const {
  return proxy_ && PhysicsSystem::Alive(system_) ? system_->world().HingeAngle(proxy_) : 0.0f;
}
float HingeJoint::velocity() const {
  return proxy_ && PhysicsSystem::Alive(system_) ? system_->world().HingeVelocity(proxy_) : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// SpringJoint
// ---------------------------------------------------------------------------------------------
void SpringJoint::VisitFields(FieldVisitor& v) {
  Joint::VisitFields(v);
  v("spring", spring_)("damper", damper_)("minDistance", minDistance_)("maxDistance", maxDistance_)("tolerance", tolerance_);
}

void SpringJoint::Push() {
  Joint::Push();
  if (!proxy_) return;
  // Clamps only the proxy's copy: after spring(-3) the getter still returns -3 while the proxy
  // gets 0.
  proxy_->spring = NonNegative(spring_);
  proxy_->damper = NonNegative(damper_);
  proxy_->minDistance = NonNegative(minDistance_);
  proxy_->maxDistance = NonNegative(maxDistance_);
  proxy_->tolerance = NonNegative(tolerance_);
}

void SpringJoint::spring(float value) {
  spring_ = value;
  Push();
}
void SpringJoint::damper(float value) {
  damper_ = value;
  Push();
}
void SpringJoint::minDistance(float value) {
  minDistance_ = value;
  Push();
}
void SpringJoint::maxDistance(float value) {
  maxDistance_ = value;
  Push();
}
void SpringJoint::tolerance(float value) {
  tolerance_ = value;
  Push();
}

}  // namespace engine
