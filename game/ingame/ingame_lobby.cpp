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
#include "game/ingame/ingame_mode.h"
#include "game/network/actor_net_connector.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_connector.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

namespace {

using Lobby = IngameLobby::Lobby;
using Entry = IngameLobby::Entry;

// What the match keeps per room: its error state and the battle match's survival rank.
struct RoomState {
  bool isError = false;
  bool isErrorResult = false;
  int roundDeadline = 0;
  engine::Event<const std::string&> onError;
  engine::Event<> onErrorCompleted;
};

std::map<const Lobby*, std::unique_ptr<RoomState>>& States() {
  static std::map<const Lobby*, std::unique_ptr<RoomState>> states;
  return states;
}

RoomState& State(const Lobby& lobby) {
  auto& slot = States()[&lobby];
  if (!slot) slot = std::make_unique<RoomState>();
  return *slot;
}

// The score snapshots taken at each round's start, per entry.
std::map<const Entry*, IngameLobby::ScoreStatus>& Snapshots() {
  static std::map<const Entry*, IngameLobby::ScoreStatus> snapshots;
  return snapshots;
}

constexpr const char* kPlayerTemplate = "actors/Player";
constexpr const char* kComputerTemplate = "actors/ComputerPlayer";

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
    engine::Destroy(obj);
    return nullptr;
  }
  actor->isMyself = myself;
  actor->userId(entry.userId);
  actor->entryIdx = entry.index;
  return actor;
}

bool IsStage(StageObj::StageType type) { return IngameConfig::stageType() == type; }

void AddLine(IngameLobby::ScoreStatus& s, std::string name, std::string displayName, int value, bool isScore) {
  s.history.push_back({std::move(name), std::move(displayName), value, isScore});
}

std::string RoundName(const Lobby& lobby, int round) {
  if (IngameLobby::IsFinalRound(lobby, round)) return LocalizationString::GetUIText("finalRound");
  return LocalizationString::GetUIText("round") + engine::text::Format(" {0}", round);
}

}  // namespace

// ---- the room's errors ----

bool IngameLobby::isError(const Lobby& lobby) { return State(lobby).isError; }
engine::Event<const std::string&>& IngameLobby::onError(const Lobby& lobby) { return State(lobby).onError; }
engine::Event<>& IngameLobby::onErrorCompleted(const Lobby& lobby) { return State(lobby).onErrorCompleted; }

void IngameLobby::OnError(Lobby& lobby, const std::string& errorKey) {
  RoomState& s = State(lobby);
  if (s.isError) return;
  s.isError = true;
  engine::Log::Warning("IngameLobby.OnError > " + errorKey);
  s.onError.Invoke(errorKey);
  s.onErrorCompleted.Invoke();
}

bool IngameLobby::isErrorResult(const Lobby& lobby) { return State(lobby).isErrorResult; }
void IngameLobby::SetErrorResult(Lobby& lobby, bool value) { State(lobby).isErrorResult = value; }

void IngameLobby::DisconnectAndDestroy(Lobby& lobby, bool autoDestroy, std::function<void()> onDisconnected) {
  if (autoDestroy) {
    for (const auto& e : lobby.entryPlayers) Snapshots().erase(e.get());
    States().erase(&lobby);
  }
  if (Project::Networking::PhotonManager* net = lobby.net.get()) {
    // The access layer destroys its object (which carries the hub) when asked to.
    net->DisconnectAndDestroy(autoDestroy, std::move(onDisconnected));
    return;
  }
  if (autoDestroy) engine::Destroy(lobby.gameObject());
  if (onDisconnected) onDisconnected();
}

bool IngameLobby::isMaster() {
  return !Project::Networking::PhotonManager::isConnected() || Project::Networking::PhotonManager::isMaster();
}

// ---- entries and states ----

std::vector<Entry*> IngameLobby::joinedEntrys(const Lobby& lobby) {
  std::vector<Entry*> out;
  for (const auto& e : lobby.entryPlayers)
    if (e && e->IsJoined()) out.push_back(e.get());
  return out;
}

int IngameLobby::joinedEntryCount(const Lobby& lobby) { return static_cast<int>(joinedEntrys(lobby).size()); }

Entry* IngameLobby::SelfEntry(Lobby& lobby) {
  // In a room the access layer knows this client's user; offline the backend's id names it.
  if (Project::Networking::PhotonManager::inRoom())
    if (Entry* e = lobby.FindEntry(Project::Networking::PhotonManager::localUserId())) return e;
  if (Entry* e = lobby.SelfEntry()) return e;
  if (ActorController* self = ActorController::instance())
    if (Entry* e = lobby.FindEntry(self->userId())) return e;
  for (const auto& e : lobby.entryPlayers)
    if (e && e->photonPlayer && e->photonPlayer->isLocal) return e.get();
  return nullptr;
}

void IngameLobby::SetPlayerState(Lobby& lobby, PlayerState state) {
  if (Entry* self = SelfEntry(lobby)) self->state = state;
}

bool IngameLobby::IsAllPlayerState(Lobby& lobby, PlayerState state) {
  const Entry* self = SelfEntry(lobby);
  for (Entry* e : joinedEntrys(lobby)) {
    if (e->IsNpc || !e->photonPlayer) continue;
    if (e == self && e->state != state) return false;
  }
  return true;
}

// ---- spawning ----

ActorController* IngameLobby::CreateNetworkPlayer(Lobby& lobby, const Entry& entry, engine::Vector3 position,
                                                  engine::Quaternion rotation) {
  using Project::Networking::PhotonManager;
  if (!PhotonManager::onlineMode() || !PhotonManager::inRoom())
    return SpawnActor(kPlayerTemplate, entry, position, rotation, true);
  // In a room on a server the actor link makes the player on every client.
  auto path = Project::Networking::PhotonSyncConnector::TemplatePath(lobby.playerTemplateName);
  engine::SceneObject* link = path ? PhotonManager::Instantiate(*path, position, rotation) : nullptr;
  auto* connector = link ? link->GetComponent<Project::Networking::ActorNetConnector>() : nullptr;
  if (!connector) {
    engine::Log::Warning("IngameLobby.CreateNetworkPlayer > no actor link '" + lobby.playerTemplateName + "'");
    return nullptr;
  }
  connector->RpcInitalize(entry.userId);
  return connector->instanceTarget.get();
}

ActorController* IngameLobby::CreateNetworkNpc(Lobby&, const Entry& entry, engine::Vector3 position,
                                               engine::Quaternion rotation) {
  return SpawnActor(kComputerTemplate, entry, position, rotation, false);
}

// ---- round rules ----

int IngameLobby::score(const ScoreStatus& status) {
  int sum = 0;
  for (const auto& line : status.history)
    if (line.isScore) sum += line.value;
  return sum;
}

int IngameLobby::roundDeadline(const Lobby& lobby) { return State(lobby).roundDeadline; }
void IngameLobby::roundDeadline(Lobby& lobby, int value) { State(lobby).roundDeadline = value; }

int IngameLobby::GetRoundRank(const Lobby& lobby, bool isClear, bool isAddRank) {
  std::vector<Entry*> joined = joinedEntrys(lobby);
  std::vector<Entry*> finished;
  for (Entry* e : joined)
    if (e->scoreStatus.roundRank > 0) finished.push_back(e);
  const int nbJoined = static_cast<int>(joined.size());
  if (finished.empty()) return isClear ? 1 : nbJoined;
  if (isClear) {
    int cleared = 0;
    int highest = 0;
    for (Entry* e : finished)
      if (e->scoreStatus.IsRoundClear) {
        ++cleared;
        highest = std::max(highest, e->scoreStatus.roundRank);
      }
    if (isAddRank) return cleared + 1;
    return cleared == 0 ? 1 : highest;
  }
  int lowestFailed = 0;
  for (Entry* e : finished)
    if (!e->scoreStatus.IsRoundClear)
      lowestFailed = lowestFailed == 0 ? e->scoreStatus.roundRank : std::min(lowestFailed, e->scoreStatus.roundRank);
  return lowestFailed == 0 ? nbJoined : lowestFailed - 1;
}

bool IngameLobby::AddFinishUser(Lobby& lobby, const std::string& userId, std::int64_t timeMs, int distance,
                                int fallCount, bool isClear, bool isAddRank) {
  Entry* entry = lobby.FindEntry(userId);
  if (!entry || entry->scoreStatus.roundRank > 0) return false;
  const int rank = GetRoundRank(lobby, isClear, isAddRank);
  const IngameMode mode = IngameConfig::gameMode;
  const bool single = IngameConfig::IsSingleGameMode(mode);
  if (!isClear && (mode == IngameMode::BattleMatch || single)) entry->IsAlive = false;
  ScoreStatus& s = entry->scoreStatus;
  s.IsRoundClear = isClear;
  s.roundRank = rank;
  const IngameConfig::ScoreData table = IngameConfig::GetGameModeScore(mode);
  const int round = lobby.roomStatus.roundCount + 1;
  if (!single) {
    int points = table.GetScore(rank, joinedEntryCount(lobby));
    AddLine(s, engine::text::Format("round{0}", round), RoundName(lobby, round), points, true);
    if (isClear && entry->IsAlive && table.clearBonus > 0)
      AddLine(s, engine::text::Format("round{0} clearBonus", round),
              RoundName(lobby, round) + " " + LocalizationString::GetUIText("clearBonus"), table.clearBonus, true);
  } else if (isClear && table.clearBonus > 0) {
    auto it = std::find_if(s.history.begin(), s.history.end(), [](const auto& l) { return l.name == "clearBonus"; });
    if (it == s.history.end()) {
      AddLine(s, "clearBonus", LocalizationString::GetUIText("clearBonus"), 0, false);
      it = s.history.end() - 1;
    }
    it->value += table.clearBonus;
  }
  s.totalTimeMs += timeMs;
  s.totalDistance += distance;
  s.totalFallCount += fallCount;
  return true;
}

void IngameLobby::FinishRestUsers(Lobby& lobby, const std::vector<std::string>& userIds) {
  const StageObj* stage = IngameConfig::instance() ? IngameConfig::instance()->stageObj : nullptr;
  const std::int64_t stageTime =
      stage ? static_cast<std::int64_t>(stage->GetStageTime(IsFinalRound(lobby))) * 1000 : 0;
  switch (IngameConfig::stageType()) {
    case StageObj::StageType::Athletic:
      for (auto it = userIds.rbegin(); it != userIds.rend(); ++it) {
        ActorController* actor = ActorController::Find(*it);
        int distance = actor ? static_cast<int>(actor->distanceTraveled()) : 0;
        int falls = actor ? actor->fallCount : 0;
        AddFinishUser(lobby, *it, stageTime, distance, falls, false, true);
      }
      break;
    case StageObj::StageType::CoinRace:
      for (auto it = userIds.rbegin(); it != userIds.rend(); ++it) AddFinishUser(lobby, *it, stageTime, 0, 0, false, true);
      break;
    case StageObj::StageType::Survive:
      for (const auto& id : userIds) AddFinishUser(lobby, id, 0, 0, 0, true, false);
      break;
    case StageObj::StageType::Unknown: break;
  }
}

void IngameLobby::CalcScores(Lobby& lobby) {
  lobby.roomStatus.roundCount += 1;
  const IngameMode mode = IngameConfig::gameMode;
  if (mode == IngameMode::PointMatch) {
    std::vector<Entry*> order;
    for (const auto& e : lobby.entryPlayers)
      if (e) order.push_back(e.get());
    std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
      int sa = score(a->scoreStatus), sb = score(b->scoreStatus);
      if (sa != sb) return sa > sb;
      return a->scoreStatus.totalTimeMs < b->scoreStatus.totalTimeMs;
    });
    for (std::size_t i = 0; i < order.size(); ++i) order[i]->scoreStatus.rank = static_cast<int>(i) + 1;
  } else if (mode == IngameMode::BattleMatch) {
    for (const auto& e : lobby.entryPlayers)
      if (e) e->scoreStatus.rank = e->scoreStatus.roundRank;
  }
  if (!IsFinishRound(lobby)) return;
  for (const auto& e : lobby.entryPlayers)
    if (e && e->scoreStatus.rank == 1) {
      AddLine(e->scoreStatus, "1stBonus", LocalizationString::GetUIText("1stBonus"), 20, true);
      break;
    }
  if (Entry* self = SelfEntry(lobby)) {
    if (mode == IngameMode::Challenge)
      AddLine(self->scoreStatus, "distance", LocalizationString::GetUIText("distance"), self->scoreStatus.totalDistance,
              false);
    AddLine(self->scoreStatus, "playBonus", LocalizationString::GetUIText("playBonus"), 10, false);
  }
}

bool IngameLobby::IsFinishRound(Lobby& lobby) {
  if (Entry* self = SelfEntry(lobby); self && !self->IsAlive) return true;
  switch (IngameConfig::gameMode) {
    case IngameMode::PointMatch: return lobby.roomStatus.roundCount >= pointRaceRound;
    case IngameMode::BattleMatch: {
      int alive = 0;
      for (Entry* e : joinedEntrys(lobby))
        if (e->IsAlive) ++alive;
      return alive < 2;
    }
    case IngameMode::Challenge: return false;
    default: return true;
  }
}

bool IngameLobby::IsFinalRound(const Lobby& lobby, int round) {
  switch (IngameConfig::gameMode) {
    case IngameMode::PointMatch: return round >= pointRaceRound;
    case IngameMode::BattleMatch: return roundDeadline(lobby) < 2;
    case IngameMode::Single:
    case IngameMode::Challenge: return false;
    default: return true;
  }
}

bool IngameLobby::IsFinishCondition(const Lobby& lobby) {
  int active = 0;
  int cleared = 0;
  for (Entry* e : joinedEntrys(lobby)) {
    if (e->IsAlive && !e->IsRoundFinished()) ++active;
    if (e->scoreStatus.IsRoundClear) ++cleared;
  }
  const bool survive = IsStage(StageObj::StageType::Survive);
  if (survive ? active <= 1 : active == 0) return true;
  if (IngameConfig::gameMode == IngameMode::BattleMatch) {
    const int deadline = roundDeadline(lobby);
    if (deadline <= 0) return false;
    return survive ? deadline >= active : cleared >= deadline;
  }
  return false;
}

void IngameLobby::UpdateRetiredUsers(Lobby& lobby) {
  if (IngameConfig::gameMode != IngameMode::BattleMatch) return;
  for (const auto& e : lobby.entryPlayers)
    if (e && !e->IsAlive) e->state = PlayerState::Retired;
}

void IngameLobby::ResetRoundScores(Lobby& lobby) {
  for (const auto& e : lobby.entryPlayers) {
    if (!e) continue;
    e->scoreStatus.roundRank = 0;
    e->scoreStatus.IsRoundClear = false;
    e->scoreStatus.lastScore = score(e->scoreStatus);
    PushScore(*e);
  }
}

void IngameLobby::ResetScores(Lobby& lobby) {
  for (const auto& e : lobby.entryPlayers)
    if (e) e->scoreStatus = ScoreStatus{};
}

void IngameLobby::PushScore(Entry& entry) { Snapshots()[&entry] = entry.scoreStatus; }

void IngameLobby::PopScore(Entry& entry) {
  const std::int64_t kept = entry.scoreStatus.totalTimeMs;
  auto it = Snapshots().find(&entry);
  entry.scoreStatus = it != Snapshots().end() ? it->second : ScoreStatus{};
  entry.scoreStatus.totalTimeMs = kept;
}

// ---- rooms without a server ----

Lobby* IngameLobby::CreateOfflineRoom(const std::string& selfUserId) {
  using Project::Networking::PhotonManager;
  engine::SceneObject* obj = engine::SceneObject::Create("lobbyMainConnection");
  // An offline session joins a local room at once; raised events come back to this client.
  auto* net = obj->AddComponent<PhotonManager>();
  net->isOfflineMode = true;
  net->SetUserId(selfUserId);
  net->Connect("");
  PhotonManager::RoomOption option;
  option.roomId = IngameConfig::GetGameModeTypeName(IngameConfig::gameMode);
  option.maxPlayers = 1;
  net->CreateRoom(option);
  if (!PhotonManager::inRoom()) engine::Log::Warning("IngameLobby.CreateOfflineRoom > the offline room did not open");
  auto* lobby = obj->AddComponent<Lobby>();
  auto self = std::make_shared<Entry>();
  self->userId = selfUserId;
  self->index = 0;
  self->state = PlayerState::Ready;
  if (const Project::Networking::Player* local = PhotonManager::localPlayer()) {
    self->photonPlayer = *local;
  } else {
    Project::Networking::Player player;
    player.userId = selfUserId;
    player.isLocal = true;
    self->photonPlayer = player;
  }
  lobby->entryPlayers.push_back(self);
  return lobby;
}

void IngameLobby::FillComputerPlayers(Lobby& lobby, int entries) {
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
