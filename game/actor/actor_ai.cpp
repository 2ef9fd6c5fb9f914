/*
 * Gives a state graph its eyes and hands on a computer-played actor: the graph calls named
 * operations, and this component answers them from the controller, mover, nav agent, lift action
 * and stage route. Awake finds the state machine and controller, picks the graph for the kind of
 * stage and registers the operations; Start then finds the nav agent, subscribes to the mover and
 * writes the weights for the skill level into the graph's variables. From there the graph feeds
 * search results into movement, button and action calls, which end in the nav agent or the input
 * component. Mover events run the other way, as state triggers, stops and pauses. A missing agent,
 * mover or roster is normal: queries then fall back to a neutral answer and commands do nothing.
 */
#include "game/actor/actor_ai.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_mover.h"
#include "game/actor/actor_nav_agent.h"
#include "game/actor/actor_roster.h"
#include "game/actor/actor_state_machine.h"
#include "game/actor/actor_sync.h"
#include "game/actor/actor_trigger_collect.h"
#include "game/actor/match_round.h"
#include "game/actor/state_machine_runner.h"
#include "game/actor/waypoint_route.h"
#include "game/core/random_point_on_mesh.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/stage_obj.h"

ENGINE_REGISTER_COMPONENT(ActorAi, "ActorAi");

namespace {
using engine::Vector3;

// The graph stores objects as a base reference, so the concrete kind is found by casting. Another
// value type, an empty reference or an object without a transform gives null, which callers read
// as "no target".
engine::Transform* AsTransform(const GraphValue& v) {
  auto* r = std::get_if<engine::Ref<engine::Object>>(&v);
  engine::Object* o = r ? r->get() : nullptr;
  if (!o) return nullptr;
  if (auto* t = dynamic_cast<engine::Transform*>(o)) return t;
  if (auto* c = dynamic_cast<engine::Component*>(o)) return c->transform();
  if (auto* so = dynamic_cast<engine::SceneObject*>(o)) return so->transform();
  return nullptr;
}
// Only a value that really holds a float counts; text or a bool is not converted and gives the
// fallback, just as a missing argument does.
float AsFloat(const GraphValue& v, float fallback = 0.0f) {
  auto* f = std::get_if<float>(&v);
  return f ? *f : fallback;
}
// An object is turned into its position at the moment of the call, so the result does not follow
// it afterwards. A value that is neither a point nor an object becomes the zero vector.
Vector3 AsVector(const GraphValue& v) {
  if (auto* p = std::get_if<Vector3>(&v)) return *p;
  if (engine::Transform* t = AsTransform(v)) return t->position();
  return Vector3::zero();
}
std::string AsText(const GraphValue& v) {
  auto* s = std::get_if<std::string>(&v);
  return s ? *s : std::string();
}
// A bare number is accepted where a range is expected and goes through the one-argument
// constructor; a missing argument arrives there as 0.
RangeFloat AsRange(const GraphValue& v) {
  if (auto* r = std::get_if<RangeFloat>(&v)) return *r;
  return RangeFloat(AsFloat(v));
}
GraphValue AsGraphObject(engine::Object* o) { return engine::Ref<engine::Object>(o); }
bool AsBool(const GraphValue& v) {
  auto* b = std::get_if<bool>(&v);
  return b && *b;
}
// Stands in an empty value for an argument that was not passed, so the converters above fall back
// to their defaults instead of reading past the end. It is static because the returned reference
// must outlive the call.
const GraphValue& Arg(const std::vector<GraphValue>& a, std::size_t i) {
  static const GraphValue none;
  return i < a.size() ? a[i] : none;
}
// A list of objects as the positions the target queries take (entries that are gone drop out).
ActorAi::Targets AsTargets(const GraphValue& v) {
  ActorAi::Targets out;
  if (auto* list = std::get_if<GraphObjects>(&v))
    for (const auto& ref : *list)
      if (engine::Transform* t = AsTransform(ref)) out.push_back(t);
  return out;
}
// The inverse of AsTargets: a filtered list can go back to the graph and be passed to the next
// target operation.
GraphValue AsGraphObjects(const ActorAi::Targets& list) {
  GraphObjects out;
  for (engine::Transform* t : list) out.emplace_back(t);
  return out;
}
// Actors are handed out as their transforms, so the graph can use a player list and a target list
// alike.
GraphValue AsGraphObjects(const std::vector<ActorController*>& actors) {
  GraphObjects out;
  for (ActorController* a : actors) out.emplace_back(a->transform());
  return out;
}
// A search option from the graph's arguments from `first` on: range, angle, isRaytest, outType
// ("Nearby" or "Random", or its number) and isDontNull; missing ones keep their defaults.
ActorAi::AdvancedSearchOption AsSearchOption(const std::vector<GraphValue>& a, std::size_t first) {
  using Option = ActorAi::AdvancedSearchOption;
  Option o;
  // A range or angle left at 0 switches that filter off in GetAdvancedSearchTargets.
  o.range = AsFloat(Arg(a, first));
  o.angle = AsFloat(Arg(a, first + 1));
  o.isRaytest = AsBool(Arg(a, first + 2));
  const GraphValue& out = Arg(a, first + 3);
  // Text other than "Random" means Nearby. For a number, 1 or more means Random; a missing
  // argument reads as 0 and so means Nearby.
  if (auto* name = std::get_if<std::string>(&out)) o.outType = *name == "Random" ? Option::OutType::Random : Option::OutType::Nearby;
  else o.outType = AsFloat(out) >= 1.0f ? Option::OutType::Random : Option::OutType::Nearby;
  o.isDontNull = AsBool(Arg(a, first + 4));
  return o;
}
}  // namespace

void ActorAi::VisitFields(engine::FieldVisitor& v) {
  // _currentCpuLevel is not visited. If a visitor writes a new _cpuLevel, the two differ and the
  // next Update rebuilds the weights.
  engine::Behaviour::VisitFields(v);
  v("ostacleLayerMask", ostacleLayerMask)("_cpuLevel", _cpuLevel);
}

// The templates name the course graph; on a coin race or a survival stage a computer player
// plays that kind's graph instead.
std::string ActorAi::StageGraph(const std::string& graphName) {
  IngameConfig* config = IngameConfig::instance();
  const StageObj* stage = config ? config->stageObj : nullptr;
  // Only the course graph is exchanged; a template that names another graph keeps it on every kind
  // of stage, as it does when no stage is configured.
  if (!stage || graphName != "athletic") return graphName;
  switch (stage->stageType) {
    case StageObj::StageType::CoinRace: return "coin";
    case StageObj::StageType::Survive: return "survival";
    default: return graphName;
  }
}

void ActorAi::Awake() {
  stateMachine = GetComponent<ActorStateMachine>();
  controller = GetComponentInParent<ActorController>(true);
  // The runner read the template's graph when it woke; a stage of another kind swaps it.
  if (auto* runner = GetComponent<StateMachineRunner>()) {
    const std::string graph = StageGraph(runner->graphName);
    // Loading is skipped when the name did not change, so the graph the runner already holds is
    // not read a second time.
    if (graph != runner->graphName) runner->Load(graph);
  }
  RegisterOperations();
}

void ActorAi::Start() {
  // Relies on the controller found in Awake. Without a nav agent root the agent stays empty and
  // the movement calls below do nothing.
  if (ActorController* c = controller.get(); c && c->navAgentRoot)
    agent = c->navAgentRoot->GetComponentInChildren<ActorNavAgent>(true);
  if (ActorController* c = controller.get(); c && c->mover) {
    ActorMover* m = c->mover.get();
    m->onFall.Add(this, &ActorAi::Mover_onFall);
    m->onBeCaught.Add(this, &ActorAi::Mover_onBeCaught);
    m->onRetry.Add(this, &ActorAi::Mover_onRetry);
    m->onBlow.Add(this, &ActorAi::Mover_onBlow);
  }
  // Must come after the agent lookup: the level also sets two jump values on the agent, and they
  // would be skipped while it is still empty.
  OnChangeCpuLevel();
}

void ActorAi::OnDestroy() {
  // The handlers are bound to this component, so they have to go before it does; otherwise the
  // mover could call into a destroyed object. The list must match the one in Start.
  if (ActorController* c = controller.get(); c && c->mover) {
    ActorMover* m = c->mover.get();
    m->onFall.RemoveAll(this);
    m->onBeCaught.RemoveAll(this);
    m->onRetry.RemoveAll(this);
    m->onBlow.RemoveAll(this);
  }
}

void ActorAi::Update() {
  // Catches a level that was written straight into the field. The setter below does not wait for
  // this check.
  if (_cpuLevel != _currentCpuLevel) OnChangeCpuLevel();
}

void ActorAi::cpuLevel(int level) {
  _cpuLevel = level;
  // Runs even when the level is the same as before, which rolls the random weights anew.
  OnChangeCpuLevel();
}

// ---- skill tables -------------------------------------------------------------------------------

void ActorAi::OnChangeCpuLevel() {
  // Recorded before the early return, so a level below 1 counts as handled and Update does not
  // come back to it every frame. Such a level leaves the graph's own weights untouched.
  _currentCpuLevel = _cpuLevel;
  if (_cpuLevel < 1) return;
  // k is 0 at level 1 and 9 at level 10, and the formulas below are linear in it without a clamp.
  // Course example: at level 1 rest is 1, followWaypoint 5 and randomWalk 0.3; at level 10 they
  // are 1 - 9/18 = 0.5, 5 + 7 = 12 and 0.3 - 0.3 = 0.
  const float k = static_cast<float>(_cpuLevel - 1);
  // Reads a copy of the list, lets the callback change it and writes it back; without the write
  // the graph would keep the old weights. A graph that lacks the variable is skipped, so one table
  // of keys serves graphs of different kinds.
  auto apply = [this](const char* key, auto&& setWeights) {
    std::optional<std::vector<NameWeight>> list = GetWeightList(key);
    if (!list) return;
    setWeights(*list);
    SetWeightList(key, *list);
  };
  using engine::Random;
  apply("listStandbyAction", [&](auto& l) { SetWeight(l, "rest", Random::Range(1.0f, 2.0f)); });
  apply("listAthleticAction", [&](auto& l) {
    SetWeight(l, "rest", 1.0f - k / 18.0f);
    SetWeight(l, "followWaypoint", 5.0f + 7.0f * k / 9.0f);
    SetWeight(l, "randomWalk", 0.3f - k / 30.0f);
  });
  // From level 1 to 10, rest goes from 0.5 to 0.3, aroundWalk from 3 to 6 and randomWalk from 0.5
  // to 0.2, so a higher level keeps moving more.
  apply("listSurvivalAction", [&](auto& l) {
    SetWeight(l, "rest", 0.5f - k / 45.0f);
    SetWeight(l, "aroundWalk", 3.0f + k / 3.0f);
    SetWeight(l, "randomWalk", 0.5f - k / 30.0f);
  });
  apply("listCoinAction", [&](auto& l) {
    SetWeight(l, "rest", 1.0f - k / 18.0f);
    SetWeight(l, "moveToCoin", 5.0f + 7.0f * k / 9.0f);
    SetWeight(l, "randomWalk", 0.3f - k / 30.0f);
  });
  apply("listFreeAction", [&](auto& l) {
    SetWeight(l, "rest", Random::Range(0.5f, 3.0f));
    // Two separate rolls, and the second overrides the first. With evenly spread values, noAction
    // becomes 10 in about 5% of cases, 3 in about 19% (0.2 * 0.95), and otherwise keeps the weight
    // it had in the list.
    if (Random::value() <= 0.2f) SetWeight(l, "noAction", 3.0f);
    if (Random::value() <= 0.05f) SetWeight(l, "noAction", 10.0f);
    SetWeight(l, "aroundWalk", Random::Range(0.5f, 3.0f));
  });
  apply("listCanLiftAction", [&](auto& l) { SetWeight(l, "noAction", Random::Range(5.0f, 30.0f)); });
  // Falls from 10 at level 1 to 10 - 19 * 9 / 18 = 0.5 at level 10, so a skilled player seldom
  // stays passive when caught.
  apply("listCaughtAction", [&](auto& l) { SetWeight(l, "noAction", 10.0f - 19.0f * k / 18.0f); });
  // The upper end stays 1 and the lower end is rolled between a floor and 1. The floor is 0.75 at
  // level 1 and 0.75 + 9/45 = 0.95 at level 10, so higher levels move at nearly full amount.
  SetRangeFloat("moveAmount", RangeFloat(Random::Range(0.75f + k / 45.0f, 1.0f), 1.0f));
  if (ActorNavAgent* a = agent.get()) {
    // Over levels 1 to 10 the accuracy rises from 0.75 to 0.95, while the timing below drops from
    // 0.3 to 0.3 - 9/36 = 0.05.
    a->jumpAccuracy = 0.75f + k / 45.0f;
    a->jumpIfMovePredictionTiming = 0.3f - k / 36.0f;
  }
}

// Returns a copy, so changes have no effect until SetWeightList stores them. A variable that is
// absent or holds another type gives nullopt, which is different from an empty list.
std::optional<std::vector<NameWeight>> ActorAi::GetWeightList(const std::string& key) const {
  const ActorStateMachine* sm = stateMachine.get();
  if (!sm) return std::nullopt;
  GraphValue v = sm->GetObjectValue(key);
  if (auto* list = std::get_if<std::vector<NameWeight>>(&v)) return *list;
  return std::nullopt;
}

void ActorAi::SetWeightList(const std::string& key, const std::vector<NameWeight>& list) {
  if (ActorStateMachine* sm = stateMachine.get()) sm->SetObjectValue(key, list);
}

void ActorAi::SetRangeFloat(const std::string& key, const RangeFloat& range) {
  if (ActorStateMachine* sm = stateMachine.get()) sm->SetObjectValue(key, range);
}

// Changes the first entry with this name and stops. A name that is not in the list is ignored
// rather than added, so a graph decides by its own list which actions it offers.
void ActorAi::SetWeight(std::vector<NameWeight>& list, const std::string& value, float weight) {
  for (NameWeight& w : list)
    if (w.value == value) {
      w.weight = weight;
      return;
    }
}

float ActorAi::GetWeight(float minLevelWeight, float maxLevelWeidht) const {
  // Linear between level 1 (first argument) and level 10 (second argument). With 5 and 12 at level
  // 4 the result is 7 / 9 * 3 + 5, about 7.33. Levels outside 1 to 10 extrapolate.
  return (maxLevelWeidht - minLevelWeight) / 9.0f * static_cast<float>(_cpuLevel - 1) + minLevelWeight;
}

void ActorAi::SetStateTrigger(const std::string& key, const std::vector<GraphValue>& args) {
  if (ActorStateMachine* sm = stateMachine.get()) sm->SetStateTrigger(key, args);
}

// ---- mover events -------------------------------------------------------------------------------

void ActorAi::Mover_onBlow(Vector3 power) { SetStateTrigger("OnBlow", {power}); }

void ActorAi::Mover_onBeCaught(bool caught) {
  // The event also reports the release; only the start of being caught concerns the graph. The
  // current move is then dropped, so the agent does not keep heading for its old destination.
  if (!caught) return;
  SetStateTrigger("OnCaught");
  MoveStop();
}

void ActorAi::Mover_onFall() {
  MoveStop();
  // The pause lasts until the mover reports the retry, so the agent does not steer the actor while
  // it is falling.
  if (ActorNavAgent* a = agent.get()) a->isPause = true;
}

void ActorAi::Mover_onRetry() {
  if (ActorNavAgent* a = agent.get()) a->isPause = false;
}

// ---- identity -----------------------------------------------------------------------------------

WaypointRoute* ActorAi::route() const {
  // The roster's respawn route doubles as the course to follow. It is null when no roster is
  // present, and the waypoint queries check for that.
  return IActorRoster::hasCurrent() ? IActorRoster::current()->respawnRoute() : nullptr;
}
Vector3 ActorAi::position() const {
  // Taken from the controller, which may sit on a parent object, because that is the transform of
  // the actor itself.
  const ActorController* c = controller.get();
  return c ? c->transform()->position() : transform()->position();
}
Vector3 ActorAi::centerPosition() const {
  const ActorController* c = controller.get();
  return c ? c->centerPoint() : transform()->position();
}
engine::Quaternion ActorAi::rotation() const {
  const ActorController* c = controller.get();
  return c ? c->transform()->rotation() : transform()->rotation();
}
Vector3 ActorAi::startPosition() const {
  const ActorController* c = controller.get();
  // Without a mover there is no recorded start, so the present position stands in for it.
  return c && c->mover ? c->mover->startPoint : position();
}
engine::Quaternion ActorAi::startRotation() const {
  const ActorController* c = controller.get();
  return c && c->mover ? c->mover->startRotation : rotation();
}
bool ActorAi::startSitting() const {
  const ActorController* c = controller.get();
  return c && c->startSitMode;
}
engine::Transform* ActorAi::target() const {
  const ActorNavAgent* a = agent.get();
  return a ? a->target.get() : nullptr;
}
Vector3 ActorAi::destination() const {
  const ActorNavAgent* a = agent.get();
  // Without an agent the actor's own position is the destination, so distance checks see it as
  // already there.
  return a ? a->destination() : position();
}
ActorSync* ActorAi::sync() const {
  const ActorController* c = controller.get();
  return c ? c->sync.get() : nullptr;
}
ActorController* ActorAi::LocalPlayer() { return ActorController::instance(); }

// Contains this actor as well, unlike OtherPlayers. Gone references and actors that are not alive
// are left out.
std::vector<ActorController*> ActorAi::EntryPlayers() const {
  std::vector<ActorController*> out;
  if (!IActorRoster::hasCurrent()) return out;
  for (const auto& ref : IActorRoster::current()->rosterActors())
    if (ActorController* a = ref.get(); a && a->isAlive()) out.push_back(a);
  return out;
}

std::vector<ActorController*> ActorAi::OtherPlayers() const {
  std::vector<ActorController*> out;
  for (ActorController* a : EntryPlayers()) {
    if (a == controller.get()) continue;
    // An actor that is already caught is no use as a target, so every player search built on this
    // list passes it over.
    if (a->mover && a->mover->isBeingCaught()) continue;
    out.push_back(a);
  }
  return out;
}

// ---- geometry -----------------------------------------------------------------------------------

bool ActorAi::IsInRange(Vector3 point, float range) const { return (point - position()).sqrMagnitude() < range * range; }
// No object is never in range. The point version compares squared distances strictly, so a range
// of 0 answers false even for the actor's own position.
bool ActorAi::IsInRange(const engine::Transform* object, float range) const {
  return object && IsInRange(object->position(), range);
}

bool ActorAi::IsLookAt(Vector3 point, float angle) const {
  Vector3 d = point - position();
  // A point exactly at the actor has no direction and counts as straight ahead. The angle is
  // measured to either side of the facing, so 30 accepts a cone 60 wide.
  float a = d.sqrMagnitude() > 0.0f ? Vector3::Angle(behaviourTransform()->forward(), d) : 0.0f;
  return a < angle;
}

// ---- route --------------------------------------------------------------------------------------

WaypointLink* ActorAi::GetFollowWaypoint() const {
  WaypointRoute* r = route();
  if (!r) return nullptr;
  const Vector3 p = position();
  // The search starts at the respawn point for the present position, not at the start of the
  // route, so the actor goes on from the part it has reached.
  WaypointLink* respawn = r->RespawnPoint(p, false, true, false);
  WaypointLink* candidate = r->NextNearWaypoint(respawn, p, false);
  // With nothing after the respawn point, that point itself is the goal.
  if (!candidate) return respawn;
  // Skips ahead while the actor already stands within the candidate's movable range, so it is not
  // sent to a waypoint it has reached. With a range of 3 and waypoints at distances 1, 2 and 7,
  // the third is returned. If the route ends first, the last one found is kept. The step limit
  // ends the walk should the links form a loop.
  for (int steps = 0; steps < 1000; ++steps) {
    if ((candidate->position() - p).magnitude() > candidate->movableRange) break;
    WaypointLink* next = r->NextNearWaypoint(candidate, p, false);
    if (!next) break;
    candidate = next;
  }
  return candidate;
}

bool ActorAi::IsEnterFollowWaypointRange() const {
  WaypointRoute* r = route();
  if (!r) return false;
  // The waypoint is looked up from the destination, but the distance is measured from the actor:
  // the question is whether it has come into the range of the waypoint it is heading for.
  WaypointLink* w = r->NearWaypoint(destination(), false, false);
  return w && (w->position() - position()).magnitude() <= w->movableRange;
}

bool ActorAi::CurrentPositionIsNearerThanDestination() const {
  WaypointRoute* r = route();
  if (!r || !r->NearWaypoint(destination(), false, false)) return false;
  // Compares progress along the route, not straight-line distance. An actor 42 along the route
  // with a destination at 30 gets true: the destination lies behind it.
  return r->GetCurrentRouteDistanceTraveled(position()) > r->GetCurrentRouteDistanceTraveled(destination());
}

// ---- targets ------------------------------------------------------------------------------------

// The tag match's monsters (the park's, spawned by its depot); none without a tag manager.
engine::Transform* ActorAi::NearbyMonster() const {
  // The stage supplies these lookups as optional functions, so each has to be tested before it is
  // called.
  return stageLookups.nearbyMonster ? stageLookups.nearbyMonster(position()) : nullptr;
}

ActorAi::Targets ActorAi::Monsters() const {
  Targets list;
  if (!stageLookups.monsters) return list;
  for (engine::Transform* m : stageLookups.monsters())
    if (m->gameObject() != (controller ? controller->gameObject() : nullptr)) list.push_back(m);
  return list;
}

// Without monsters the answer is null even if isDontNull is set, because the fallback sits in
// GetAdvancedSearchTargets and is not reached. The player search below passes its empty list on
// and does get the fallback.
engine::Transform* ActorAi::GetAdvancedSearchMonster(const AdvancedSearchOption& option) const {
  Targets monsters = Monsters();
  return monsters.empty() ? nullptr : GetAdvancedSearchTargets(monsters, option);
}

engine::Transform* ActorAi::GetAdvancedSearchPlayer(const AdvancedSearchOption& option) const {
  Targets list;
  for (ActorController* a : OtherPlayers()) list.push_back(a->transform());
  return GetAdvancedSearchTargets(list, option);
}

engine::Transform* ActorAi::GetAdvancedSearchTargets(const Targets& list, const AdvancedSearchOption& option) const {
  // The order matters: range and angle thin out the list before the rays are cast, and the
  // fallback is decided only after all filters have run.
  Targets kept = list;
  if (option.range > 0.0f || option.angle > 0.0f) kept = WithinRangeAndAngleTargets(kept, option.range, option.angle);
  if (option.isRaytest) kept = RaytestTargets(kept);
  // The actor's own transform means "nobody found" here, so a graph that sets isDontNull must
  // expect a target at its own position.
  if (kept.empty() && option.isDontNull) return behaviourTransform();
  return option.outType == AdvancedSearchOption::OutType::Random ? RandomTarget(kept) : NearbyTarget(kept);
}

engine::Transform* ActorAi::GetNearbyPlayer() const {
  Targets list;
  for (ActorController* a : OtherPlayers()) list.push_back(a->transform());
  return NearbyTarget(list);
}

engine::Transform* ActorAi::GetNearbyPlayerWithRaytest() const {
  Targets list;
  for (ActorController* a : OtherPlayers()) list.push_back(a->transform());
  return NearbyTarget(RaytestTargets(list));
}

engine::Transform* ActorAi::GetRandomPlayer(float range) const {
  Targets list;
  for (ActorController* a : OtherPlayers()) list.push_back(a->transform());
  // A range of 0, which is also what the graph operation passes when the argument is missing,
  // means no limit.
  return RandomTarget(WithinRangeTargets(list, range));
}

ActorAi::Targets ActorAi::WithinRangeTargets(const Targets& list, float range) const {
  return WithinRangeAndAngleTargets(list, range, 0.0f);
}

ActorAi::Targets ActorAi::WithinAngleTargets(const Targets& list, float angle) const {
  return WithinRangeAndAngleTargets(list, 0.0f, angle);
}

// A limit of 0 or less switches its filter off. The range excludes its edge and the angle includes
// it: with range 5, a target offset by (3, 0, 4) has a squared distance of 25 and is dropped.
ActorAi::Targets ActorAi::WithinRangeAndAngleTargets(const Targets& list, float range, float angle) const {
  Targets out;
  const Vector3 from = behaviourTransform()->position();
  const Vector3 forward = behaviourTransform()->forward();
  for (engine::Transform* t : list) {
    if (!t) continue;
    const Vector3 d = t->position() - from;
    if (range > 0.0f && d.sqrMagnitude() >= range * range) continue;
    // A target at the very same spot has no direction, so the angle test lets it through.
    if (angle > 0.0f && d.sqrMagnitude() > 0.0f && Vector3::Angle(forward, d) > angle) continue;
    out.push_back(t);
  }
  return out;
}

ActorAi::Targets ActorAi::RaytestTargets(const Targets& list) const {
  Targets out;
  const Vector3 from = behaviourTransform()->position();
  for (engine::Transform* t : list) {
    engine::NavMeshHit hit;
    // The ray runs over the nav mesh, not through physics, and a true result means it was stopped.
    // So this keeps the targets that can be reached in a straight line on the mesh, which is not
    // the same as being visible.
    if (t && !engine::NavMesh::Raycast(from, t->position(), hit, engine::NavMesh::AllAreas)) out.push_back(t);
  }
  return out;
}

engine::Transform* ActorAi::NearbyTarget(const Targets& list) const {
  engine::Transform* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  const Vector3 from = behaviourTransform()->position();
  for (engine::Transform* t : list) {
    if (!t) continue;
    float d = (t->position() - from).sqrMagnitude();
    // The strict comparison lets the earlier entry win a tie. Squared distances are enough, since
    // only their order counts.
    if (d < bestDistance) {
      bestDistance = d;
      best = t;
    }
  }
  return best;
}

engine::Transform* ActorAi::RandomTarget(const Targets& list) {
  if (list.empty()) return nullptr;
  // Depends on the integer Range leaving out its upper end, as size() is one past the last index.
  // The empty list is handled above because it has no valid index.
  return list[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
}

engine::Transform* ActorAi::GetNearTriggerItem() const {
  const ActorNavAgent* a = agent.get();
  const ActorTriggerCollect* sensor = a ? a->itemTest.get() : nullptr;
  // Nearness is measured from the actor's centre, among the bodies the agent's item sensor
  // currently holds.
  engine::Rigidbody* body = sensor ? sensor->NearPhysicsObject(centerPosition()) : nullptr;
  return body ? body->transform() : nullptr;
}

// The coins of this client's stage: the nearest one, or any one within the range.
engine::Transform* ActorAi::GetNearbyCoin() const {
  return stageLookups.nearbyCoin ? stageLookups.nearbyCoin(centerPosition()) : nullptr;
}
// Here the range is taken literally and includes its edge: 0 does not mean "no limit" as it does
// in the target filters.
engine::Transform* ActorAi::GetRandomCoin(float range) const {
  Targets near;
  const Vector3 at = centerPosition();
  if (stageLookups.coins)
    for (engine::Transform* coin : stageLookups.coins())
      if (Vector3::Distance(coin->position(), at) <= range) near.push_back(coin);
  return RandomTarget(near);
}

// ---- points -------------------------------------------------------------------------------------

Vector3 ActorAi::GetRandomAround(RangeFloat range, RangeFloat angle) const {
  Vector3 facing = behaviourTransform()->forward();
  // Flattened so that the offset is horizontal and the point keeps the actor's height. A facing
  // straight up or down has no length left after this, and the world's forward direction replaces
  // it, since a zero vector cannot be normalized.
  facing.y = 0.0f;
  facing = facing.sqrMagnitude() > 0.0f ? facing.normalized() : Vector3::forward();
  const Vector3 dir = engine::Quaternion::AngleAxis(angle.RandomRange(), Vector3::up()) * facing;
  // dir has length 1, so the rolled range is the distance itself: angle 0 and range 4 give a point
  // 4 ahead of the actor.
  return position() + dir * range.RandomRange();
}

Vector3 ActorAi::GetRandomMeshPoint(float radius) const {
  // Without a roster or mesh the answer is the actor's own position, so a move to it leads nowhere
  // instead of to an arbitrary point.
  if (!IActorRoster::hasCurrent()) return position();
  const RandomPointOnMesh* mesh = IActorRoster::current()->navmeshPoints();
  if (!mesh) return position();
  return radius <= 0.0f ? mesh->GetRandomPoint() : mesh->GetRandomPointInRange(position(), radius);
}

Vector3 ActorAi::GetRandomEscapedMeshPoint(float escapeRange, float radius) const {
  if (!IActorRoster::hasCurrent()) return position();
  const RandomPointOnMesh* mesh = IActorRoster::current()->navmeshPoints();
  if (!mesh) return position();
  std::vector<RandomPointOnMesh::ExcludePoint> excludes;
  // Each monster becomes a zone of escapeRange around its present position that the random point
  // should avoid. Monsters() already leaves this actor out, or it would exclude its own
  // surroundings.
  for (engine::Transform* monster : Monsters()) excludes.push_back({monster->position(), escapeRange});
  return mesh->GetRandomPointInRange(position(), radius, excludes);
}

// ---- movement -----------------------------------------------------------------------------------

void ActorAi::MoveStop() {
  if (ActorNavAgent* a = agent.get()) a->MoveStop();
}

bool ActorAi::MoveToTarget(engine::Transform* newTarget, float distance) {
  ActorNavAgent* a = agent.get();
  // False tells the graph that no move was started. The agent is not touched then, so an earlier
  // move is not cancelled by this call.
  if (!newTarget || !a) return false;
  a->MoveToTarget(newTarget, distance);
  return true;
}

void ActorAi::MoveToPosition(Vector3 point, float sampleRange) {
  if (ActorNavAgent* a = agent.get()) a->MoveToPosition(point, sampleRange);
}

void ActorAi::MoveToForward() {
  // The facing is read once, at the call; later turns of the actor are not passed on from here.
  if (ActorNavAgent* a = agent.get()) a->MoveToDirection(behaviourTransform()->forward());
}

void ActorAi::SetMoveAmount(float amount) {
  if (ActorNavAgent* a = agent.get()) a->SetMoveAmount(amount);
}

// A rolled 0.83 gives 8.3, rounded up to 9, so 0.9. A rolled 0.8 may come out a hair above 8 in
// float arithmetic; less the margin it still rounds to 8 and stays 0.8.
void ActorAi::SetMoveAmount(const RangeFloat& range) {
  // Rounded up to a tenth; the small margin keeps an exact tenth where it is.
  SetMoveAmount(std::ceil(range.RandomSinRange() * 10.0f - 1e-4f) / 10.0f);
}

// Defines a query that forwards to the agent's method of the same name and answers false without
// an agent. IsStopped is written out below because it needs the opposite default.
#define PP_AGENT_ANSWER(name)             \
  bool ActorAi::name() const {            \
    ActorNavAgent* a = agent.get();       \
    return a && a->name();                \
  }
PP_AGENT_ANSWER(IsDuringDushEffects)
PP_AGENT_ANSWER(IsNeedsJump)
PP_AGENT_ANSWER(IsNeedsDive)
PP_AGENT_ANSWER(IsDropPoint)
PP_AGENT_ANSWER(IsWallPoint)
PP_AGENT_ANSWER(IsReachedDestination)
PP_AGENT_ANSWER(IsMoveNext)
#undef PP_AGENT_ANSWER

bool ActorAi::IsStopped() const {
  const ActorNavAgent* a = agent.get();
  // An actor without an agent cannot be under way, so it counts as stopped.
  return !a || a->IsStopped();
}
float ActorAi::speedRate() const {
  const ActorNavAgent* a = agent.get();
  return a ? a->speedRate() : 0.0f;
}

namespace {
// Folds both missing cases, no controller and no mover, into one null for the queries below.
ActorMover* MoverOf(const engine::Ref<ActorController>& c) { return c ? c->mover.get() : nullptr; }
}  // namespace
bool ActorAi::IsSlideFriction() const {
  ActorMover* m = MoverOf(controller);
  return m && m->IsSlideFriction();
}
bool ActorAi::IsClimbGrab() const {
  ActorMover* m = MoverOf(controller);
  // True only once the grab has settled. While it is busy IsClimbBusy answers instead, so the two
  // are not true together.
  return m && m->climbState() == ActorMover::ClimbState::Grab && !m->IsClimbGrabBusy();
}
bool ActorAi::IsClimbBusy() const {
  ActorMover* m = MoverOf(controller);
  return m && m->IsClimbGrabBusy();
}
bool ActorAi::IsClimbing() const {
  ActorMover* m = MoverOf(controller);
  return m && m->IsClimbing();
}
bool ActorAi::CanDive() const {
  ActorMover* m = MoverOf(controller);
  return m && m->CanDive();
}

// ---- buttons and actions ------------------------------------------------------------------------

void ActorAi::SetJumpButton() {
  // Presses the button by raising the flag in the actor's input component, the same way for all
  // three buttons. This class does not lower it again.
  if (ActorController* c = controller.get(); c && c->input) c->input->jumpButton = true;
}
void ActorAi::SetActionButton() {
  if (ActorController* c = controller.get(); c && c->input) c->input->actionButton = true;
}
void ActorAi::SetPunchButton() {
  if (ActorController* c = controller.get(); c && c->input) c->input->punchButton = true;
}
void ActorAi::PlayAction(const std::string& actionName) {
  if (ActorController* c = controller.get(); c && c->input) c->input->PlayPriorityAction(actionName);
}
void ActorAi::PlayEmote(const std::string& emoteId) {
  if (ActorController* c = controller.get(); c && c->input) c->input->PlayEmoteAction(emoteId);
}
bool ActorAi::IsActionPlaying() const {
  const ActorController* c = controller.get();
  return c && c->IsActionPlaying();
}

// ---- lift ---------------------------------------------------------------------------------------

bool ActorAi::IsLifting() const {
  const ActorController* c = controller.get();
  // Only the carrying state counts. During Grab, Creating or Lift the answer is still false, so a
  // graph that waits for it waits until the object is held up.
  return c && c->liftAction && c->liftAction->state() == ActorActionLift::State::Lifting;
}

bool ActorAi::CanLifted() const {
  // An actor that already carries something cannot take another object.
  if (IsLifting()) return false;
  const ActorNavAgent* a = agent.get();
  const ActorTriggerCollect* sensor = a ? a->liftTest.get() : nullptr;
  if (!sensor) return false;
  for (const auto& ref : sensor->TriggerObjects()) {
    engine::Collider* col = ref.get();
    engine::Rigidbody* body = col ? col->attachedRigidbody() : nullptr;
    // The sensor can also touch this actor's own body, which must not count as something to lift.
    // Colliders without a rigidbody are passed over too.
    if (!body || body->gameObject() == (controller ? controller->gameObject() : nullptr)) continue;
    if (ILiftTarget* t = body->gameObject()->GetComponent<ILiftTarget>(); t && t->CanLifted()) return true;
  }
  return false;
}

bool ActorAi::IsLiftingTargetForThrowing() const {
  const ActorController* c = controller.get();
  return c && c->liftAction && c->liftAction->IsTargetForThrowing();
}

bool ActorAi::IsBeingCaught() const {
  ActorMover* m = MoverOf(controller);
  return m && m->isBeingCaught();
}

bool ActorAi::IsNearbyItem() const {
  const ActorNavAgent* a = agent.get();
  // Items are not reported while the actor carries something, so the graph is not drawn to them
  // with its hands full.
  return !IsLifting() && a && a->itemTest && !a->itemTest->IsEmpty();
}

bool ActorAi::IsNearbyObstacle() const {
  const ActorNavAgent* a = agent.get();
  if (!a) return false;
  const Vector3 center = centerPosition();
  if (a->liftTest && a->liftTest->IsNearPhysicsObjectOnLayer(center, ostacleLayerMask)) return true;
  ActorMover* m = MoverOf(controller);
  // The climb sensor counts only while the actor is in the air; on the ground the lift sensor
  // alone decides.
  return m && m->isFlying && a->climbTest && a->climbTest->IsNearPhysicsObjectOnLayer(center, ostacleLayerMask);
}

// ---- state --------------------------------------------------------------------------------------

bool ActorAi::IsSitting() const {
  const ActorController* c = controller.get();
  return c && c->animation && c->animation->IsSit();
}
// The match's manager here is the roster: a stage scene carries it, and it is ready with the
// stage.
bool ActorAi::IsIngame() { return IActorRoster::hasCurrent(); }
// Without a match controller (a stage played by its autopilot) the actors play from the start.
bool ActorAi::IsIngameInterfaceReady() {
  if (IMatchRound* m = IMatchRound::current()) return m->roundInterfaceReady();
  return IsIngame();
}
bool ActorAi::IsIngameReady() {
  if (IMatchRound* m = IMatchRound::current()) return m->roundReady();
  return IsIngame();
}
bool ActorAi::IsReady() const {
  const ActorController* c = controller.get();
  return c && c->isReady();
}
bool ActorAi::IsFinished() const {
  const ActorController* c = controller.get();
  return c && c->isFinished;
}

// ---- the graph's vocabulary ---------------------------------------------------------------------

void ActorAi::RegisterOperations() {
  StateMachineRunner* runner = GetComponent<StateMachineRunner>();
  if (!runner) return;
  // The runner keeps the operations, so they hold a checked reference instead of this. A call
  // after the component is gone gives an empty value.
  engine::Ref<ActorAi> self(this);
  using Args = std::vector<GraphValue>;
  auto op = [runner, self](const char* name, std::function<GraphValue(ActorAi&, const Args&)> fn) {
    runner->RegisterOperation(name, [self, fn](const Args& a) -> GraphValue {
      ActorAi* ai = self.get();
      return ai ? fn(*ai, a) : GraphValue{};
    });
  };
  // Wraps a const bool method without arguments. The helper op is a local caught by reference,
  // which is fine during registration only; the stored lambda must capture fn by value because it
  // runs long afterwards.
  auto query = [&op](const char* name, bool (ActorAi::*fn)() const) {
    op(name, [fn](ActorAi& ai, const Args&) -> GraphValue { return (ai.*fn)(); });
  };
  // Wraps a method without a result. It answers true so that the graph gets a value for a command
  // as well.
  auto command = [&op](const char* name, void (ActorAi::*fn)()) {
    op(name, [fn](ActorAi& ai, const Args&) -> GraphValue {
      (ai.*fn)();
      return true;
    });
  };
  query("IsReady", &ActorAi::IsReady);
  query("IsFinished", &ActorAi::IsFinished);
  query("IsSitting", &ActorAi::IsSitting);
  query("IsDuringDushEffects", &ActorAi::IsDuringDushEffects);
  query("IsNeedsJump", &ActorAi::IsNeedsJump);
  query("IsNeedsDive", &ActorAi::IsNeedsDive);
  query("IsDropPoint", &ActorAi::IsDropPoint);
  query("IsWallPoint", &ActorAi::IsWallPoint);
  query("IsReachedDestination", &ActorAi::IsReachedDestination);
  query("IsStopped", &ActorAi::IsStopped);
  query("IsMoveNext", &ActorAi::IsMoveNext);
  query("IsSlideFriction", &ActorAi::IsSlideFriction);
  query("IsClimbGrab", &ActorAi::IsClimbGrab);
  query("IsClimbBusy", &ActorAi::IsClimbBusy);
  query("IsClimbing", &ActorAi::IsClimbing);
  query("CanDive", &ActorAi::CanDive);
  query("IsActionPlaying", &ActorAi::IsActionPlaying);
  query("CanLifted", &ActorAi::CanLifted);
  query("IsLifting", &ActorAi::IsLifting);
  query("IsLiftingTargetForThrowing", &ActorAi::IsLiftingTargetForThrowing);
  query("IsBeingCaught", &ActorAi::IsBeingCaught);
  query("IsNearbyItem", &ActorAi::IsNearbyItem);
  query("IsNearbyObstacle", &ActorAi::IsNearbyObstacle);
  query("IsEnterFollowWaypointRange", &ActorAi::IsEnterFollowWaypointRange);
  query("CurrentPositionIsNearerThanDestination", &ActorAi::CurrentPositionIsNearerThanDestination);
  op("IsIngame", [](ActorAi&, const Args&) -> GraphValue { return IsIngame(); });
  op("IsIngameReady", [](ActorAi&, const Args&) -> GraphValue { return IsIngameReady(); });
  command("MoveStop", &ActorAi::MoveStop);
  command("MoveToForward", &ActorAi::MoveToForward);
  command("SetJumpButton", &ActorAi::SetJumpButton);
  command("SetActionButton", &ActorAi::SetActionButton);
  command("SetPunchButton", &ActorAi::SetPunchButton);
  op("MoveToPosition", [](ActorAi& ai, const Args& a) -> GraphValue {
    ai.MoveToPosition(AsVector(Arg(a, 0)), AsFloat(Arg(a, 1)));
    return true;
  });
  op("MoveToTarget", [](ActorAi& ai, const Args& a) -> GraphValue {
    // The result is passed on, so the graph can tell an empty search (false) from a started move.
    // The distance defaults to 1.
    return ai.MoveToTarget(AsTransform(Arg(a, 0)), AsFloat(Arg(a, 1), 1.0f));
  });
  op("SetMoveAmount", [](ActorAi& ai, const Args& a) -> GraphValue {
    // A range is rolled and rounded to tenths on every call; a plain number is used as it is, with
    // 1 when it is missing.
    if (std::holds_alternative<RangeFloat>(Arg(a, 0))) ai.SetMoveAmount(AsRange(Arg(a, 0)));
    else ai.SetMoveAmount(AsFloat(Arg(a, 0), 1.0f));
    return true;
  });
  op("PlayAction", [](ActorAi& ai, const Args& a) -> GraphValue {
    ai.PlayAction(AsText(Arg(a, 0)));
    return true;
  });
  op("PlayEmote", [](ActorAi& ai, const Args& a) -> GraphValue {
    ai.PlayEmote(AsText(Arg(a, 0)));
    return true;
  });
  op("IsInRange", [](ActorAi& ai, const Args& a) -> GraphValue {
    // A point, or an object (false for none, such as an empty search).
    if (auto* point = std::get_if<Vector3>(&Arg(a, 0))) return ai.IsInRange(*point, AsFloat(Arg(a, 1)));
    return ai.IsInRange(AsTransform(Arg(a, 0)), AsFloat(Arg(a, 1)));
  });
  op("IsLookAt", [](ActorAi& ai, const Args& a) -> GraphValue { return ai.IsLookAt(AsVector(Arg(a, 0)), AsFloat(Arg(a, 1))); });
  op("GetFollowWaypoint", [](ActorAi& ai, const Args&) -> GraphValue {
    WaypointLink* w = ai.GetFollowWaypoint();
    return AsGraphObject(w ? w->transform() : nullptr);
  });
  op("GetFollowWaypointPosition", [](ActorAi& ai, const Args&) -> GraphValue {
    WaypointLink* w = ai.GetFollowWaypoint();
    // An empty value instead of a point, because a zero vector would look like a real destination.
    if (!w) return std::monostate{};
    // The position is asked for anew on each call, so a graph that needs a steady goal has to keep
    // the answer.
    return w->GetRandomPosition();
  });
  op("GetNearbyPlayer", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObject(ai.GetNearbyPlayer()); });
  op("GetRandomPlayer", [](ActorAi& ai, const Args& a) -> GraphValue { return AsGraphObject(ai.GetRandomPlayer(AsFloat(Arg(a, 0)))); });
  op("GetNearbyCoin", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObject(ai.GetNearbyCoin()); });
  op("GetNearTriggerItem", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObject(ai.GetNearTriggerItem()); });
  op("GetRandomAround", [](ActorAi& ai, const Args& a) -> GraphValue {
    return ai.GetRandomAround(AsRange(Arg(a, 0)), AsRange(Arg(a, 1)));
  });
  op("GetRandomMeshPoint", [](ActorAi& ai, const Args& a) -> GraphValue { return ai.GetRandomMeshPoint(AsFloat(Arg(a, 0))); });
  op("GetWeight", [](ActorAi& ai, const Args& a) -> GraphValue { return ai.GetWeight(AsFloat(Arg(a, 0)), AsFloat(Arg(a, 1))); });
  op("SetStateTrigger", [](ActorAi& ai, const Args& a) -> GraphValue {
    // The first argument names the trigger and the rest go along with it: ("OnBlow", power)
    // becomes the key "OnBlow" with {power}. The test for an empty list keeps the iterator from
    // stepping past the end.
    ai.SetStateTrigger(AsText(Arg(a, 0)), Args(a.begin() + (a.empty() ? 0 : 1), a.end()));
    return true;
  });
  // identity
  op("cpuLevel", [](ActorAi& ai, const Args& a) -> GraphValue {
    // Reads and writes in one operation: a number sets the level first, and the level now in force
    // is returned either way. Graph numbers are floats, so 3.9 is cut to 3.
    if (auto* level = std::get_if<float>(&Arg(a, 0))) ai.cpuLevel(static_cast<int>(*level));
    return static_cast<float>(ai.cpuLevel());
  });
  op("route", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObject(ai.route()); });
  op("position", [](ActorAi& ai, const Args&) -> GraphValue { return ai.position(); });
  op("centerPosition", [](ActorAi& ai, const Args&) -> GraphValue { return ai.centerPosition(); });
  op("rotation", [](ActorAi& ai, const Args&) -> GraphValue { return ai.rotation(); });
  op("startPosition", [](ActorAi& ai, const Args&) -> GraphValue { return ai.startPosition(); });
  op("startRotation", [](ActorAi& ai, const Args&) -> GraphValue { return ai.startRotation(); });
  query("startSitting", &ActorAi::startSitting);
  op("target", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObject(ai.target()); });
  op("destination", [](ActorAi& ai, const Args&) -> GraphValue { return ai.destination(); });
  op("sync", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObject(ai.sync()); });
  op("LocalPlayer", [](ActorAi&, const Args&) -> GraphValue {
    ActorController* local = LocalPlayer();
    return AsGraphObject(local ? local->transform() : nullptr);
  });
  op("EntryPlayers", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObjects(ai.EntryPlayers()); });
  op("OtherPlayers", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObjects(ai.OtherPlayers()); });
  // targets
  op("NearbyMonster", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObject(ai.NearbyMonster()); });
  op("GetAdvancedSearchMonster", [](ActorAi& ai, const Args& a) -> GraphValue {
    return AsGraphObject(ai.GetAdvancedSearchMonster(AsSearchOption(a, 0)));
  });
  op("GetAdvancedSearchPlayer", [](ActorAi& ai, const Args& a) -> GraphValue {
    return AsGraphObject(ai.GetAdvancedSearchPlayer(AsSearchOption(a, 0)));
  });
  op("GetAdvancedSearchTargets", [](ActorAi& ai, const Args& a) -> GraphValue {
    // The list takes the first argument, so the search options start at index 1 here and not at 0.
    return AsGraphObject(ai.GetAdvancedSearchTargets(AsTargets(Arg(a, 0)), AsSearchOption(a, 1)));
  });
  op("GetNearbyPlayerWithRaytest", [](ActorAi& ai, const Args&) -> GraphValue { return AsGraphObject(ai.GetNearbyPlayerWithRaytest()); });
  op("WithinRangeTargets", [](ActorAi& ai, const Args& a) -> GraphValue {
    return AsGraphObjects(ai.WithinRangeTargets(AsTargets(Arg(a, 0)), AsFloat(Arg(a, 1))));
  });
  op("WithinAngleTargets", [](ActorAi& ai, const Args& a) -> GraphValue {
    return AsGraphObjects(ai.WithinAngleTargets(AsTargets(Arg(a, 0)), AsFloat(Arg(a, 1))));
  });
  op("WithinRangeAndAngleTargets", [](ActorAi& ai, const Args& a) -> GraphValue {
    return AsGraphObjects(ai.WithinRangeAndAngleTargets(AsTargets(Arg(a, 0)), AsFloat(Arg(a, 1)), AsFloat(Arg(a, 2))));
  });
  op("RaytestTargets", [](ActorAi& ai, const Args& a) -> GraphValue { return AsGraphObjects(ai.RaytestTargets(AsTargets(Arg(a, 0)))); });
  op("NearbyTarget", [](ActorAi& ai, const Args& a) -> GraphValue { return AsGraphObject(ai.NearbyTarget(AsTargets(Arg(a, 0)))); });
  op("RandomTarget", [](ActorAi&, const Args& a) -> GraphValue { return AsGraphObject(RandomTarget(AsTargets(Arg(a, 0)))); });
  op("GetRandomCoin", [](ActorAi& ai, const Args& a) -> GraphValue { return AsGraphObject(ai.GetRandomCoin(AsFloat(Arg(a, 0)))); });
  // points, movement and state
  op("GetRandomEscapedMeshPoint", [](ActorAi& ai, const Args& a) -> GraphValue {
    return ai.GetRandomEscapedMeshPoint(AsFloat(Arg(a, 0)), AsFloat(Arg(a, 1)));
  });
  op("speedRate", [](ActorAi& ai, const Args&) -> GraphValue { return ai.speedRate(); });
  op("IsIngameInterfaceReady", [](ActorAi&, const Args&) -> GraphValue { return IsIngameInterfaceReady(); });
  // graph variables: a list is a value in the graph, so SetWeight answers the changed list
  op("GetWeightList", [](ActorAi& ai, const Args& a) -> GraphValue {
    std::optional<std::vector<NameWeight>> list = ai.GetWeightList(AsText(Arg(a, 0)));
    // Empty means there is no such list; the graph can tell this from a list without entries.
    if (!list) return std::monostate{};
    return *list;
  });
  op("SetWeightList", [](ActorAi& ai, const Args& a) -> GraphValue {
    auto* list = std::get_if<std::vector<NameWeight>>(&Arg(a, 1));
    // Refuses anything but a weight list and leaves the variable as it was.
    if (!list) return false;
    ai.SetWeightList(AsText(Arg(a, 0)), *list);
    return true;
  });
  op("SetRangeFloat", [](ActorAi& ai, const Args& a) -> GraphValue {
    ai.SetRangeFloat(AsText(Arg(a, 0)), AsRange(Arg(a, 1)));
    return true;
  });
  op("SetWeight", [](ActorAi&, const Args& a) -> GraphValue {
    auto* list = std::get_if<std::vector<NameWeight>>(&Arg(a, 0));
    if (!list) return std::monostate{};
    // The arguments are read-only, so a copy is changed and returned; the graph's variable changes
    // only if the graph stores the answer. A list of rest 1 and randomWalk 0.3 with "rest" and 0.5
    // comes back as rest 0.5 and randomWalk 0.3.
    std::vector<NameWeight> changed = *list;
    SetWeight(changed, AsText(Arg(a, 1)), AsFloat(Arg(a, 2)));
    return changed;
  });
  op("Log", [](ActorAi& ai, const Args& a) -> GraphValue {
    engine::Log::Info("ActorAi > " + ai.controller->gameObject()->name() + ": " + AsText(Arg(a, 0)));
    return true;
  });
}
