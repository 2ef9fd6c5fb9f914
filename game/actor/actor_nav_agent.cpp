/*
 * Drives an actor along the navigation mesh by giving the input component moves and jump presses,
 * leaving the body to the mover. Commands only set a destination and isMoving; Update then
 * refreshes the goal from the target, lets UpdateAgent turn the plan into a direction and perhaps
 * a jump, and last passes the destination to the planner. InputMove also keeps tryNext, the place
 * the actor should have reached, and may start a jump when the actor lags behind it. Landing and
 * retry events bring planner, lag and jump state back in line with the body. The mesh sample under
 * the actor is shared by these steps and dropped in LateUpdate.
 */
#include "game/actor/actor_nav_agent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/math/random.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/physics.h"
#include "engine/time/time.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_mover.h"
#include "game/actor/actor_trigger_collect.h"
#include "game/core/vector3_helper.h"

ENGINE_REGISTER_COMPONENT(ActorNavAgent, "ActorNavAgent");

namespace {
engine::Vector3 Horizontal(engine::Vector3 v) { return {v.x, 0.0f, v.z}; }
// A missing sensor counts as holding nothing, so sensors can be left unset. Do not use the
// negation to mean "empty space": IsDropPoint tests its sensor itself, because an unset one would
// otherwise look like a drop everywhere.
bool Holds(const engine::Ref<ActorTriggerCollect>& sensor) {
  const ActorTriggerCollect* s = sensor.get();
  return s && !s->IsEmpty();
}
}  // namespace

void ActorNavAgent::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("target", target)("targetDistance", targetDistance)("offmeshLinkJumpAngle", offmeshLinkJumpAngle)(
      "jumpAccuracy", jumpAccuracy)("moveAmount", moveAmount)("moveRange", moveRange)("jumpTest", jumpTest)(
      "dropTest", dropTest)("wallTest", wallTest)("climbTest", climbTest)("climbTest2", climbTest2)(
      "liftTest", liftTest)("itemTest", itemTest)("useJump", useJump)("noJumpTargetRange", noJumpTargetRange)(
      "wallJumpAngle", wallJumpAngle)("heightToJump", heightToJump)("movePredictionRange", movePredictionRange)(
      "jumpIfMovePredictionTiming", jumpIfMovePredictionTiming)("updateTime", updateTime);
}

// ---- set-up -------------------------------------------------------------------------------------

void ActorNavAgent::Awake() {
  agent = GetComponent<engine::NavMeshAgent>();
  // The input and the mover are looked up through the parents, since this component may sit on an
  // object below the actor.
  input = GetComponentInParent<ActorInput>(true);
  mover = GetComponentInParent<ActorMover>(true);
}

void ActorNavAgent::Start() {
  if (engine::NavMeshAgent* a = agent.get()) {
    // The agent only plans: the mover moves the body.
    a->autoTraverseOffMeshLink(false);
    a->updatePosition(false);
    a->updateRotation(false);
    a->speed(speed() * moveAmount);
    if (ActorMover* m = mover.get(); m && m->config) a->angularSpeed(m->config->rotationSpeed);
  }
  if (ActorMover* m = mover.get()) {
    m->onLanding.Add(this, &ActorNavAgent::Mover_onLanding);
    m->onRetry.Add(this, &ActorNavAgent::Mover_onRetry);
    m->onJump.Add(this, &ActorNavAgent::Mover_onJump);
    m->effect.onDushEffectChanged.Add(this, &ActorNavAgent::Effect_onChanged);
  }
  _destination = transform()->position();
  // Starts the expected position at the actor; otherwise the first lag measured in InputMove could
  // be the distance from the world's origin.
  tryNext = actorPosition();
}

void ActorNavAgent::OnDestroy() {
  // The listeners are registered under this pointer and have to go with the object, or the mover
  // would call into an agent that no longer exists.
  if (ActorMover* m = mover.get()) {
    m->onLanding.RemoveAll(this);
    m->onRetry.RemoveAll(this);
    m->onJump.RemoveAll(this);
    m->effect.onDushEffectChanged.RemoveAll(this);
  }
}

engine::Transform* ActorNavAgent::actorTransform() const {
  ActorMover* m = mover.get();
  return m ? m->transform() : transform();
}
engine::Vector3 ActorNavAgent::actorPosition() const { return actorTransform()->position(); }
// This object's own forward, not the body's. FixedUpdate turns it towards the driving force, so it
// can point elsewhere than the actor's model.
engine::Vector3 ActorNavAgent::facing() const { return transform()->forward(); }

// ---- commands -----------------------------------------------------------------------------------

void ActorNavAgent::MoveToPosition(engine::Vector3 position, float sampleRange) {
  // A range of zero or less skips the snap to the mesh. If no mesh point lies within the range,
  // the position is used as given.
  if (sampleRange > 0.0f) {
    engine::NavMeshHit hit;
    if (engine::NavMesh::SamplePosition(position, hit, sampleRange, engine::NavMesh::AllAreas)) position = hit.position;
  }
  // The target has to be dropped here, because Update overwrites _destination for as long as a
  // target is set.
  target = nullptr;
  navTarget = nullptr;
  _destination = position;
  isMoving = true;
}

void ActorNavAgent::MoveToTarget(engine::Transform* newTarget, float distance) {
  target = newTarget;
  navTarget = newTarget ? newTarget->gameObject()->GetComponent<INavTarget>() : nullptr;
  // Kept above zero because IsReachedDestination uses a strict "less than"; with a distance of 0
  // it could not become true.
  targetDistance = std::max(distance, 0.01f);
  if (newTarget) {
    engine::Vector3 goal = navTarget ? navTarget->navigatePosition() : newTarget->position();
    if ((goal - actorPosition()).sqrMagnitude() > 0.01f)
      goal = engine::Vector3::MoveTowards(goal, actorPosition(), targetDistance);
    // The goal is pulled back towards the actor by targetDistance: with a target 10 units away and
    // a distance of 2, the destination lies 8 units away. Update repeats this as either of them
    // moves.
    _destination = goal;
  }
  isMoving = true;
}

void ActorNavAgent::MoveToDirection(engine::Vector3 direction) {
  // A running goal is ended first, or UpdateAgent would steer against this direction. The
  // direction itself lasts for one input only, so the caller repeats it while it wants the actor
  // to move.
  if (isMoving) MoveStop();
  InputMove(direction);
}

void ActorNavAgent::MoveStop() {
  target = nullptr;
  navTarget = nullptr;
  isMoving = false;
  // The planner accepts a stop only while it is on the mesh, hence the test.
  // UpdateAgentDestination lifts the stop once there is a goal again.
  if (engine::NavMeshAgent* a = agent.get(); a && a->isOnNavMesh()) a->isStopped(true);
}

// ---- queries ------------------------------------------------------------------------------------

bool ActorNavAgent::IsReachedDestination() const {
  const float reach = target ? targetDistance : moveRange;
  return (_destination - actorPosition()).sqrMagnitude() < reach * reach;
}

bool ActorNavAgent::IsPathPartial() const {
  const engine::NavMeshAgent* a = agent.get();
  return a && a->pathStatus() == engine::NavMeshPathStatus::PathPartial;
}

bool ActorNavAgent::IsMoveNext() {
  if (isPause) return false;
  // Returns before the request is cleared, so a request made during a fall, a carry or a stun is
  // still there afterwards.
  if (ActorMover* m = mover.get(); m && (m->isFall || m->isBeingCaught() || m->isParalysis())) return false;
  const bool requested = isMoveNextRequest;
  // Reading the request uses it up, so a second caller in the same frame may get a different
  // answer.
  isMoveNextRequest = false;
  return requested || !isMoving || IsReachedDestination();
}

float ActorNavAgent::speed() const {
  const ActorMover* m = mover.get();
  return m ? m->GetCurrentMoveSpeed() : 0.0f;
}
float ActorNavAgent::speedRate() const {
  const ActorMover* m = mover.get();
  return m ? m->GetCurrentMoveSpeedRate() : 0.0f;
}
bool ActorNavAgent::OnGround() const {
  const ActorMover* m = mover.get();
  return m && m->onGround();
}
bool ActorNavAgent::IsFlying() const {
  const ActorMover* m = mover.get();
  return m && m->isFlying;
}
bool ActorNavAgent::CanDive() const {
  const ActorMover* m = mover.get();
  return m && m->CanDive();
}
bool ActorNavAgent::IsDuringDushEffects() const {
  const ActorMover* m = mover.get();
  return m && m->effect.IsDuringDushEffects();
}
bool ActorNavAgent::IsWalkingSpeed() const {
  // Judges the speed navigation would ask for, not the actor's motion. A small moveAmount alone
  // can fail it, and that also stops destination updates, link crossing and edge checks.
  const float s = speed() * moveAmount;
  return s * s > MinMoveSqrVelocity;
}
bool ActorNavAgent::IsSliding() const {
  const ActorMover* m = mover.get();
  return m && m->IsSlideFriction();
}

bool ActorNavAgent::Raycast(engine::Vector3 position) const {
  engine::NavMeshHit hit;
  // True means that the mesh's edge cuts the straight line to the position, so read the result as
  // "blocked", not as "reachable".
  return engine::NavMesh::Raycast(actorPosition(), position, hit, engine::NavMesh::AllAreas);
}

engine::Vector3 ActorNavAgent::SamplePosition(engine::Vector3 position, float maxDistance) const {
  engine::NavMeshHit hit;
  // On failure the input comes back unchanged, so the caller cannot tell from the result whether a
  // mesh point was found.
  return engine::NavMesh::SamplePosition(position, hit, maxDistance, engine::NavMesh::AllAreas) ? hit.position : position;
}

bool ActorNavAgent::IsOnNavMesh() {
  if (!_navMeshUpdated) {
    const engine::NavMeshAgent* a = agent.get();
    const float radius = a ? a->radius() : 0.5f;
    // Sampled at the first call and reused until LateUpdate clears the mark, because several
    // checks in one frame ask for it. The hit is kept as well, since IsNavMeshArea reads its mask.
    _onNavMesh = engine::NavMesh::SamplePosition(actorPosition(), _NavMeshHit, radius, engine::NavMesh::AllAreas);
    _navMeshUpdated = true;
  }
  return _onNavMesh;
}

// The call to IsOnNavMesh has to come first: it fills the hit whose mask is tested next.
bool ActorNavAgent::IsNavMeshArea(AreaMask mask) { return IsOnNavMesh() && (_NavMeshHit.mask & static_cast<int>(mask)) != 0; }

bool ActorNavAgent::IsDirectionIfTravel(engine::Vector3 d, float angle) const {
  engine::Vector3 h = Horizontal(d);
  // A direction too short to have a meaning is replaced by the facing, which gives an angle of 0
  // and so passes.
  if (h.magnitude() <= 0.1f) h = facing();
  return engine::Vector3::Angle(Horizontal(facing()), h) <= angle;
}

bool ActorNavAgent::IsDropPoint() const {
  const ActorTriggerCollect* s = dropTest.get();
  // The sensor must be active, because a switched-off one is not evidence that the ground ahead is
  // missing.
  return s && s->gameObject()->activeInHierarchy() && s->IsEmpty();
}

bool ActorNavAgent::IsWallPoint() const { return Holds(wallTest) && Holds(climbTest2); }

bool ActorNavAgent::IsNeedsJump() {
  if (!useJump || !OnGround() || IsNavMeshArea(AreaMask::DontJump)) return false;
  const bool wall = Holds(wallTest);
  // With a wall ahead, a jump needs jumpTest empty and something to climb in both climb sensors.
  // Without a wall, the line below asks for a gap ahead with something beyond it to land on.
  if (wall) return !Holds(jumpTest) && Holds(climbTest) && Holds(climbTest2);
  return IsDropPoint() && Holds(climbTest);
}

bool ActorNavAgent::IsNeedsDive() {
  ActorMover* m = mover.get();
  if (!m || !m->CanDive() || !Holds(climbTest) || !IsDropPoint()) return false;
  engine::Vector3 hit;
  float distance = 0.0f;
  const engine::Vector3 p = actorPosition();
  if (!climbTest->ClosestDistanceToHigh(p, 1.5f, hit, distance)) return false;
  const engine::Vector3 velocity = m->GetVelocity();
  const float vs = velocity.magnitude();
  // The estimate needs some speed and a landing point below the actor; otherwise there is no
  // falling curve to compute.
  if (vs <= 0.01f || p.y <= hit.y) return false;
  float angle = engine::Vector3::Angle(actorTransform()->forward(), velocity);
  // Angle has no sign, so downward motion is marked by hand: 30 degrees while falling becomes -30
  // and shortens the computed flight.
  if (velocity.y < 0.0f) angle = -angle;
  const float g = engine::Physics::gravity().magnitude();
  const float reach = Vector3_Helper::GetParabolaReachDistance(vs, angle * engine::Mathf::Deg2Rad, p.y - hit.y, g);
  // A dive is needed when the plain flight would fall short: with a reach of 3 and an edge 4 away
  // the answer is yes. A reach of zero or less counts as no result.
  return reach > 0.0f && reach < distance;
}

float ActorNavAgent::GetJumpTime(float distance, float height) const {
  const ActorMover* m = mover.get();
  const float minTime = m && m->config ? m->config->minTimeForJumpInput : 0.1f;
  // The spread narrows with jumpAccuracy: at 0 the factor lies between 0.8 and 1.2, at 1 it is
  // exactly 1.
  const float factor = engine::Random::Range(0.8f + 0.2f * jumpAccuracy, 1.2f - 0.2f * jumpAccuracy);
  const float s = speed();
  // Climbing counts like distance and a drop counts as nothing. At speed 2, a gap of 3 with a rise
  // of 1 gives (1 + 3) / 2 = 2 seconds before the random factor.
  const float travel = s > 0.0f ? (std::max(height, 0.0f) + distance) / s : minTime;
  return factor * std::max(minTime, travel);
}

// ---- re-synchronising ---------------------------------------------------------------------------

void ActorNavAgent::AgentWarpPosition() {
  engine::NavMeshAgent* a = agent.get();
  // Off the mesh the warp is skipped and isAgentDirty stays set, so UpdateAgentDestination tries
  // again on a later frame.
  if (!a || !IsOnNavMesh()) return;
  a->Warp(actorPosition() + Horizontal(facing()).normalized() * a->radius());
  // Puts this object back on its parent's origin, so the warp shifts the planner's position and
  // not the sensors.
  transform()->localPosition(engine::Vector3::zero());
  isAgentDirty = false;
}

void ActorNavAgent::AgentUpdatePosition(bool warp) {
  if (warp) {
    AgentWarpPosition();
    isMoveNextRequest = true;
  }
  _dropStopTimer = 0.0f;
  // Clearing this also ends a tracked Jump, whose loop checks it after the next frame. Resetting
  // tryNext below keeps the distance flown from being taken for lag.
  isJumping = false;
  tryNext = actorPosition();
  if (engine::NavMeshAgent* a = agent.get(); a && a->isOnOffMeshLink()) a->CompleteOffMeshLink();
}

void ActorNavAgent::Mover_onLanding(bool isImpact) { AgentUpdatePosition(isImpact); }
void ActorNavAgent::Mover_onRetry() { AgentUpdatePosition(true); }
void ActorNavAgent::Mover_onJump(bool) {}
void ActorNavAgent::Effect_onChanged() { onEffectChanged = true; }

// ---- per frame ----------------------------------------------------------------------------------

void ActorNavAgent::Update() {
  if (isPause) return;
  if (onEffectChanged) {
    onEffectChanged = false;
    if (!IsDuringDushEffects() && OnGround() && !isJumping) {
      isAgentDirty = true;
      isMoveNextRequest = true;  // re-plan at the new speed
    }
  }
  if (target) {
    if (!target->gameObject()->activeInHierarchy()) {
      // Only the target is dropped: the last destination stays and the actor goes on towards it.
      target = nullptr;
      navTarget = nullptr;
    } else {
      engine::Vector3 goal = navTarget ? navTarget->navigatePosition() : target->position();
      if ((goal - actorPosition()).sqrMagnitude() > 0.01f)
        goal = engine::Vector3::MoveTowards(goal, actorPosition(), targetDistance);
      _destination = goal;
    }
  }
  UpdateAgent();
  // Without counted input since the last Update the expected position returns to the actor, so lag
  // builds up only over consecutive frames of input.
  if (!_onInputMove) tryNext = actorPosition();
  _onInputMove = false;
  UpdateAgentDestination();
}

void ActorNavAgent::LateUpdate() { _navMeshUpdated = false; }

void ActorNavAgent::FixedUpdate() {
  ActorMover* m = mover.get();
  engine::Vector3 face = m ? m->currentForce : engine::Vector3::zero();
  if (face.magnitude() < 0.1f) face = actorTransform()->forward();
  face = Horizontal(face);
  // With a nearly vertical force no heading can be derived, so the old one is kept.
  if (face.magnitude() <= 0.1f) return;
  // Turned only when the facing really changes: every turn moves the sensors on this object,
  // which the physics then re-attaches to the actor's body.
  const engine::Quaternion wanted = engine::Quaternion::LookRotation(face.normalized());
  if (engine::Quaternion::Angle(transform()->rotation(), wanted) > 0.5f) transform()->rotation(wanted);
}

void ActorNavAgent::UpdateAgentDestination() {
  ActorMover* m = mover.get();
  engine::NavMeshAgent* a = agent.get();
  if (!a || !m) return;
  if (m->isFlying || m->isFall || m->isBeingCaught() || !isMoving || !IsWalkingSpeed()) return;
  if (!a->pathPending() && !a->isOnOffMeshLink() && m->onGround()) {
    const float far = 10.0f * a->radius();
    // The planner's simulated position may drift up to ten radii from the actor, 5 units for a
    // radius of 0.5, before it is warped back. This waits for solid ground and for a finished path
    // request, because a warp would disturb either a link or a pending path.
    if ((a->nextPosition() - actorPosition()).sqrMagnitude() > far * far || isAgentDirty) AgentWarpPosition();
  }
  if (!a->pathPending() && a->isOnNavMesh()) {
    if (a->isStopped()) a->isStopped(false);
    const float half = 0.5f * a->radius();
    // Sent again only when the goal has moved more than half a radius, so a slowly moving target
    // does not cause a new path search each frame.
    if ((a->destination() - _destination).sqrMagnitude() > half * half) a->SetDestination(_destination);
  }
  // The actor's real speed is added so that the simulated agent stays ahead of the body, because
  // UpdateAgent steers towards it. A wanted speed of 2 and a real speed of 1.5 give 3.5.
  a->speed(speed() * moveAmount + m->GetVelocity().magnitude());
}

void ActorNavAgent::UpdateAgent() {
  ActorMover* m = mover.get();
  engine::NavMeshAgent* a = agent.get();
  if (!m || !a || m->IsClimbGrabBusy()) return;
  const engine::Vector3 p = actorPosition();
  const float dt = engine::Time::deltaTime();
  const float radius = a->radius();
  const engine::Vector3 up = engine::Vector3::up();

  // 1. Across a navigation link.
  if (!isJumping && m->onGround() && a->isOnOffMeshLink() && IsOnNavMesh() && IsWalkingSpeed() && useJump) {
    engine::OffMeshLinkData link = a->currentOffMeshLinkData();
    const engine::Vector3 e = link.endPos + up * a->baseOffset();
    const engine::Vector3 d = e - p;
    if (d.sqrMagnitude() <= 0.01f) {
      a->CompleteOffMeshLink();
      return;
    }
    if (IsNavMeshArea(AreaMask::DontJump)) {
      // Jumping is barred here, so the link is simply marked as done and the actor walks towards
      // its far end.
      a->CompleteOffMeshLink();
      InputMove(Horizontal(d).normalized());
    } else if (IsDirectionIfTravel(d, offmeshLinkJumpAngle) || d.magnitude() < moveRange) {
      const float agentSpeed = a->speed() > 0.0f ? a->speed() : 1.0f;
      // The time it takes to cover the distance between the link's start and the actor; it sets
      // the scale for the delay before the jump.
      const float t0 = (p - (link.startPos + up * a->baseOffset())).magnitude() / agentSpeed;
      const float jumpTime = GetJumpTime(d.magnitude() + radius, d.y);
      // Higher accuracy raises the lower bound of the delay. With t0 at 0.4 and an accuracy of
      // 0.5, the delay is drawn between 0.2 and a limit that itself lies between 0.3 and 0.4.
      const float delay = engine::Random::Range(t0 * jumpAccuracy, engine::Random::Range(0.75f * t0, t0));
      StartTrackedJump(e, jumpTime, delay);
      a->CompleteOffMeshLink();
      InputMove(Horizontal(d).normalized());
    } else {
      // Not yet facing the link: half input turns the actor towards it without carrying it far
      // past the take-off point.
      InputMove(Horizontal(d).normalized() * 0.5f);
    }
    _dropStopTimer = 0.0f;
    return;
  }
  // Placed after the link step, so an actor standing on a link still gets across after its goal
  // was cancelled.
  if (!isMoving) return;

  // 2. Towards the goal.
  if (a->isOnOffMeshLink()) {
    const float far = 2.0f * radius;
    // More than two radii from the link's start, the actor has left the link without crossing it,
    // so the link is closed and the planner is brought back to the actor.
    if ((a->currentOffMeshLinkData().startPos - p).sqrMagnitude() > far * far) {
      a->CompleteOffMeshLink();
      AgentWarpPosition();
    }
  }
  engine::Vector3 d = _destination - p;
  const float reach = target ? targetDistance : moveRange;
  if (d.magnitude() < reach) return;

  bool followed = false;
  if (m->onGround() && a->isOnNavMesh() && a->pathStatus() == engine::NavMeshPathStatus::PathComplete &&
      IsWalkingSpeed() && a->velocity().sqrMagnitude() > 0.0f && IsOnNavMesh()) {
    const engine::NavMeshPath path = a->path();
    if (IsDuringDushEffects()) {
      // Corner 0 is the start of the path, so corner 1 is the first place to head for. With fewer
      // than two corners the direction stays the straight line to the goal.
      if (path.corners.size() >= 2) d = path.corners[1] - p;
    } else {
      d = a->nextPosition() - p;
      followed = true;
    }
  }

  float edgeScale = 1.0f;
  const bool groundWalk = m->onGround() && !IsNavMeshArea(AreaMask::DontJump) && IsWalkingSpeed();
  if (groundWalk) {
    const bool needsJump = IsNeedsJump();
    if (!isJumping && !needsJump && (IsDropPoint() || IsWallPoint()) && IsDirectionIfTravel(d, wallJumpAngle)) {
      _dropStopTimer += dt;
      // At an edge or wall that cannot be jumped the actor creeps at 5% input. After dropStopTime
      // seconds of this it asks for a new destination, which IsMoveNext reports.
      edgeScale = 0.05f;
      if (_dropStopTimer >= dropStopTime) {
        isMoveNextRequest = true;
        _dropStopTimer = 0.0f;
      }
    } else {
      _dropStopTimer = 0.0f;
    }
    nextDistance = d.magnitude();
    isNeedsJump = needsJump;
    isDirectionIfTravel = IsDirectionIfTravel(d, wallJumpAngle);

    // Onto a wall or ledge in front.
    if (!isJumping && needsJump && (_destination - p).magnitude() > noJumpTargetRange && isDirectionIfTravel) {
      ActorTriggerCollect* sensor = IsWallPoint() ? wallTest.get() : climbTest.get();
      engine::Vector3 hit;
      float distance = 0.0f;
      if (sensor && sensor->ClosestDistanceToHigh(p, 1.5f, hit, distance) && hit.y - p.y < heightToJump) {
        const float jumpTime = GetJumpTime(distance + 2.0f * radius, hit.y - p.y);
        // A heading taken from the planner is kept while the drop timer is within its limit;
        // otherwise the actor turns straight towards the point it will jump to.
        if (!(followed && _dropStopTimer <= dropStopTime)) d = Horizontal(hit - p);
        const bool water = m->inWater;
        const float agentSpeed = a->speed() > 0.0f ? a->speed() : 1.0f;
        // About the time needed to cover one radius: 0.5 at speed 2 gives 0.25, so the delay is
        // drawn between 0.1875 and 0.25. In water the jump is not delayed.
        const float base = water ? 0.0f : radius / agentSpeed;
        StartTrackedJump(hit, water ? 0.0f : jumpTime, engine::Random::Range(0.75f * base, base));
      }
    }
  }

  const engine::Vector3 h = Horizontal(d);
  if (h.magnitude() > 0.1f) InputMove(h.normalized() * (m->isDown ? 1.0f : moveAmount) * edgeScale);
}

void ActorNavAgent::InputMove(engine::Vector3 direction) {
  ActorInput* in = input.get();
  ActorMover* m = mover.get();
  if (!in || !m) return;
  const engine::Vector3 p = actorPosition();
  const float dt = engine::Time::deltaTime();
  const bool accepted = in->InputMove(direction);
  if (accepted && IsWalkingSpeed() && !isJumping && (m->inWater || (m->onGround() && !m->isFlying)) &&
      !IsNavMeshArea(AreaMask::DontJump) &&
      !(m->isFall || m->friezeTimer() > 0.0f || m->isParalysis() || m->isDown || m->isBeingCaught() ||
        IsDuringDushEffects())) {
    // Adds the step this input should produce: a direction of length 1 at speed 2 over 0.02
    // seconds gives 0.04. The conditions above leave out states in which a missing step does not
    // mean an obstacle.
    tryNext += direction * speed() * dt;
    _onInputMove = true;
  }
  // Height is taken from the actor, so slopes and steps do not count as lag.
  tryNext.y = p.y;

  // Blocked: the actor lags behind where its requests should have taken it.
  RangeFloat range = movePredictionRange;
  if (IsNavMeshArea(AreaMask::Jump)) range = RangeFloat(range.MinValue() * 0.25f, range.MaxValue() * 0.25f);
  if (IsSliding()) range = RangeFloat(range.MinValue() * 0.5f, range.MaxValue() * 0.5f);
  // Replaces the limits outright and so has to come after the two reductions above, which would
  // otherwise shrink it further.
  if (m->inWater) range = RangeFloat(0.0f, 0.01f);
  const float lag = (tryNext - p).magnitude();
  if (_onInputMove && lag > range.MinValue() && useJump) {
    _jumpIfMovementPredictionTimer += dt * speedRate();
    const float timing = m->inWater ? jumpIfMovePredictionTiming * 0.5f : jumpIfMovePredictionTiming;
    // Returns without reaching the reset at the end, which is how the timer adds up over frames.
    // The other paths fall through and clear it, so a failed draw waits the full time again.
    if (_jumpIfMovementPredictionTimer < timing) return;
    const float span = range.Range();
    // The chance grows with the lag: with a minimum of 0.2 and a span of 0.4, a lag of 0.4 gives
    // one half, and 0.6 or more makes the jump certain.
    if (span > 0.0f && engine::Random::value() <= (lag - range.MinValue()) / span && gameObject()->activeInHierarchy())
      StartRoutine(Jump(p + direction, 0.0f, 0.0f, false));
  }
  _jumpIfMovementPredictionTimer = 0.0f;
}

void ActorNavAgent::StartTrackedJump(engine::Vector3 jumpTarget, float jumpTime, float delay) {
  if (!gameObject()->activeInHierarchy()) return;
  if (_jumpRoutine.running()) {
    StopRoutine(_jumpRoutine);
    // A stopped routine does not reach its own clean-up, so the flag is cleared here before the
    // next one starts.
    isJumping = false;
  }
  _jumpRoutine = StartRoutine(Jump(jumpTarget, jumpTime, delay, true));
}

engine::Routine ActorNavAgent::Jump(engine::Vector3 jumpTarget, float jumpTime, float delay, bool tracked) {
  ActorMover* m = mover.get();
  const float minTime = m && m->config ? m->config->minTimeForJumpInput : 0.1f;
  const float allowTime = m && m->config ? m->config->allowTimeForJumpInput : 0.3f;
  const engine::Vector3 p = actorPosition();
  engine::Vector3 dir = Horizontal(jumpTarget - p);
  dir = dir.magnitude() < 0.1f ? Horizontal(facing()).normalized() : dir.normalized();
  jumpTime = std::max(jumpTime, minTime);
  // A delay of exactly 0 on land asks for a short random one: up to 0.1 seconds, and close to that
  // for an accurate actor. The cap below keeps the delay within the jump time.
  if (delay == 0.0f && !(m && m->inWater)) delay = engine::Random::Range(0.1f * jumpAccuracy, 0.1f);
  delay = std::min(delay, jumpTime);
  const float reach = Horizontal(jumpTarget - p).magnitude() + std::max(jumpTarget.y - p.y, 0.0f);
  // A target 1.2 away and 0.5 higher has a reach of 1.7 and gets the short hold; from 2 upwards
  // the long one applies.
  const float hold = reach < 2.0f ? minTime : allowTime;
  if (tracked) isJumping = true;
  float elapsed = 0.0f;
  bool pressed = false;
  while (true) {
    const float dt = engine::Time::deltaTime();
    // The delay runs at the actor's speed rate, so at half rate 0.1 takes 0.2 seconds. The jump's
    // own time starts counting only after it has run out.
    if (delay > 0.0f) delay -= dt * speedRate();
    else elapsed += dt;
    ActorInput* in = input.get();
    // Fetched again in each round, since the input or the mover may have gone while the routine
    // was suspended.
    m = mover.get();
    if (!in || !m) break;
    if (delay <= 0.0f && !pressed) {
      in->jumpButton = true;
      pressed = true;
    }
    // Goes straight to the input component, not through this class's InputMove, so the jump
    // neither advances tryNext nor triggers another jump.
    in->InputMove(dir);
    // A normal jump ends on the ground once the hold has passed; before that, standing on the
    // ground may only mean that take-off has not happened yet. A stun, dive or fall ends it at
    // once.
    if ((pressed && elapsed >= hold && m->onGround()) || m->isParalysis() || m->isDiving() || m->isFall) break;
    co_await engine::NextFrame{};
    if (elapsed >= jumpTime || (tracked && !isJumping)) break;
  }
  // An untracked jump must leave both fields alone, because they may belong to a tracked jump
  // running at the same time.
  if (tracked) {
    _jumpRoutine = engine::RoutineHandle();
    isJumping = false;
  }
}
