/*
 * Spends a travel budget of speed times the fixed step along the waypoint list, keeping its own
 * position_ rather than reading it back from the body. Start must run first, since it records the
 * origin and picks the first target. FixedUpdate then advances, reports the velocity and hands the
 * result to the Rigidbody, or to the transform if there is none.
 */
#include "engine/physics/platform_mover.h"

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(engine::PlatformMover, "PlatformMover");

namespace engine {

void PlatformMover::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("waypoints", waypoints)("speed", speed)("waitTime", waitTime)("loop", loop);
}

void PlatformMover::Start() {
  start_ = position_ = transform()->position();
  Rigidbody* rb = GetComponent<Rigidbody>();
  if (!rb || !rb->isKinematic()) Log::Warning("PlatformMover > " + name() + ": needs a kinematic Rigidbody to carry things");
  // The start itself is the first stop, so ping-pong returns there.
  if (waypoints.empty() || !(waypoints.front() == Vector3::zero())) waypoints.insert(waypoints.begin(), Vector3::zero());
  target_ = waypoints.size() > 1 ? 1 : 0;
  started_ = true;
}

void PlatformMover::FixedUpdate() {
  if (!started_ || waypoints.size() < 2) return;
  float dt = Time::fixedDeltaTime();
  Vector3 before = position_;
  float budget = speed * dt;
  // Leftover distance carries past a waypoint: with budget 0.5 and the goal 0.2 away, 0.3 goes
  // towards the next one.
  while (budget > 0.0f) {
    if (wait_ > 0.0f) break;
    Vector3 goal = start_ + waypoints[static_cast<std::size_t>(target_)];
    float d = Vector3::Distance(position_, goal);
    if (d > budget) {
      position_ = Vector3::MoveTowards(position_, goal, budget);
      break;
    }
    position_ = goal;
    budget -= d;
    wait_ = waitTime;
    int n = static_cast<int>(waypoints.size());
    if (loop) {
      target_ = (target_ + 1) % n;
    } else {
      // Turns round at either end: with n = 3, target_ 2 and step_ 1, step_ becomes -1 and target_
      // 1.
      if (target_ + step_ >= n || target_ + step_ < 0) step_ = -step_;
      target_ += step_;
    }
    if (waitTime > 0.0f) break;
  }
  // The step that arrives doesn't count towards the wait.
  if (wait_ > 0.0f && position_ == before) wait_ -= dt;
  velocity_ = (position_ - before) / dt;
  if (Rigidbody* rb = GetComponent<Rigidbody>()) rb->MovePosition(position_);
  else transform()->position(position_);
}

}  // namespace engine
