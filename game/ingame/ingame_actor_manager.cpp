/*
 * Keeps the list of actors in the stage and turns their single events into events of the whole
 * group. EntryPlayer subscribes to an actor and ExitPlayer undoes it; in between, finishes and
 * failures are passed on, while a coin change just sets a flag that LateUpdate turns into one rank
 * update. Ranking works on a snapshot: RankKeys reads the live actors, and the static RankOrder
 * and RestOrder sort indices into it without touching an actor. Spawning and waiting ask the room
 * through lobby(), which may be null, so they test it first.
 */
#include "game/ingame/ingame_actor_manager.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/nav/nav_mesh.h"
#include "engine/text/format.h"
#include "engine/time/routine.h"
#include "engine/time/time.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_skin_loader.h"
#include "game/core/debug_object.h"
#include "game/ingame/chat_preset_holder.h"
#include "game/ingame/ingame_lobby.h"
#include "game/network/ingame_mode.h"
#include "game/actor/waypoint_route.h"
#include "game/network/photon_sync_id.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/stage_obj.h"

ENGINE_REGISTER_COMPONENT(IngameActorManager, "IngameActorManager");

// The actors, their gimmicks and the room hub sit below the roster: they find it through its
// contract.
namespace {
// The comma expression stores the lambda and yields true, so the constant exists to run that
// assignment during static initialisation. With search false, the answer is null when there is no
// instance yet.
const bool kRosterFinder = (IActorRoster::find = [](bool search) -> IActorRoster* {
  if (search) return IngameActorManager::instance();
  return IngameActorManager::hasInstance() ? IngameActorManager::instance() : nullptr;
}, true);
}  // namespace

using Project::Networking::LobbyMainConnect;


LobbyMainConnect* IngameActorManager::lobby() { return LobbyMainConnect::instance(); }

ActorController* IngameActorManager::Find(const std::string& userId) const {
  for (const auto& a : entryPlayers)
    if (a && a->userId() == userId) return a.get();
  return nullptr;
}

ActorController* IngameActorManager::selfPlayer() const {
  for (const auto& a : entryPlayers)
    if (a && a->isMyself) return a.get();
  return nullptr;
}

// ---- registration ----

void IngameActorManager::EntryPlayer(ActorController* actor) {
  if (!actor) return;
  // An actor already listed is ignored; a second entry would add the handlers again, and one
  // finish would then be reported twice.
  for (const auto& e : entryPlayers)
    if (e.get() == actor) return;
  entryPlayers.emplace_back(actor);
  transformOfEntryPlayers.emplace_back(actor->transform());
  actor->onFinished.Add(this, &IngameActorManager::Actor_onFinished);
  actor->onFailure.Add(this, &IngameActorManager::Actor_onFailure);
  actor->onChangeCoin.Add(this, &IngameActorManager::Actor_onChangeCoin);
  if (actor->isMyself) actor->onNoInput.Add(this, &IngameActorManager::Actor_onNoInput);
  onActorEntry.Invoke(actor);
}

void IngameActorManager::ExitPlayer(ActorController* actor) {
  auto it = std::find_if(entryPlayers.begin(), entryPlayers.end(),
                         [actor](const engine::Ref<ActorController>& r) { return r.get() == actor; });
  if (it == entryPlayers.end()) return;
  // The index is taken before the erase, which invalidates the iterator. With actors A, B, C and B
  // leaving, index 1 goes from both lists and A, C stay aligned.
  const auto index = it - entryPlayers.begin();
  entryPlayers.erase(it);
  if (index < static_cast<std::ptrdiff_t>(transformOfEntryPlayers.size()))
    transformOfEntryPlayers.erase(transformOfEntryPlayers.begin() + index);
  Unsubscribe(actor);
  onActorExit.Invoke(actor);
}

void IngameActorManager::Unsubscribe(ActorController* actor) {
  actor->onFinished.Remove(this, &IngameActorManager::Actor_onFinished);
  actor->onFailure.Remove(this, &IngameActorManager::Actor_onFailure);
  actor->onChangeCoin.Remove(this, &IngameActorManager::Actor_onChangeCoin);
  actor->onNoInput.Remove(this, &IngameActorManager::Actor_onNoInput);
}

void IngameActorManager::Actor_onFinished(ActorController* actor) { onActorFinished.Invoke(actor); }
void IngameActorManager::Actor_onFailure(ActorController* actor, ActorController::FailureType) {
  onActorFailure.Invoke(actor);
}
// The amount is not used. Several coin changes in one frame set the same flag and cost one re-sort
// in LateUpdate.
void IngameActorManager::Actor_onChangeCoin(int) { isUpdateCoin = true; }

void IngameActorManager::Actor_onNoInput() {
  LobbyMainConnect* room = lobby();
  if (DebugObject::IsDebug() || !room || IngameLobby::isError(*room)) return;
  IngameLobby::OnError(*room, "noInputError");
}

// ---- spawning ----

void IngameActorManager::LoadSelfPlayer() {
  LobbyMainConnect* room = lobby();
  if (!room) {
    if (ActorController* self = ActorController::instance()) self->isSyncWait = false;
    return;
  }
  const LobbyMainConnect::EntryPlayer* entry = IngameLobby::SelfEntry(*room);
  if (!entry) {
    engine::Log::Warning("IngameActorManager.LoadSelfPlayer > no entry of the local player");
    return;
  }
  if (ActorController* existing = ActorController::instance(); existing && DebugObject::IsPromotionMode())
    existing->Destroy();
  engine::Transform* point = GetSpawnPoint(entry->index);
  if (!point) return;
  IngameLobby::CreateNetworkPlayer(*room, *entry, point->position(), point->rotation());
}

void IngameActorManager::LoadNpcPlayers() {
  LobbyMainConnect* room = lobby();
  // Just the master creates computer players; if each client did, the room would hold one copy per
  // client.
  if (!room || !IngameLobby::isMaster()) return;
  for (const auto& e : room->entryPlayers) {
    if (!e || !e->IsNpc || !e->IsJoined()) continue;
    engine::Transform* point = GetSpawnPoint(e->index);
    if (!point) continue;
    IngameLobby::CreateNetworkNpc(*room, *e, point->position(), point->rotation());
  }
}

engine::Routine IngameActorManager::PlayerAllLoadWait() {
  // Looks from the room's side: a joined entry whose user id has no actor here. IsAllPlayerReady
  // looks from the actors' side and is true for an empty roster, so the wait needs both tests.
  auto missing = [this] {
    if (LobbyMainConnect* room = lobby())
      for (const LobbyMainConnect::EntryPlayer* e : IngameLobby::joinedEntrys(*room))
        if (!Find(e->userId)) return true;
    return false;
  };
  float limit = kPlayerLoadWait;
  bool dropped = false;
  while (missing() || !IsAllPlayerReady()) {
    // Actors this client made without a network binding do not wait for one.
    for (const auto& a : entryPlayers)
      if (a && a->isSyncWait && !a->isSync() && a->isMine()) a->isSyncWait = false;
    limit -= engine::Time::deltaTime();
    // The flag makes the drop happen once, and the continue tests the condition again in the same
    // frame. If it still fails, for example because a computer player is not ready, the loop keeps
    // waiting with no further limit.
    if (limit <= 0.0f && !dropped) {
      dropped = true;
      DropPlayersNotLoaded();
      continue;
    }
    co_await engine::NextFrame{};
  }
}

void IngameActorManager::DropPlayersNotLoaded() {
  LobbyMainConnect* room = lobby();
  if (!room) return;
  const LobbyMainConnect::EntryPlayer* self = IngameLobby::SelfEntry(*room);
  // Ids are collected first and each entry is looked up again before its drop, so a drop that
  // changes the room's entries cannot leave this loop with a stale pointer.
  std::vector<std::string> late;
  for (const LobbyMainConnect::EntryPlayer* e : IngameLobby::joinedEntrys(*room)) {
    if (e == self || e->IsNpc) continue;
    const ActorController* actor = Find(e->userId);
    if (!actor || !actor->isReady()) late.push_back(e->userId);
  }
  for (const std::string& userId : late)
    if (const LobbyMainConnect::EntryPlayer* e = room->FindEntry(userId))
      room->DropPlayer(*e, "no ready actor within " + std::to_string(static_cast<int>(kPlayerLoadWait)) + " s");
}

bool IngameActorManager::IsAllPlayerReady() const {
  for (const auto& a : entryPlayers) {
    if (!a) return false;
    const auto* e = lobby() ? a->entry() : nullptr;
    // A player who left or was dropped is not waited for.
    if (e && e->state == LobbyMainConnect::PlayerState::Retired) continue;
    if (!a->isReady()) return false;
    // In a room, being ready is not enough: the actor also needs an entry that has joined. Without
    // a room the entry is not looked at and isReady alone decides.
    if (lobby() && (!e || !e->IsJoined())) return false;
  }
  return true;
}

void IngameActorManager::RemoveLocalNpcPlayers() {
  // Collected into a separate list because destroying an actor removes it from entryPlayers, which
  // would invalidate a loop running over that vector.
  std::vector<engine::Ref<ActorController>> npcs;
  for (const auto& a : entryPlayers)
    if (a && a->ai) npcs.push_back(a);
  // The actor's own destroy: it leaves the roster as it goes.
  for (const auto& a : npcs)
    if (a) a->Destroy();
}

// ---- points ----

engine::Transform* IngameActorManager::GetSpawnPoint(int entryIdx) const {
  // With four points, indices 0 to 3 are valid; -1 or 4 logs a warning and gives null. A valid
  // slot whose reference is empty also gives null, without a warning, so callers test the result.
  if (entryIdx < 0 || entryIdx >= static_cast<int>(spawnPoints.size())) {
    engine::Log::Warning(engine::text::Format("IngameActorManager.GetSpawnPoint > no spawn point {0}", entryIdx));
    return nullptr;
  }
  return spawnPoints[static_cast<std::size_t>(entryIdx)].get();
}

engine::Transform* IngameActorManager::GetRespawnPoint(int entryIdx, engine::Vector3 lastPos) {
  if (WaypointRoute* route = respawnPoints.get())
    if (WaypointLink* link = route->RespawnPoint(lastPos, false, true, true)) return link->transform();
  if (engine::Transform* t = GetSpawnPoint(entryIdx)) return t;
  return transform();
}

engine::Transform* IngameActorManager::GetGoalPoint() {
  if (WaypointRoute* route = respawnPoints.get())
    if (WaypointLink* last = route->Last()) return last->transform();
  engine::Transform* first = spawnPoints.empty() ? nullptr : spawnPoints.front().get();
  return first ? first : transform();
}

// ---- ranks ----

std::vector<std::size_t> IngameActorManager::RankOrder(StageObj::StageType stageType, const std::vector<RankKey>& keys) {
  // Sorts from the weakest criterion to the strongest; each stable sort keeps the earlier order
  // among equals. Take a distance stage with seat 0 running at 40, seat 1 running at 90 and seat 2
  // finished first at 70: by distance the order is 1, 2, 0, and the finish sort then moves 2
  // ahead, giving 2, 1, 0.
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Rank 0 means unfinished and is mapped to 100 so that runners sort behind finishers; this holds
  // while real ranks stay below 100.
  auto finish = [&keys](std::size_t i) { return keys[i].finishRank > 0 ? keys[i].finishRank : 100; };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a].entryIdx < keys[b].entryIdx; });
  if (stageType == StageObj::StageType::CoinRace) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a].coins > keys[b].coins; });
  } else {
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].distance > keys[b].distance; });
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return finish(a) < finish(b); });
  return order;
}

std::vector<std::size_t> IngameActorManager::RestOrder(StageObj::StageType stageType, const std::vector<RankKey>& keys) {
  std::vector<std::size_t> rest;
  if (stageType == StageObj::StageType::Unknown) return rest;
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i].isRunning) rest.push_back(i);
  // The seat sort settles ties and is the whole order on stage types without a branch below. On a
  // coin race, seats 0, 1, 2 with 5, 8, 5 coins give 1, 0, 2.
  std::stable_sort(rest.begin(), rest.end(), [&](std::size_t a, std::size_t b) { return keys[a].entryIdx < keys[b].entryIdx; });
  if (stageType == StageObj::StageType::Athletic) {
    std::stable_sort(rest.begin(), rest.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].distance > keys[b].distance; });
  } else if (stageType == StageObj::StageType::CoinRace) {
    std::stable_sort(rest.begin(), rest.end(), [&](std::size_t a, std::size_t b) { return keys[a].coins > keys[b].coins; });
  }
  return rest;
}

// Drops empty references but keeps roster order. RankKeys walks the same result, so key i
// describes the i-th actor returned here.
std::vector<ActorController*> IngameActorManager::Live() const {
  std::vector<ActorController*> out;
  for (const auto& a : entryPlayers)
    if (a) out.push_back(a.get());
  return out;
}

std::vector<IngameActorManager::RankKey> IngameActorManager::RankKeys() const {
  std::vector<RankKey> keys;
  for (ActorController* a : Live()) {
    const auto* e = a->entry();
    RankKey k;
    k.entryIdx = a->entryIdx;
    k.distance = a->distanceTraveled();
    k.coins = a->coinCount;
    k.finishRank = e && e->IsRoundFinished() ? e->scoreStatus.roundRank : 0;
    k.isRunning = e && !e->IsRoundFinished();
    keys.push_back(k);
  }
  return keys;
}

std::vector<ActorController*> IngameActorManager::GetRankOrder() const {
  std::vector<ActorController*> live = Live();
  std::vector<ActorController*> order;
  for (std::size_t i : RankOrder(IngameConfig::stageType(), RankKeys())) order.push_back(live[i]);
  return order;
}

void IngameActorManager::UpdatePlayerRank() {
  int position = 1;
  for (ActorController* a : GetRankOrder()) {
    const auto* e = a->entry();
    // Finishers show their fixed round rank, the rest their place in the order. The place counts
    // finishers too, so behind one finisher the best runner gets 2.
    a->currentRank(e && e->IsRoundFinished() ? e->scoreStatus.roundRank : position);
    ++position;
  }
  onUpdateRank.Invoke();
}

engine::Routine IngameActorManager::UpdatePlayerRankTask() {
  // Coin changes trigger an update by themselves; distance has no such trigger here, so it is
  // polled twice a second. The loop itself has no exit.
  while (true) {
    UpdatePlayerRank();
    co_await engine::Seconds{0.5f};
  }
}

std::vector<int32_t> IngameActorManager::GetRestUserIdsInRankOrder() const {
  std::vector<ActorController*> live = Live();
  std::vector<int32_t> ids;
  for (std::size_t i : RestOrder(IngameConfig::stageType(), RankKeys())) ids.push_back(live[i]->syncId());
  return ids;
}

// ---- all actors ----

void IngameActorManager::SetUseActionForAllActors(bool use) {
  for (const auto& a : entryPlayers)
    if (a && a->input) a->input->isUseAction = use;
}

void IngameActorManager::SetUseMoveForAllActors(bool use) {
  for (const auto& a : entryPlayers)
    if (a && a->input) a->input->isUseMove = use;
}

void IngameActorManager::SaveAllChatAiPresets() {
  // Every staff's conversation, in the roster or not: the park's staff stand in the scene and are
  // nobody's entry.
  for (IChatPresetHolder* preset : engine::FindObjectsOfType<IChatPresetHolder>()) preset->SavePreset();
}

void IngameActorManager::InstanceTestNpc() {
  if (spawnPoints.empty()) return;
  const auto& skins = CollectionData::instance().actorCollection.items();
  std::string skinId;
  if (skins.size() > 1) skinId = skins[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(skins.size()) - 1))]->id;
  const int level = engine::Random::Range(1, 11);
  // Wraps around when there are more actors than points: five actors and four points give index 1.
  const int index = static_cast<int>(entryPlayers.size() % spawnPoints.size());
  engine::Transform* point = GetSpawnPoint(index);
  if (!point) return;
  auto t = engine::Resources::LoadTemplate(npcTemplate);
  if (!t) {
    engine::Log::Warning("IngameActorManager.InstanceTestNpc > no template '" + npcTemplate + "'");
    return;
  }
  engine::SceneObject* obj = engine::Instantiate(*t, point->position(), point->rotation());
  auto* actor = obj->GetComponentInChildren<ActorController>(true);
  if (!actor) return;
  if (actor->skinLoader && !skinId.empty()) actor->skinLoader->ChangeSkin(skinId);
  if (actor->ai) actor->ai->cpuLevel(level);
  actor->AppendSyncId(Project::Networking::PhotonSyncId::NewId());
}

// ---- lifecycle ----

void IngameActorManager::Start() {
  engine::NavMeshTriangulation mesh = engine::NavMesh::CalculateTriangulation();
  // The mesh is read once, so random points reflect the navigation mesh as it was at Start.
  navmeshRandomPoint->SetTriangulation(std::move(mesh.indices), std::move(mesh.vertices));
}

void IngameActorManager::LateUpdate() {
  if (!isUpdateCoin) return;
  // Cleared before the work, so a coin change raised by a listener is kept for the next frame.
  // Ranks come first, so onUpdateCoin listeners read places that match the coins.
  isUpdateCoin = false;
  UpdatePlayerRank();
  onUpdateCoin.Invoke();
}

void IngameActorManager::OnDestroy() {
  // Actors can outlive the manager; handlers left on them would then be called on a destroyed
  // object.
  for (const auto& a : entryPlayers)
    if (a) Unsubscribe(a.get());
  ClientSingleton::OnDestroy();
}

void IngameActorManager::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  v("respawnPoints", respawnPoints)("spawnPoints", spawnPoints)("npcTemplate", npcTemplate);
}
