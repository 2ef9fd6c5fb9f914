/*
 * Finds the way along a graph of linked waypoints and measures progress on it. Awake collects the
 * links, derives their reverse links and then works out the shortest way from the root to the goal
 * and back, leaving a short next and short previous link on each waypoint reached. The queries for
 * next, nearest and respawn waypoints and for distances walk those stored links. Both cost passes
 * use the same linkCost fields as scratch space, so each resets them first and copies its result
 * out before the other runs.
 */
#include "game/actor/waypoint_route.h"

#include <algorithm>

#include "engine/core/scene_object.h"
#include "engine/math/random.h"

ENGINE_REGISTER_COMPONENT(WaypointLink, "WaypointLink");
ENGINE_REGISTER_COMPONENT(WaypointRoute, "WaypointRoute");

namespace {
using engine::Vector3;

bool IsActive(const WaypointLink* link) { return link && link->gameObject()->activeInHierarchy(); }

// Coinciding points give a zero direction instead of a division by zero.
Vector3 UnitOrZero(Vector3 d) { return d.magnitude() <= 0.00001f ? Vector3::zero() : d.normalized(); }

// The nearest point of `p` on the segment a→b, clamped to it.
Vector3 NearestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
  Vector3 dir = UnitOrZero(b - a);
  // When a and b coincide this is 0 and the result is a.
  float t = std::clamp(Vector3::Dot(p - a, dir), 0.0f, (b - a).magnitude());
  return a + dir * t;
}

// `p` projects inside the segment a→b.
bool ProjectsInside(Vector3 a, Vector3 b, Vector3 p) {
  Vector3 dir = UnitOrZero(b - a);
  float t = Vector3::Dot(p - a, dir);
  // The start counts as inside and the end does not, so a point exactly on a waypoint belongs to
  // one segment of a straight run. On a segment of length 10, t = 4 passes (100 > 16) and t = 10
  // fails. A segment without length contains nothing.
  return t >= 0.0f && (b - a).sqrMagnitude() > t * t;
}
}  // namespace

// ---- WaypointLink -------------------------------------------------------------------------------

void WaypointLink::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("nextLinks", nextLinks)("movableRange", movableRange)("immovable", immovable);
}

Vector3 WaypointLink::position() const { return transform()->position(); }

WaypointRoute* WaypointLink::route() {
  if (!_route) _route = GetComponentInParent<WaypointRoute>(true);
  return _route.get();
}

// Computed on first use: the route's pass stores its answer through the setter below, which also
// marks it as calculated.
WaypointLink* WaypointLink::shortNextLink() {
  if (!_isShortNextCalculated)
    if (WaypointRoute* r = route()) r->CalcNextRouteCost(this);
  return _shortNextLink.get();
}
void WaypointLink::shortNextLink(WaypointLink* link) {
  _shortNextLink = link;
  _isShortNextCalculated = true;
}
WaypointLink* WaypointLink::shortPrevLink() {
  if (!_isShortPrevCalculated)
    if (WaypointRoute* r = route()) r->CalcPrevRouteCost(this);
  return _shortPrevLink.get();
}
void WaypointLink::shortPrevLink(WaypointLink* link) {
  _shortPrevLink = link;
  _isShortPrevCalculated = true;
}

Vector3 WaypointLink::GetRandomPosition() const {
  Vector3 r = engine::Random::insideUnitSphere();
  // Spreads only sideways, at most movableRange from the waypoint, and keeps the waypoint's
  // height.
  return position() + Vector3{r.x * movableRange, 0.0f, r.z * movableRange};
}

// Needs the owner's linkList to be complete, as the reverse links are found by searching it.
void WaypointLink::ReadPrevLink(WaypointRoute* owner) {
  _prevLinks.clear();
  if (!owner) return;
  for (WaypointLink* link : owner->GetPrevLinks(this)) _prevLinks.emplace_back(link);
}

// ---- WaypointRoute ------------------------------------------------------------------------------

void WaypointRoute::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("root", root)("waypoints", waypoints);
}

void WaypointRoute::Awake() {
  linkList.clear();
  for (WaypointLink* link : gameObject()->GetComponentsInChildren<WaypointLink>(true)) linkList.emplace_back(link);
  // Must come after the list is filled and before the costs, because RelaxPrev walks the reverse
  // links.
  for (const auto& link : linkList)
    if (WaypointLink* l = link.get()) l->ReadPrevLink(this);
  if (root) CalcNextRouteCost(root.get());
  if (WaypointLink* goal = Last()) CalcPrevRouteCost(goal);
}

std::vector<WaypointLink*> WaypointRoute::GetPrevLinks(const WaypointLink* link) const {
  std::vector<WaypointLink*> out;
  for (const auto& ref : linkList) {
    WaypointLink* l = ref.get();
    if (!l) continue;
    for (const auto& next : l->nextLinks)
      if (next.get() == link) {
        out.push_back(l);
        // A link that names the same target twice is still listed once.
        break;
      }
  }
  return out;
}

// The index counts direct children of the route's transform, the same order GetWaypoint uses, and
// not steps along the links.
int WaypointRoute::IndexOf(const WaypointLink* waypoint) const {
  if (!waypoint) return -1;
  const auto& children = transform()->children();
  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i] == waypoint->transform()) return static_cast<int>(i);
  return -1;
}

WaypointLink* WaypointRoute::GetWaypoint(int idx, bool isBack) const {
  const int count = transform()->childCount();
  if (idx < 0 || idx >= count) return nullptr;
  // Counts from the end: with 5 children, index 1 becomes 3.
  if (isBack) idx = count - 1 - idx;
  return transform()->GetChild(idx)->gameObject()->GetComponent<WaypointLink>();
}

// The goal is where the first next link of each waypoint leads, starting at the root. The step
// bound ends a circular route. The answer is kept, so links changed later do not move the goal.
WaypointLink* WaypointRoute::Last() {
  if (_last) return _last.get();
  WaypointLink* link = root.get();
  if (!link) return nullptr;
  for (int step = 0; step < 1000 && !link->nextLinks.empty() && link->nextLinks.front(); ++step)
    link = link->nextLinks.front().get();
  _last = link;
  return link;
}

void WaypointRoute::ResetCost() {
  for (const auto& link : linkList)
    if (WaypointLink* l = link.get()) l->linkCost.Reset();
}

// Spreads costs backwards from node. Say B is 3 from the goal and A is 4 from B: B gets 3 and A
// gets 7 through B; if A also links straight to the goal at distance 6, 7 > 6 makes it switch.
// Only a strictly lower cost continues, which ends the recursion on loops.
void WaypointRoute::RelaxPrev(WaypointLink* node, WaypointLink* current) {
  for (const auto& ref : node->prevLinks()) {
    WaypointLink* p = ref.get();
    if (!p) continue;
    float candidate = (p->position() - node->position()).magnitude() + node->linkCost.cost;
    if (p->linkCost.cost > candidate) {
      p->linkCost.link = node;
      p->linkCost.cost = candidate;
      // The spread does not go past the waypoint asked about, so links reachable only through it
      // get no cost in this pass.
      if (p != current) RelaxPrev(p, current);
    }
  }
}

// The same spread in travel direction, over nextLinks, with costs counted from the root.
void WaypointRoute::RelaxNext(WaypointLink* node, WaypointLink* current) {
  for (const auto& ref : node->nextLinks) {
    WaypointLink* n = ref.get();
    if (!n) continue;
    float candidate = (n->position() - node->position()).magnitude() + node->linkCost.cost;
    if (n->linkCost.cost > candidate) {
      n->linkCost.link = node;
      n->linkCost.cost = candidate;
      if (n != current) RelaxNext(n, current);
    }
  }
}

void WaypointRoute::CalcNextRouteCost(WaypointLink* current) {
  WaypointLink* goal = Last();
  if (!goal) return;
  ResetCost();
  goal->linkCost.cost = 0.0f;
  RelaxPrev(goal, current);
  for (const auto& ref : linkList)
    if (WaypointLink* l = ref.get(); l && l->linkCost.link) l->shortNextLink(l->linkCost.link.get());
}

void WaypointRoute::CalcPrevRouteCost(WaypointLink* current) {
  WaypointLink* start = root.get();
  if (!start) return;
  ResetCost();
  start->linkCost.cost = 0.0f;
  RelaxNext(start, current);
  for (const auto& ref : linkList)
    if (WaypointLink* l = ref.get(); l && l->linkCost.link) l->shortPrevLink(l->linkCost.link.get());
}

// Without a current waypoint the search starts at the root and returns the one after it, not the
// root itself. None means the route ends that way.
WaypointLink* WaypointRoute::NextWaypoint(WaypointLink* current, bool isBack, bool isActiveOnly) {
  WaypointLink* link = current ? current : root.get();
  if (!link) return nullptr;
  do {
    link = isBack ? link->shortPrevLink() : link->shortNextLink();
  } while (isActiveOnly && link && !IsActive(link));
  return link;
}

// Differs from NextWaypoint at forks, where the position matters too.
WaypointLink* WaypointRoute::NextNearWaypoint(WaypointLink* current, Vector3 position, bool isActiveOnly) {
  WaypointLink* link = current ? current : root.get();
  WaypointLink* goal = Last();
  if (!link) return nullptr;
  do {
    if (link->nextLinks.size() > 1) {
      WaypointLink* best = nullptr;
      float bestCost = 0.0f;
      for (const auto& ref : link->nextLinks) {
        WaypointLink* n = ref.get();
        if (!n || n->immovable) continue;
        // Remaining route plus the straight way to the branch: 20 + 5 wins over 18 + 9 although
        // its route is longer. If every branch is immovable the result is none.
        float cost = GetWaypointDistance(n, goal) + (n->position() - position).magnitude();
        if (!best || cost < bestCost) {
          best = n;
          bestCost = cost;
        }
      }
      link = best;
    } else {
      link = link->shortNextLink();
    }
  } while (isActiveOnly && link && !IsActive(link));
  return link;
}

WaypointLink* WaypointRoute::NearWaypoint(Vector3 position, bool isShortRoute, bool isActiveOnly) {
  if (!root) return nullptr;
  WaypointLink* best = nullptr;
  float bestDistance = 0.0f;
  auto consider = [&](WaypointLink* l) {
    // Squared distances suffice for comparing; on a tie the earlier waypoint stays.
    float d = (l->position() - position).sqrMagnitude();
    if (!best || d < bestDistance) {
      best = l;
      bestDistance = d;
    }
  };
  if (isShortRoute) {
    int steps = 0;
    for (WaypointLink* l = root.get(); l && steps < 1000; l = l->shortNextLink(), ++steps) consider(l);
  } else {
    for (const auto& ref : linkList) {
      WaypointLink* l = ref.get();
      if (!l || (isActiveOnly && !IsActive(l))) continue;
      consider(l);
    }
  }
  return best;
}

// Finds the waypoint that starts the segment the position is on, which need not be the nearest
// one. With waypoints at 0, 10 and 20 on a line, 13 gives the one at 10; 7 is also nearest to 10
// but lies on the segment before it, so it gives the one at 0.
WaypointLink* WaypointRoute::RespawnPoint(Vector3 position, bool isShortRoute, bool isNearNext, bool isActiveOnly) {
  WaypointLink* current = NearWaypoint(position, isShortRoute, isActiveOnly);
  if (!current) return nullptr;
  WaypointLink* next =
      isNearNext ? NextNearWaypoint(current, position, isActiveOnly) : NextWaypoint(current, false, isActiveOnly);
  WaypointLink* prev = NextWaypoint(current, true, isActiveOnly);
  const Vector3 c = current->position();
  if (next && ProjectsInside(c, next->position(), position)) {
    if (!prev || !ProjectsInside(c, prev->position(), position)) return current;
    float forward = (NearestOnSegment(c, next->position(), position) - position).sqrMagnitude();
    float backward = (NearestOnSegment(c, prev->position(), position) - position).sqrMagnitude();
    // At a bend the position can project onto both segments; the closer one decides, and a tie
    // goes to the earlier segment.
    return backward <= forward ? prev : current;
  }
  if (!prev) return current;
  if (ProjectsInside(c, prev->position(), position)) return prev;
  // Beside neither segment: step back only if the position is closer to the previous waypoint than
  // the current one is.
  return (c - prev->position()).sqrMagnitude() > (prev->position() - position).sqrMagnitude() ? prev : current;
}

// Follows the short next links and stops at way2, at the end of the route or after 1000 steps.
float WaypointRoute::GetWaypointDistance(WaypointLink* way1, WaypointLink* way2) {
  if (!way1 || !way2) return 0.0f;
  float total = 0.0f;
  int steps = 0;
  for (WaypointLink* l = way1; l && l != way2 && steps < 1000; ++steps) {
    WaypointLink* n = l->shortNextLink();
    if (!n) break;
    total += (n->position() - l->position()).magnitude();
    l = n;
  }
  return total;
}

float WaypointRoute::GetTotalDistance() {
  // Measured once, so waypoints moved afterwards do not change it.
  if (!_totalCashed) {
    float total = 0.0f;
    int steps = 0;
    for (WaypointLink* l = root.get(); l && steps < 1000; ++steps) {
      WaypointLink* n = l->shortNextLink();
      if (!n) break;
      total += (n->position() - l->position()).magnitude();
      l = n;
    }
    _totalDistance = total;
    _totalCashed = true;
  }
  return _totalDistance;
}

float WaypointRoute::DistanceTraveled(Vector3 position, bool isShortRoute) {
  WaypointLink* current = RespawnPoint(position, isShortRoute, false, false);
  if (!current) return 0.0f;
  WaypointLink* next = NextWaypoint(current, false, false);
  // At the goal there is no segment left to project on, so the whole length counts.
  if (!next) return GetTotalDistance();
  Vector3 dir = UnitOrZero(next->position() - current->position());
  // Route up to the segment's start plus the projection on it: waypoints at 0, 10 and 20 and
  // position 13 give 10 + 3. The projection is not clamped, so a position 2 before the root gives
  // -2.
  return GetWaypointDistance(root.get(), current) + Vector3::Dot(position - current->position(), dir);
}

// Looks for the nearest waypoint on the short route from the root only; the next method searches
// all links, side branches included.
float WaypointRoute::GetMainRouteDistanceTraveled(Vector3 position) { return DistanceTraveled(position, true); }
float WaypointRoute::GetCurrentRouteDistanceTraveled(Vector3 position) { return DistanceTraveled(position, false); }

Vector3 WaypointRoute::GetPositionOnWaypoint(Vector3 position) {
  WaypointLink* current = RespawnPoint(position, true, false, false);
  if (!current) return position;
  WaypointLink* next = NextWaypoint(current, false, false);
  if (!next) return current->position();
  // Clamped to the segment, unlike the distance above, so the result never leaves the route.
  return NearestOnSegment(current->position(), next->position(), position);
}

void WaypointRoute::Convert() {
  // An existing root wins, which also makes a second call do nothing.
  if (root || waypoints.empty()) return;
  WaypointLink* previous = nullptr;
  for (const auto& ref : waypoints) {
    engine::Transform* t = ref.get();
    if (!t) continue;
    WaypointLink* link = t->gameObject()->GetComponent<WaypointLink>();
    if (!link) link = t->gameObject()->AddComponent<WaypointLink>();
    // The first usable entry becomes the root and each later one is appended to its predecessor's
    // next links. linkList is not touched; Awake fills it.
    if (!previous) root = link;
    else previous->nextLinks.emplace_back(link);
    previous = link;
  }
}
