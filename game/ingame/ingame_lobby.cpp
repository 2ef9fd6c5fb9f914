/*
 * Hands the match's requests to the room hub, and does work of its own where the hub alone does
 * not answer: finding the local entry, spawning actors and building a room without a server. The
 * state lives in the hub's entries and room status, so the functions are static and keep nothing
 * between calls. Spawning asks PhotonManager whether a server is in play and takes either a local
 * or a networked path. For an offline stage CreateOfflineRoom comes first, and FillComputerPlayers
 * can then seat computer players behind the local one.
 */
#include "game/ingame/ingame_lobby.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/text/format.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_controller.h"
#include "game/core/localization_string.h"
#include "game/network/ingame_mode.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_connector.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"
#include "game/room_hub/actor_net_connector.h"

namespace {

using Lobby = IngameLobby::Lobby;
using Entry = IngameLobby::Entry;

constexpr const char* kPlayerTemplate = "actors/Player";
constexpr const char* kComputerTemplate = "actors/ComputerPlayer";

// Makes an actor on this client alone. The identity is written after Instantiate returns, so code
// that runs while the object is being made cannot read it yet. A missing template, or one without
// an actor, gives null, and the two Create functions below pass that null on to their caller.
ActorController* SpawnActor(const char* templateName, const Entry& entry, engine::Vector3 position,
                            engine::Quaternion rotation, bool myself) {
  auto t = engine::Resources::LoadTemplate(templateName);
  if (!t) {
    engine::Log::Warning(std::string("IngameLobby.Spawn > no template '") + templateName + "'");
    return nullptr;
  }
  engine::SceneObject* obj = engine::Instantiate(*t, position, rotation);
  auto* actor = obj->GetComponentInChildren<ActorController>(true);
  if (!actor) {
    engine::Log::Warning(std::string("IngameLobby.Spawn > template '") + templateName + "' has no actor");
    // The instance already exists at this point; without this call an object with no actor would
    // stay behind.
    engine::Destroy(obj);
    return nullptr;
  }
  actor->isMyself = myself;
  actor->userId(entry.userId);
  actor->entryIdx = entry.index;
  return actor;
}

}  // namespace

// ---- the room's errors ----

bool IngameLobby::isError(const Lobby& lobby) { return lobby.isError; }
engine::Event<const std::string&>& IngameLobby::onError(Lobby& lobby) { return lobby.onError; }
engine::Event<>& IngameLobby::onErrorCompleted(Lobby& lobby) { return lobby.onErrorCompleted; }
void IngameLobby::OnError(Lobby& lobby, const std::string& errorKey) { lobby.OnError(errorKey); }
bool IngameLobby::isErrorResult(const Lobby& lobby) { return lobby.roomStatus.isErrorResult; }
void IngameLobby::SetErrorResult(Lobby& lobby, bool value) { lobby.roomStatus.isErrorResult = value; }

void IngameLobby::DisconnectAndDestroy(Lobby& lobby, bool autoDestroy, std::function<void()> onDisconnected) {
  // The shortcut needs both conditions. Without an access layer but with autoDestroy false, the
  // request still goes to the hub, which then decides what to do with the callback.
  if (!lobby.net && autoDestroy) {
    // Nothing to disconnect: the hub alone goes.
    engine::Destroy(lobby.gameObject());
    // The callback runs after the hub's object was given up, so it must not rely on the lobby.
    if (onDisconnected) onDisconnected();
    return;
  }
  // The access layer destroys its object (which carries the hub) when asked to.
  lobby.DisconnectAndDestroy(autoDestroy, std::move(onDisconnected));
}

// With no connection there is no other client to decide, so the answer is true and master-only
// steps still run offline.
bool IngameLobby::isMaster() {
  return !Project::Networking::PhotonManager::isConnected() || Project::Networking::PhotonManager::isMaster();
}

// ---- entries and states ----

std::vector<Entry*> IngameLobby::joinedEntrys(const Lobby& lobby) { return lobby.joinedEntrys(); }
int IngameLobby::joinedEntryCount(const Lobby& lobby) { return lobby.joinedEntryCount(); }

// Tries four sources in turn and returns the first match: the connection's user id, the hub's own
// answer, the local actor's user id, then the entry whose network player is marked local. A miss
// falls through to the next source. The hub's list owns the returned entry, so the pointer must
// not outlive it, and callers must expect null.
Entry* IngameLobby::SelfEntry(Lobby& lobby) {
  // In a room the access layer knows this client's user; offline the backend's id names it.
  if (Project::Networking::PhotonManager::inRoom())
    if (Entry* e = lobby.FindEntry(Project::Networking::PhotonManager::localUserId())) return e;
  if (Entry* e = lobby.SelfEntry()) return e;
  if (ActorController* self = ActorController::instance())
    if (Entry* e = lobby.FindEntry(self->userId())) return e;
  // Entries can be null or lack a network player, as the computer players made below do, so both
  // are tested before the flag is read.
  for (const auto& e : lobby.entryPlayers)
    if (e && e->photonPlayer && e->photonPlayer->isLocal) return e.get();
  return nullptr;
}

// This is a plain function that returns the hub's routine, not a routine itself. The local entry
// therefore changes at the moment of the call, even if the caller awaits the result later.
engine::Routine IngameLobby::WaitPlayerState(Lobby& lobby, PlayerState state, std::function<void()> onLimitOver,
                                             float limit) {
  if (Entry* self = SelfEntry(lobby)) self->state = state;
  // A member who does not come is dropped at the limit, not the match.
  return lobby.WaitPlayerState(state, std::move(onLimitOver), limit, true);
}

// ---- spawning ----

ActorController* IngameLobby::CreateNetworkPlayer(Lobby& lobby, const Entry& entry, engine::Vector3 position,
                                                  engine::Quaternion rotation) {
  using Project::Networking::PhotonManager;
  // Offline the actor is this client's alone; in a room on a server the actor link makes it on
  // every client.
  if (!PhotonManager::onlineMode() || !PhotonManager::inRoom())
    return SpawnActor(kPlayerTemplate, entry, position, rotation, true);
  // The hub receives only the user id and the placement; unlike SpawnActor, nothing is written to
  // the actor here. The result is null when there is no connector or when it holds no actor yet.
  auto* connector = lobby.CreateNetworkPlayer(entry.userId, position, rotation);
  return connector ? connector->instanceTarget.get() : nullptr;
}

// Takes the same two paths as CreateNetworkPlayer. The local path passes false for isMyself, so a
// computer player is not taken for this client's own player.
ActorController* IngameLobby::CreateNetworkNpc(Lobby& lobby, const Entry& entry, engine::Vector3 position,
                                               engine::Quaternion rotation) {
  using Project::Networking::PhotonManager;
  if (!PhotonManager::onlineMode() || !PhotonManager::inRoom())
    return SpawnActor(kComputerTemplate, entry, position, rotation, false);
  auto* connector = lobby.CreateNetworkNpc(entry.userId, position, rotation);
  return connector ? connector->instanceTarget.get() : nullptr;
}

// ---- round rules ----

int IngameLobby::score(const ScoreStatus& status) { return status.score(); }
int IngameLobby::roundDeadline(const Lobby& lobby) { return lobby.roomStatus.roundDeadline; }
void IngameLobby::roundDeadline(Lobby& lobby, int value) { lobby.roomStatus.roundDeadline = value; }
int IngameLobby::GetRoundRank(const Lobby& lobby, bool isClear, bool isAddRank) {
  return lobby.GetRoundRank(isClear, isAddRank);
}
bool IngameLobby::AddFinishUser(Lobby& lobby, const std::string& userId, std::int64_t timeMs, int distance,
                                int fallCount, bool isClear, bool isAddRank) {
  return lobby.AddFinishUser(userId, timeMs, distance, fallCount, isClear, isAddRank);
}
void IngameLobby::FinishRestUsers(Lobby& lobby, const std::vector<std::string>& userIds) {
  lobby.FinishRestUsers(userIds);
}
void IngameLobby::CalcScores(Lobby& lobby) { lobby.CalcScores(); }
bool IngameLobby::IsFinishRound(Lobby& lobby) { return lobby.IsFinishRound(); }
bool IngameLobby::IsFinalRound(const Lobby& lobby, int round) { return lobby.IsFinalRound(round); }
bool IngameLobby::IsFinishCondition(const Lobby& lobby) { return lobby.IsFinishCondition(); }
void IngameLobby::UpdateRetiredUsers(Lobby& lobby) { lobby.UpdateRetiredUsers(); }
void IngameLobby::ResetRoundScores(Lobby& lobby) { lobby.ResetRoundScores(); }
void IngameLobby::ResetScores(Lobby& lobby) { lobby.ResetScores(); }
void IngameLobby::PushScore(Entry& entry) { entry.PushScore(); }
void IngameLobby::PopScore(Entry& entry) { entry.PopScore(); }

// ---- rooms without a server ----

Lobby* IngameLobby::CreateOfflineRoom(const std::string& selfUserId) {
  using Project::Networking::PhotonManager;
  // The connection and the hub share this one object, so destroying it removes both.
  engine::SceneObject* obj = engine::SceneObject::Create("lobbyMainConnection");
  // An offline session joins a local room at once; raised events come back to this client.
  auto* net = obj->AddComponent<PhotonManager>();
  // The offline mode and the user id are set before Connect, so the session opens with both known.
  net->isOfflineMode = true;
  net->SetUserId(selfUserId);
  net->Connect("");
  PhotonManager::RoomOption option;
  option.roomId = IngameConfig::GetGameModeTypeName(IngameConfig::gameMode);
  option.maxPlayers = 1;
  net->CreateRoom(option);
  // A room that did not open is only logged. The hub and the entry are still built, so the caller
  // gets a lobby in either case.
  if (!PhotonManager::inRoom()) engine::Log::Warning("IngameLobby.CreateOfflineRoom > the offline room did not open");
  auto* lobby = obj->AddComponent<Lobby>();
  auto self = std::make_shared<Entry>();
  self->userId = selfUserId;
  self->index = 0;
  self->state = PlayerState::Ready;
  // The entry must carry a network player marked local, because that mark is the last thing
  // SelfEntry looks for. If the connection offers none, one is made from the user id.
  if (const Project::Networking::Player* local = PhotonManager::localPlayer()) {
    self->photonPlayer = *local;
  } else {
    Project::Networking::Player player;
    player.userId = selfUserId;
    player.isLocal = true;
    self->photonPlayer = player;
  }
  lobby->entryPlayers.push_back(self);
  // As the matching leaves it: a player leaving now retires and keeps its entry and scores.
  lobby->SetMatchStart();
  return lobby;
}

// Appends entries until the list holds the asked number; a list that is already that long stays as
// it is. With one player seated and entries at 4, it adds npc01, npc02 and npc03 at indexes 1, 2
// and 3.
void IngameLobby::FillComputerPlayers(Lobby& lobby, int entries) {
  // Numbering continues from the list's size, so the new indexes are free only while the existing
  // entries use 0 up to size minus one.
  int next = static_cast<int>(lobby.entryPlayers.size());
  while (static_cast<int>(lobby.entryPlayers.size()) < entries) {
    auto npc = std::make_shared<Entry>();
    npc->IsNpc = true;
    npc->userId = engine::text::Format("npc{0:00}", next);
    npc->index = next;
    npc->state = PlayerState::Ready;
    lobby.entryPlayers.push_back(npc);
    ++next;
  }
}
