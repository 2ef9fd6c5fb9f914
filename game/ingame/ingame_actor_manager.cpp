#include "game/ingame/ingame_actor_manager.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/ingame/waypoint_route.h"

ENGINE_REGISTER_COMPONENT(IngameActorManager, "IngameActorManager");

void IngameActorManager::EntryPlayer(ActorController* actor) {
  if (!actor) return;
  for (const auto& e : entryPlayers)
    if (e.get() == actor) return;
  entryPlayers.emplace_back(actor);
  actor->onFinished.Add(this, &IngameActorManager::Actor_onFinished);
  if (actor == ActorController::instance()) actor->onNoInput.Add(this, &IngameActorManager::Actor_onNoInput);
  onActorEntry.Invoke(actor);
}

void IngameActorManager::ExitPlayer(ActorController* actor) {
  auto it = std::find_if(entryPlayers.begin(), entryPlayers.end(),
                         [actor](const engine::Ref<ActorController>& r) { return r.get() == actor; });
  if (it == entryPlayers.end()) return;
  entryPlayers.erase(it);
  actor->onFinished.RemoveAll(this);
  actor->onNoInput.RemoveAll(this);
  onActorExit.Invoke(actor);
}

// The match flow that reacts to finishes and idle players is built with the match; the roster
// only keeps its subscriptions.
void IngameActorManager::Actor_onFinished(ActorController* actor) { (void)actor; }
void IngameActorManager::Actor_onNoInput() {}

engine::Transform* IngameActorManager::GetRespawnPoint(int entryIdx, engine::Vector3 lastPosition) {
  if (WaypointRoute* route = respawnPoints.get())
    if (WaypointLink* link = route->RespawnPoint(lastPosition, false, true, true)) return link->transform();
  if (spawnPoints.empty()) return transform();
  std::size_t i = entryIdx >= 0 ? static_cast<std::size_t>(entryIdx) % spawnPoints.size() : 0;
  engine::Transform* t = spawnPoints[i].get();
  return t ? t : transform();
}

engine::Transform* IngameActorManager::GetGoalPoint() {
  if (WaypointRoute* route = respawnPoints.get())
    if (WaypointLink* last = route->Last()) return last->transform();
  engine::Transform* first = spawnPoints.empty() ? nullptr : spawnPoints.front().get();
  return first ? first : transform();
}

void IngameActorManager::LoadSelfPlayer() {
  if (ActorController* self = ActorController::instance()) self->isSyncWait = false;
}

void IngameActorManager::SetUseActionForAllActors(bool use) {
  for (const auto& a : entryPlayers)
    if (a && a->input) a->input->isUseAction = use;
}

void IngameActorManager::SetUseMoveForAllActors(bool use) {
  for (const auto& a : entryPlayers)
    if (a && a->input) a->input->isUseMove = use;
}

void IngameActorManager::OnDestroy() { SingletonBehaviour::OnDestroy(); }

void IngameActorManager::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("respawnPoints", respawnPoints)("spawnPoints", spawnPoints);
}
