/*
 * Stands between the match screens and the room hub. CreateOrJoinRoom finds or instantiates the
 * hub, attaches the forwarders and only then awaits the search, so no early event is lost. The hub
 * is looked up per client: the public methods open a scope with Here() around each lookup, and the
 * routine closes its scope before it waits. callbackEnabled_ is the shared record of whether the
 * forwarders were asked for, and OnDestroy uses it to take them off again.
 */
#include "game/room_hub/match_making.h"

#include <memory>
#include <utility>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/math/random.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_ranking.h"
#include "game/core/list_helper.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/match_timer.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::MatchMaking, "MatchMaking");

namespace Project::Networking {

// ---- the hub and its events ----

LobbyMainConnect* MatchMaking::lobby() const {
  auto scope = Here();
  return LobbyMainConnect::instance();
}

// Opens no client scope of its own, so the caller must hold one. After instantiating, the hub is
// looked up again, so the result is null if the template did not bring a registered hub.
LobbyMainConnect* MatchMaking::CreateLobby() {
  if (LobbyMainConnect* hub = LobbyMainConnect::instance()) return hub;
  auto t = engine::Resources::LoadTemplate(lobbyTemplateName);
  if (!t) {
    engine::Log::Warning("MatchMaking.CreateLobby > no template '" + lobbyTemplateName + "'");
    return nullptr;
  }
  engine::Instantiate(*t);
  return LobbyMainConnect::instance();
}

engine::Routine MatchMaking::CreateOrJoinRoom(bool offlineMode) {
  LobbyMainConnect* hub = nullptr;
  {
    auto scope = Here();
    // Read before CreateLobby, since afterwards a hub exists in either case.
    const bool made = !LobbyMainConnect::instance();
    hub = CreateLobby();
    // A new hub's events reach the screens before its search starts; so do those of a hub
    // that was there already (a party's room, which becomes the match room).
    if (made) callbackEnabled_ = false;
    // This returns at once if the flag is already true, as it may be from an earlier hub. Hence
    // the reset above for a new one: without it the new hub would get no forwarders.
    SetEventCallbacks(true);
    if (!hub) co_return;
  }
  co_await hub->CreateOrJoinMatchRoom(offlineMode);
}

// The flag records the last request, not what was actually attached. A hub or timer that does not
// exist yet is passed over, and repeating the same request does nothing, which also keeps handlers
// from being added twice.
void MatchMaking::SetEventCallbacks(bool enable) {
  if (enable == callbackEnabled_) return;
  callbackEnabled_ = enable;
  auto scope = Here();
  if (LobbyMainConnect* hub = LobbyMainConnect::instance()) {
    if (enable) {
      hub->onError.Add(this, &MatchMaking::LobbyMainConnect_onError);
      hub->onErrorCompleted.Add(this, &MatchMaking::LobbyMainConnect_onErrorCompleted);
      hub->onJoinRoom.Add(this, &MatchMaking::LobbyMainConnect_onJoinRoom);
      hub->onEntryPlayer.Add(this, &MatchMaking::LobbyMainConnect_onEntryPlayer);
      hub->onUpdateRoomProperty.Add(this, &MatchMaking::LobbyMainConnect_onUpdateRoomProperty);
    } else {
      hub->onError.Remove(this, &MatchMaking::LobbyMainConnect_onError);
      hub->onErrorCompleted.Remove(this, &MatchMaking::LobbyMainConnect_onErrorCompleted);
      hub->onJoinRoom.Remove(this, &MatchMaking::LobbyMainConnect_onJoinRoom);
      hub->onEntryPlayer.Remove(this, &MatchMaking::LobbyMainConnect_onEntryPlayer);
      hub->onUpdateRoomProperty.Remove(this, &MatchMaking::LobbyMainConnect_onUpdateRoomProperty);
    }
  }
  if (MatchTimer* timer = MatchTimer::instance()) {
    if (enable) {
      timer->onMatchTimeout.Add(this, &MatchMaking::MatchTimer_onMatchTimeout);
    } else {
      timer->onMatchTimeout.Remove(this, &MatchMaking::MatchTimer_onMatchTimeout);
    }
  }
}

void MatchMaking::LobbyMainConnect_onError(const std::string&) {
  // Set before the event goes out, so a listener that asks isError() already gets true.
  isError_ = true;
  onError.Invoke();
}

// ---- the match size ----

bool MatchMaking::inRoom() const {
  auto scope = Here();
  LobbyMainConnect* hub = LobbyMainConnect::instance();
  return hub && hub->inRoom();
}

bool MatchMaking::isMaster() const {
  auto scope = Here();
  return PhotonManager::isMaster();
}

int MatchMaking::matchingMinCount() const { return IngameConfig::minEntryPlayer(); }
int MatchMaking::matchingMaxCount() const { return IngameConfig::maxEntryPlayer(); }

int MatchMaking::InRoomPlayerCount() const {
  auto scope = Here();
  LobbyMainConnect* hub = LobbyMainConnect::instance();
  // Without a hub nobody counts as present, so the checks for enough players fail as long as the
  // limits are above 0.
  return hub ? hub->joinedEntryCount() : 0;
}

// ---- computer players from the ranking ----

engine::Routine MatchMaking::CreateNpcProfilesFormRanking(
    std::function<void(const LobbyMainConnect::NpcProfileList&)> onResult, int createCount) {
  GsManager* gs = GsManager::instance();
  if (!gs) co_return;
  // Shared with the wrapper's callback, which outlives nothing of this frame.
  auto ranking = std::make_shared<std::optional<GsRanking::RankingData>>();
  // Copies the data out, so it is still at hand after the callback has returned.
  auto onRanking = [ranking](GsRanking::RankingData* data) {
    if (data) *ranking = *data;
  };
  co_await GsRanking::instance().GetRanking(onRanking, gs->setting().currentSeasonPointRankingName(), 100);
  // On an error or a missing ranking onResult is not called at all, so a caller must not wait for
  // the callback alone; the end of the routine is the signal that always comes.
  if (GsManager::IsError() || !ranking->has_value()) co_return;
  // Shuffling first and cutting afterwards gives a random pick without repeats: 5 of 40 ranked
  // players, or all 3 if there are only 3.
  std::vector<GsRanking::Ranking> taken = List_Helper::Shuffle((*ranking)->rankList);
  // A negative count would turn into a huge size_t in the next line and cut nothing off. As 0 it
  // yields an empty list, which is still delivered.
  if (createCount < 0) createCount = 0;
  if (taken.size() > static_cast<size_t>(createCount)) taken.resize(static_cast<size_t>(createCount));
  LobbyMainConnect::NpcProfileList list;
  for (const GsRanking::Ranking& r : taken) {
    LobbyMainConnect::NpcProfile npc;
    // The ranking's player lends a card, never the user id: an entry is matched by its id.
    npc.userId = LobbyMainConnect::NpcProfile::NewUserId();
    // The upper bound is excluded, so 11 makes 10 the highest level.
    npc.cpuLevel = engine::Random::Range(1, 11);
    // A player without readable metadata still yields a profile, with its id and level but the
    // default card, so the number of profiles holds.
    if (auto meta = GsRanking::GetMetadata(r.Metadata)) {
      npc.profile.playerName = meta->displayedPlayerName();
      npc.profile.flag = meta->flag;
      npc.profile.skinId = meta->skinId;
      npc.profile.acces = meta->acces;
    }
    list.profiles.push_back(std::move(npc));
  }
  if (onResult) onResult(list);
}

// ---- lifecycle ----

void MatchMaking::OnDestroy() {
  ClientSingleton<MatchMaking>::OnDestroy();
  // The hub and the timer can outlive this object, so its handlers must come off.
  // SetEventCallbacks opens its own client scope and does nothing if they were never asked for.
  SetEventCallbacks(false);
}

void MatchMaking::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton<MatchMaking>::VisitFields(v);
  v("lobbyTemplateName", lobbyTemplateName);
}

}  // namespace Project::Networking
