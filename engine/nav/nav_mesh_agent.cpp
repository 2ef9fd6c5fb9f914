/*
 * Steers enabled agents over the Detour mesh once per frame. A destination is snapped to the mesh
 * and planned into a polygon corridor by Replan; RefreshCorners turns that corridor into
 * straight-line corners, and Step walks them under speed, braking and stopping limits before
 * updating the object's transform. Position, corridor and corner cache live together in Motor, so
 * code that moves npos or changes the corridor has to clear cornersValid. Polygon references go
 * stale when meshes change, which is why Step and SetDestination go through EnsurePlaced first.
 * During a link crossing the corridor already lies beyond the link and normal steering is
 * suspended.
 */
#include "engine/nav/nav_mesh_agent.h"

#include <DetourCommon.h>
#include <DetourPathCorridor.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_world.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(engine::NavMeshAgent, "NavMeshAgent");

namespace engine {

using namespace nav_detail;

namespace {

// Sizes both the corridor and the buffer Replan hands to findPath, so a planned path always fits
// into the corridor.
constexpr int kMaxCorridor = 512;
constexpr int kMaxStraight = 128;

// Moves every enabled agent once per frame, after the behaviours' Update.
struct AgentSystem {
  std::vector<Ref<NavMeshAgent>> agents;
  SystemId system = 0;

  AgentSystem() {
    if (Runtime* rt = Runtime::current())
      system = rt->AddSystem(
          Phase::Update, [this] { Run(); }, 100, "nav.agents");
  }
  void Run() {
    float dt = Time::deltaTime();
    auto list = agents;  // agents may enable or disable others while moving
    for (auto& a : list)
      if (NavMeshAgent* agent = a.get(); agent && agent->isActiveAndEnabled()) agent->Step(dt);
    // Dead references are dropped from the real list only after the loop, which walks a copy.
    std::erase_if(agents, [](const Ref<NavMeshAgent>& r) { return !r; });
  }
  void Add(NavMeshAgent* a) {
    // A second entry for the same agent would step it twice per frame.
    for (auto& r : agents)
      if (r.get() == a) return;
    agents.emplace_back(a);
  }
  void Remove(NavMeshAgent* a) {
    std::erase_if(agents, [a](const Ref<NavMeshAgent>& r) { return !r || r.get() == a; });
  }
};

// Null when no runtime is current; callers have to check.
AgentSystem* Agents() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->Service<AgentSystem>() : nullptr;
}

// Ignores height: (0, 5, 0) and (3, 0, 4) are 5 apart.
float Dist2D(Vector3 a, Vector3 b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

// Per-agent Detour state. It sits behind a pointer, so const methods can still re-place the agent
// and refresh the corner cache.
struct NavMeshAgent::Motor {
  dtPathCorridor corridor;
  bool placed = false;
  // An id looked up again at each use instead of a kept pointer, so instance() can come back null
  // and has to be checked.
  int instanceId = 0;
  uint64_t generation = 0;
  uint64_t triedGeneration = 0;  // last mesh generation a placement failed on
  // Point on the mesh surface, without baseOffset_; the object's position is this point raised by
  // it.
  Vector3 npos;
  // Straight path from npos to the end of the corridor, refreshed on demand.
  mutable bool cornersValid = false;
  // corners, cornerFlags and cornerRefs run in parallel: the same index describes the same point
  // in all three.
  mutable std::vector<Vector3> corners;
  mutable std::vector<unsigned char> cornerFlags;
  mutable std::vector<dtPolyRef> cornerRefs;

  Motor() { corridor.init(kMaxCorridor); }
  MeshInstance* instance() const { return placed ? FindInstance(instanceId) : nullptr; }
};

NavMeshAgent::NavMeshAgent() : motor_(std::make_unique<Motor>()) {}
NavMeshAgent::~NavMeshAgent() = default;

// Only the designer values are visited here; target, path state, velocity and isStopped_ are left
// out.
void NavMeshAgent::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("speed", speed_)("angularSpeed", angularSpeed_)("acceleration", acceleration_)("stoppingDistance",
                                                                                    stoppingDistance_)(
      "autoBraking", autoBraking_)("radius", radius_)("height", height_)("baseOffset", baseOffset_)(
      "areaMask", areaMask_)("updatePosition", updatePosition_)("updateRotation", updateRotation_)(
      "autoTraverseOffMeshLink", autoTraverse_)("autoRepath", autoRepath_)("avoidancePriority", avoidancePriority_);
}

// ---- placement -------------------------------------------------------------------------------

bool NavMeshAgent::PlaceAt(Vector3 p) const {
  Motor& m = *motor_;
  dtQueryFilter filter = MakeFilter(areaMask_);
  Placement pl;
  uint64_t gen = NavMesh::generation();
  if (!FindNearest(p, NavMesh::queryExtents(), filter, pl)) {
    m.placed = false;
    // Lets EnsurePlaced skip further searches until the meshes or links change, instead of
    // repeating a failed one every frame.
    m.triedGeneration = gen;
    return false;
  }
  float pt[3] = {pl.point.x, pl.point.y, pl.point.z};
  // Shrinks the corridor to the one polygon under the agent, so an earlier path is gone and the
  // caller must replan if it wants one.
  m.corridor.reset(pl.ref, pt);
  m.placed = true;
  m.instanceId = pl.instance->id;
  m.generation = gen;
  m.npos = pl.point;
  m.cornersValid = false;
  return true;
}

// Keeps the agent on the current meshes: re-places it after meshes or links changed (its polygon
// references are stale then) and replans a path it had.
bool NavMeshAgent::EnsurePlaced() const {
  if (!gameObject() || !isActiveAndEnabled()) return false;
  Motor& m = *motor_;
  uint64_t gen = NavMesh::generation();
  if (m.placed && m.generation == gen && m.instance()) return true;
  if (!m.placed && m.triedGeneration == gen) return false;
  // A placed agent is searched for around its simulated point, an unplaced one around its object.
  // With the object at height 3 and baseOffset_ 1, the search is centred at height 2.
  Vector3 from = m.placed ? m.npos : transform()->position() - Vector3::up() * baseOffset_;
  bool had = hasPath_;
  if (!PlaceAt(from)) {
    hasPath_ = false;
    pathPending_ = had;
    return false;
  }
  // target_ survives re-placement, so this plans to the same destination from the new polygon. The
  // cast is needed because const queries also end up here.
  if (had || pathPending_) const_cast<NavMeshAgent*>(this)->Replan();
  return true;
}

bool NavMeshAgent::isOnNavMesh() const { return EnsurePlaced(); }

void NavMeshAgent::OnEnable() {
  if (Agents()) Agents()->Add(this);
  // Makes EnsurePlaced start from the object's transform, not from the npos of an earlier enabled
  // period.
  motor_->placed = false;
  motor_->triedGeneration = 0;
  // An agent enabled before its scene's mesh is baked places itself once the mesh appears.
  if (EnsurePlaced() && updatePosition_)
    transform()->position(motor_->npos + Vector3::up() * baseOffset_);
  // Until a destination is set, destination() reports where the agent stands.
  target_ = targetOnMesh_ = motor_->placed ? motor_->npos : transform()->position();
}

void NavMeshAgent::OnDisable() {
  if (Agents()) Agents()->Remove(this);
  motor_->placed = false;
  hasPath_ = false;
  pathPending_ = false;
  onLink_ = false;
  velocity_ = desiredVelocity_ = Vector3::zero();
}

// ---- paths -----------------------------------------------------------------------------------

bool NavMeshAgent::Replan() {
  Motor& m = *motor_;
  MeshInstance* inst = m.instance();
  // Cleared before any early return, so a failed plan leaves the agent without a path rather than
  // with the old one.
  hasPath_ = false;
  pathPending_ = false;
  m.cornersValid = false;
  if (!inst) return false;
  dtQueryFilter filter = MakeFilter(areaMask_);
  float c[3] = {target_.x, target_.y, target_.z};
  Vector3 e = NavMesh::queryExtents();
  float ext[3] = {e.x, e.y, e.z};
  dtPolyRef endRef = 0;
  float endPt[3];
  // Detour reports success with a zero reference when the search box holds no matching polygon, so
  // both results are tested.
  if (dtStatusFailed(inst->query->findNearestPoly(c, ext, &filter, &endRef, endPt)) || endRef == 0) {
    status_ = NavMeshPathStatus::PathInvalid;
    return false;
  }
  targetOnMesh_ = V(endPt);
  dtPolyRef startRef = m.corridor.getFirstPoly();
  float sp[3] = {m.npos.x, m.npos.y, m.npos.z};
  std::vector<dtPolyRef> polys(kMaxCorridor);
  int n = 0;
  dtStatus st = inst->query->findPath(startRef, endRef, sp, endPt, &filter, polys.data(), &n, kMaxCorridor);
  if (dtStatusFailed(st) || n == 0) {
    status_ = NavMeshPathStatus::PathInvalid;
    return false;
  }
  float goal[3] = {endPt[0], endPt[1], endPt[2]};
  // When the target can't be reached, findPath ends at the polygon it found closest to it. With
  // polygons A, B, C and an end polygon D, the path is partial and the goal becomes the point of C
  // nearest to endPt.
  bool partial = polys[static_cast<std::size_t>(n - 1)] != endRef;
  if (partial) inst->query->closestPointOnPoly(polys[static_cast<std::size_t>(n - 1)], endPt, goal, nullptr);
  m.corridor.setCorridor(goal, polys.data(), n);
  status_ = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
  hasPath_ = true;
  return true;
}

bool NavMeshAgent::SetDestination(Vector3 target) {
  // Stored before EnsurePlaced, which may itself replan and must then use the new target.
  target_ = target;
  targetOnMesh_ = target;
  if (!EnsurePlaced()) {
    pathPending_ = true;  // planned once a mesh appears under the agent
    hasPath_ = false;
    Log::Error("NavMeshAgent.SetDestination > " + (gameObject() ? gameObject()->name() : std::string("?")) +
               " is not on a navigation mesh");
    return false;
  }
  if (onLink_) {
    // The corridor already starts past the link while npos is still crossing it, so planning waits
    // for FinishLink. True is returned before it is known whether the target can be reached.
    pathPending_ = true;  // replanned from the link's end
    return true;
  }
  return Replan();
}

bool NavMeshAgent::SetPath(const NavMeshPath& p) {
  if (p.corners.empty() || p.status == NavMeshPathStatus::PathInvalid) return false;
  // The given corners are not followed; a fresh path to the last one is planned with the agent's
  // own area mask.
  return SetDestination(p.corners.back());
}

void NavMeshAgent::ResetPath() {
  hasPath_ = false;
  pathPending_ = false;
  Motor& m = *motor_;
  m.cornersValid = false;
  if (m.placed) {
    dtPolyRef first = m.corridor.getFirstPoly();
    float p[3] = {m.npos.x, m.npos.y, m.npos.z};
    // Cuts the corridor back to the polygon the agent stands on: the path goes, the placement
    // stays.
    if (first) m.corridor.reset(first, p);
  }
}

Vector3 NavMeshAgent::destination() const { return hasPath_ || pathPending_ ? targetOnMesh_ : target_; }

void NavMeshAgent::areaMask(int mask) {
  if (areaMask_ == mask) return;
  areaMask_ = mask;
  if (hasPath_ && EnsurePlaced()) Replan();
}

void NavMeshAgent::RefreshCorners() const {
  Motor& m = *motor_;
  if (m.cornersValid) return;
  // Set before the work, so a failure leaves empty lists that are not recomputed until something
  // clears the flag.
  m.cornersValid = true;
  m.corners.clear();
  m.cornerFlags.clear();
  m.cornerRefs.clear();
  MeshInstance* inst = m.instance();
  if (!inst || !hasPath_ || m.corridor.getPathCount() == 0) return;
  float out[kMaxStraight * 3];
  unsigned char flags[kMaxStraight];
  dtPolyRef refs[kMaxStraight];
  int n = 0;
  float sp[3] = {m.npos.x, m.npos.y, m.npos.z};
  if (dtStatusFailed(inst->query->findStraightPath(sp, m.corridor.getTarget(), m.corridor.getPath(),
                                                   m.corridor.getPathCount(), out, flags, refs, &n, kMaxStraight)))
    return;
  // The first straight-path point is the agent's own position, unless the agent stands right at
  // a link's start: Detour then marks that first point as the link.
  int first = n > 0 && (flags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) ? 0 : 1;
  for (int i = first; i < n; ++i) {
    m.corners.push_back(V(&out[i * 3]));
    m.cornerFlags.push_back(flags[i]);
    m.cornerRefs.push_back(refs[i]);
  }
}

NavMeshPath NavMeshAgent::path() const {
  NavMeshPath p;
  if (!hasPath_) return p;
  RefreshCorners();
  p.corners.push_back(motor_->npos);
  p.corners.insert(p.corners.end(), motor_->corners.begin(), motor_->corners.end());
  p.status = status_;
  return p;
}

Vector3 NavMeshAgent::steeringTarget() const {
  if (onLink_) return link_.endPos;
  RefreshCorners();
  return motor_->corners.empty() ? motor_->npos : motor_->corners.front();
}

float NavMeshAgent::remainingDistance() const {
  if (onLink_) {
    float rest = Vector3::Distance(motor_->npos, link_.endPos);
    RefreshCorners();
    // The corridor begins beyond the link, so the corners are measured from the link's end. With 2
    // units left to cross and corners 3 and 4 units further on, the result is 9.
    Vector3 prev = link_.endPos;
    for (Vector3 c : motor_->corners) {
      rest += Vector3::Distance(prev, c);
      prev = c;
    }
    return rest;
  }
  if (!hasPath_) return std::numeric_limits<float>::infinity();
  RefreshCorners();
  float sum = 0.0f;
  Vector3 prev = motor_->npos;
  for (Vector3 c : motor_->corners) {
    sum += Vector3::Distance(prev, c);
    prev = c;
  }
  return sum;
}

bool NavMeshAgent::CalculatePath(Vector3 target, NavMeshPath& out) const {
  if (!EnsurePlaced()) {
    out.ClearCorners();
    return false;
  }
  return NavMesh::CalculatePath(motor_->npos, target, areaMask_, out);
}

OffMeshLinkData NavMeshAgent::nextOffMeshLinkData() const {
  if (onLink_ || !hasPath_) return {};
  RefreshCorners();
  const Motor& m = *motor_;
  MeshInstance* inst = m.instance();
  for (std::size_t i = 0; i < m.corners.size(); ++i) {
    if (!(m.cornerFlags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) || !inst) continue;
    // The corner after a link's start is its far end. If the start is the last corner, it serves
    // as both ends.
    Vector3 end = i + 1 < m.corners.size() ? m.corners[i + 1] : m.corners[i];
    return LinkDataOf(*inst, m.cornerRefs[i], m.corners[i], end);
  }
  return {};
}

// ---- position --------------------------------------------------------------------------------

Vector3 NavMeshAgent::nextPosition() const {
  // Doesn't try to place the agent; an unplaced one simply reports its object's position.
  if (!motor_->placed) return transform() ? transform()->position() : Vector3::zero();
  return motor_->npos + Vector3::up() * baseOffset_;
}

void NavMeshAgent::nextPosition(Vector3 v) {
  if (!EnsurePlaced() || onLink_) return;
  Motor& m = *motor_;
  MeshInstance* inst = m.instance();
  dtQueryFilter filter = MakeFilter(areaMask_);
  Vector3 want = v - Vector3::up() * baseOffset_;
  float p[3] = {want.x, want.y, want.z};
  // Moves along the surface and stops at what it can't cross, so the position is read back from
  // the corridor and may fall short of v.
  m.corridor.movePosition(p, inst->query.get(), &filter);
  m.npos = V(m.corridor.getPos());
  m.cornersValid = false;
}

void NavMeshAgent::Move(Vector3 offset) {
  // The getter adds baseOffset_ and the setter takes it off again, so offset applies directly to
  // the mesh point.
  nextPosition(nextPosition() + offset);
  if (updatePosition_ && motor_->placed) transform()->position(nextPosition());
}

bool NavMeshAgent::Warp(Vector3 newPosition) {
  if (!gameObject() || !isActiveAndEnabled()) return false;
  bool had = hasPath_ || pathPending_;
  onLink_ = false;
  velocity_ = desiredVelocity_ = Vector3::zero();
  if (!PlaceAt(newPosition - Vector3::up() * baseOffset_)) {
    Log::Warning("NavMeshAgent.Warp > " + gameObject()->name() + ": no navigation mesh near " + newPosition.ToString());
    hasPath_ = false;
    // The object has not moved. The destination stays pending, and a later successful placement
    // plans to it.
    pathPending_ = had;
    return false;
  }
  // Moves the object even when updatePosition_ is off.
  transform()->position(motor_->npos + Vector3::up() * baseOffset_);
  if (had) Replan();
  return true;
}

// ---- links -----------------------------------------------------------------------------------

void NavMeshAgent::FinishLink() {
  Motor& m = *motor_;
  onLink_ = false;
  m.npos = link_.endPos;
  // The corridor already starts past the link (moveOverOffmeshConnection); put its position
  // exactly at the link's end on the mesh.
  float p[3] = {m.npos.x, m.npos.y, m.npos.z};
  if (MeshInstance* inst = m.instance()) {
    dtQueryFilter filter = MakeFilter(areaMask_);
    m.corridor.movePosition(p, inst->query.get(), &filter);
    m.npos = V(m.corridor.getPos());
  }
  m.cornersValid = false;
  // A destination set during the crossing is planned only now, when npos is back on the mesh.
  if (pathPending_) Replan();
}

void NavMeshAgent::CompleteOffMeshLink() {
  if (!onLink_) return;
  FinishLink();
  if (updatePosition_) transform()->position(motor_->npos + Vector3::up() * baseOffset_);
}

// ---- motion ----------------------------------------------------------------------------------

// Steps onto the next link of the corridor once its start is within reach. Read from the
// corridor, not the corners: a straight path that starts exactly on a link's start leaves the
// link's point out.
bool NavMeshAgent::TryEnterLink() {
  Motor& m = *motor_;
  MeshInstance* inst = m.instance();
  if (!inst || onLink_ || !hasPath_) return false;
  const dtPolyRef* path = m.corridor.getPath();
  // Looks at most two polygons ahead: a corridor of 5 checks indices 1 and 2, a corridor of 1
  // checks nothing.
  int n = std::min(m.corridor.getPathCount(), 3);
  for (int k = 1; k < n; ++k) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(inst->mesh->getTileAndPolyByRef(path[k], &tile, &poly))) return false;
    if (poly->getType() != DT_POLYTYPE_OFFMESH_CONNECTION) continue;
    float s[3], e[3];
    // The preceding polygon tells Detour the direction of travel, so s is the end the agent enters
    // by and e the far one.
    if (dtStatusFailed(inst->mesh->getOffMeshConnectionPolyEndPoints(path[k - 1], path[k], s, e))) return false;
    Vector3 start = V(s);
    // With the default radius of 0.5 the start counts as reached within 0.25 units horizontally;
    // height is checked separately against height_.
    if (Dist2D(m.npos, start) > std::max(0.05f, radius_ * 0.5f) || std::fabs(m.npos.y - start.y) > height_) return false;
    dtPolyRef refs[2];
    // Copied out because path points into the corridor's own buffer, which the next call shifts.
    dtPolyRef linkRef = path[k];
    if (!m.corridor.moveOverOffmeshConnection(linkRef, refs, s, e, inst->query.get())) return false;
    onLink_ = true;
    link_ = LinkDataOf(*inst, linkRef, V(s), V(e));
    // The crossing starts where the agent really stands, not at the link's start, so it doesn't
    // jump.
    linkFrom_ = m.npos;
    linkProgress_ = 0.0f;
    m.cornersValid = false;
    return true;
  }
  return false;
}

void NavMeshAgent::ApplyTransform(bool rotate, Vector3 moveDir, float dt) {
  Transform* t = transform();
  if (updatePosition_) t->position(motor_->npos + Vector3::up() * baseOffset_);
  if (rotate && updateRotation_) {
    // Dropping the vertical part keeps the object upright on slopes.
    Vector3 flat{moveDir.x, 0.0f, moveDir.z};
    if (flat.sqrMagnitude() > 1e-8f) {
      Quaternion want = Quaternion::LookRotation(flat.normalized());
      t->rotation(Quaternion::RotateTowards(t->rotation(), want, angularSpeed_ * dt));
    }
  }
}

void NavMeshAgent::Step(float dt) {
  if (!EnsurePlaced()) {
    velocity_ = desiredVelocity_ = Vector3::zero();
    return;
  }
  Motor& m = *motor_;
  MeshInstance* inst = m.instance();
  dtQueryFilter filter = MakeFilter(areaMask_);
  Vector3 start = m.npos;

  if (onLink_) {
    desiredVelocity_ = Vector3::zero();
    // Also keeps a zero dt away from the division that yields the velocity.
    if (!autoTraverse_ || dt <= 0.0f) {
      velocity_ = Vector3::zero();
      return;
    }
    // Crossing: straight from where the agent stood to the link's end, at full speed.
    float total = Vector3::Distance(linkFrom_, link_.endPos);
    // On a 7 unit link at speed 3.5 and dt 0.5, progress grows by 1.75 per step: a quarter of the
    // way after the first, finished on the fourth.
    linkProgress_ += speed_ * dt;
    if (linkProgress_ >= total) {
      FinishLink();
    } else {
      m.npos = Vector3::Lerp(linkFrom_, link_.endPos, total > 0.0f ? linkProgress_ / total : 1.0f);
    }
    velocity_ = (m.npos - start) / dt;
    ApplyTransform(true, link_.endPos - linkFrom_, dt);
    return;
  }

  if (!hasPath_ || dt <= 0.0f) {
    velocity_ = desiredVelocity_ = Vector3::zero();
    return;
  }

  // Entering a link uses up this step; the crossing itself starts with the next one.
  if (TryEnterLink()) {
    velocity_ = Vector3::zero();
    return;
  }
  RefreshCorners();
  float remaining = remainingDistance();
  bool toEnd = true;  // the corners reach the path's end (no link on the way)
  for (unsigned char f : m.cornerFlags)
    if (f & DT_STRAIGHTPATH_OFFMESH_CONNECTION) toEnd = false;

  float want = isStopped_ ? 0.0f : speed_;
  // Stopping distance and braking apply only when no link lies ahead, so the agent doesn't slow
  // down for a link's start.
  if (toEnd && remaining <= stoppingDistance_) want = 0.0f;
  // Highest speed from which the agent can still stop in the distance left, sqrt(2 * a * d). With
  // acceleration 8, 1 unit left allows 4, above the default speed of 3.5, while 0.25 units allow
  // 2. The 0.01 floor keeps zero acceleration from holding the agent still.
  if (toEnd && autoBraking_ && want > 0.0f)
    want = std::min(want, std::sqrt(2.0f * std::max(acceleration_, 0.01f) * std::max(0.0f, remaining - stoppingDistance_)));
  // velocity_ is the movement achieved in the last step or a value set by the caller, so a blocked
  // agent has to pick up speed again.
  float current = velocity_.magnitude();
  float speedNow = Mathf::MoveTowards(current, want, acceleration_ * dt);
  if (want > 0.0f && speedNow <= 0.0f) speedNow = std::min(want, acceleration_ * dt);

  Vector3 firstDir = m.corners.empty() ? Vector3::zero() : (m.corners.front() - m.npos);
  desiredVelocity_ = firstDir.sqrMagnitude() > 1e-12f ? firstDir.normalized() * want : Vector3::zero();

  // Walk the corners, turning exactly at each, so the agent keeps to the planned path.
  float budget = speedNow * dt;
  // Keeps a long frame from overshooting: with 1.2 units remaining and a stopping distance of 1,
  // at most 0.2 is walked.
  if (toEnd) budget = std::min(budget, std::max(0.0f, remaining - stoppingDistance_));
  Vector3 moveDir = firstDir;
  // With a budget of 3 and corners 2 and then 4 units apart, the first pass reaches its corner and
  // the second walks the last unit towards the next.
  for (std::size_t i = 0; i < m.corners.size() && budget > 1e-6f; ++i) {
    Vector3 c = m.corners[i];
    Vector3 d = c - m.npos;
    float len = d.magnitude();
    bool isLink = (m.cornerFlags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
    bool reach = len <= budget;
    // Dividing by len is fine here: not reaching the corner means len is larger than budget, which
    // is above zero.
    Vector3 next = reach ? c : m.npos + d * (budget / len);
    float p[3] = {next.x, next.y, next.z};
    m.corridor.movePosition(p, inst->query.get(), &filter);
    Vector3 moved = V(m.corridor.getPos());
    // Charges the distance really covered, which the mesh may have cut short.
    budget -= std::min(budget, Vector3::Distance(m.npos, moved));
    // A corner right at the agent's feet gives no usable direction, so the previous one is kept
    // for turning.
    if (len > 1e-6f) moveDir = d;
    m.npos = moved;
    if (!reach || isLink || Dist2D(m.npos, c) > 0.01f) break;  // short of it, at a link, or blocked
  }
  // The agent has moved, so the corners cached from its old position no longer apply.
  m.cornersValid = false;
  velocity_ = (m.npos - start) / dt;

  // A link's start reached: step onto the link.
  TryEnterLink();
  m.cornersValid = false;
  ApplyTransform(true, moveDir, dt);
}

}  // namespace engine
