// The room hub's shared state: what it writes into room and player properties, and what every
// client does when a change arrives. A value of the wrong kind or a payload that does not read
// is refused with a log line and changes nothing.
#include <algorithm>

#include "engine/core/log.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/list_helper.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/room_hub/lobby_main_connect_local.h"
#include "game/room_hub/room_properties.h"

namespace Project::Networking {

namespace {
// The value of `key` in a change when it has the key's kind; none (logged) otherwise.
const Value* Typed(const PropertyTable& changed, const char* key, svc::net::ValueKind kind, const char* operation) {
  // Null stands for an absent key as well as a refused one, so callers treat both as no change.
  const Value* v = changed.Find(key);
  if (!v) return nullptr;
  // This check is what lets the readers below dereference string() and AsInt32() without testing
  // them again.
  if (v->kind() != kind) {
    engine::Log::Warning(std::string("LobbyMainConnect.") + operation + " > refused '" + key + "': " +
                         svc::net::ValueKindName(v->kind()) + " where " + svc::net::ValueKindName(kind) + " belongs");
    return nullptr;
  }
  return v;
}

// The key must be one RoomPropertyKind knows, because its result is dereferenced unchecked. A new
// key has to be added there before it is read through here.
const Value* RoomValue(const PropertyTable& changed, const char* key) {
  return Typed(changed, key, *RoomPropertyKind(key), "OnRoomPropertiesUpdate");
}

// Has the same precondition as RoomValue, with PlayerPropertyKind as the source of the kind.
const Value* PlayerValue(const PropertyTable& changed, const char* key) {
  return Typed(changed, key, *PlayerPropertyKind(key), "OnPlayerPropertiesUpdate");
}

// Without a user manager or UserGs2 the list is empty, so a room can still be set up, just with no
// blocked users.
std::vector<int> LocalBlockHashes() {
  std::vector<int> out;
  if (!UserManager::hasInstance()) return out;
  if (UserGs2* gs2 = UserGs2::instance()) out = gs2->blackPlayrs.idsHash();
  return out;
}

// Gives the ids themselves, not hashes: they travel in the player's status, and the master hashes
// them in UpdateBlackUsersProperty.
std::vector<std::string> LocalBlockIds() {
  std::vector<std::string> out;
  if (!UserManager::hasInstance()) return out;
  if (UserGs2* gs2 = UserGs2::instance())
    for (const auto& id : gs2->blackPlayrs.ids) out.push_back(id.value());
  return out;
}

// The table holds one key, so a write leaves the room's other properties alone.
void WriteRoom(const char* key, Value value) {
  PropertyTable t;
  t[key] = std::move(value);
  PhotonManager::SetRoomProperties(t);
}

void WritePlayer(const char* key, Value value) {
  PropertyTable t;
  t[key] = std::move(value);
  PhotonManager::SetPlayerProperties(t);
}
}  // namespace

// ---- writers ----

void LobbyMainConnect::SetSelfProfile() {
  // Without a GsManager the profile keeps its defaults, but the status is still published because
  // the master needs its block list.
  PlayerProfile status;
  if (GsManager::hasInstance()) status.profile = GsFriend::CreateSelfProfile();
  status.blackList = LocalBlockIds();
  WritePlayer(PlayerPropertyKey::status, Value(RecordJson::ToText(status)));
}

void LobbyMainConnect::SetPlayerState(PlayerState state) {
  WritePlayer(PlayerPropertyKey::state, Value(static_cast<int32_t>(state)));
}

void LobbyMainConnect::SetPlayerPing() {
  WritePlayer(PlayerPropertyKey::ping, Value(static_cast<int32_t>(PhotonManager::ping())));
}

void LobbyMainConnect::SetStage(const std::string& stageId) {
  StageStatus status;
  status.stageId = stageId;
  if (isMaster()) {
    // Seats are dealt afresh for every stage, in a random order all clients then adopt.
    auto order = List_Helper::Shuffle(entryPlayers);
    // The entries are shared through pointers, so an index set through order is also seen through
    // entryPlayers. If A, B, C shuffle to C, A, B, the pairs written are A 1, B 2, C 0.
    for (size_t i = 0; i < order.size(); ++i) order[i]->index = static_cast<int>(i);
    for (const auto& e : entryPlayers) status.entryIdxs.push_back(EntryIdx{e->userIdHash(), e->index});
  }
  // Stage and seats go out as one value, so no client can see the new stage with the old seats.
  WriteRoom(RoomPropertyKey::stageStatus, Value(RecordJson::ToText(status)));
}

// Works in two ways. Given an option, it fills in the settings of a room yet to be made, from this
// user's own hash and blocks. Given null, it rebuilds both lists from all current entries, and
// only the master in a room does so.
void LobbyMainConnect::UpdateBlackUsersProperty(PhotonManager::RoomOption* option) {
  if (option) {
    UsersList entrys;
    if (UserManager::hasInstance())
      if (UserGs2* gs2 = UserGs2::instance()) entrys.idsHash.push_back(gs2->userIdHashCode());
    UsersList blacks{LocalBlockHashes()};
    // Created only when absent, so properties the caller has already put in the option survive.
    if (!option->customProperties) option->customProperties.emplace();
    (*option->customProperties)[RoomPropertyKey::entrys] = Value(RecordJson::ToText(entrys));
    (*option->customProperties)[RoomPropertyKey::blacks] = Value(RecordJson::ToText(blacks));
    // Photon shows the lobby only the properties named in this list, so both keys must be in it to
    // be readable before joining. The search keeps a key from being listed twice when an option is
    // reused.
    if (!option->customPropertiesForLobby) option->customPropertiesForLobby.emplace();
    for (const char* key : {RoomPropertyKey::entrys, RoomPropertyKey::blacks})
      if (std::find(option->customPropertiesForLobby->begin(), option->customPropertiesForLobby->end(), key) ==
          option->customPropertiesForLobby->end())
        option->customPropertiesForLobby->push_back(key);
    return;
  }
  if (!inRoom() || !isMaster()) return;
  UsersList entrys, blacks;
  // Repeats are not removed: a user blocked by two entries appears twice in blacks.
  for (const auto& e : entryPlayers) {
    entrys.idsHash.push_back(UserGs2::GetTextHash(e->userId));
    for (const auto& id : e->status.blackList) blacks.idsHash.push_back(UserGs2::GetTextHash(id));
  }
  // Both lists go in one table so that they change together.
  PropertyTable t;
  t[RoomPropertyKey::entrys] = Value(RecordJson::ToText(entrys));
  t[RoomPropertyKey::blacks] = Value(RecordJson::ToText(blacks));
  PhotonManager::SetRoomProperties(t);
}

void LobbyMainConnect::SetRoomTimer(int seconds) { WriteRoom(RoomPropertyKey::roomTimer, Value(static_cast<int32_t>(seconds))); }

// The flag is set here at once, before the write comes back. Listeners hear of it only from
// PhotonManager_onRoomPropertiesUpdate, which sets it again.
void LobbyMainConnect::SetMatchStart() {
  isMatchStart = true;
  WriteRoom(RoomPropertyKey::matchStart, Value(true));
}

void LobbyMainConnect::SetGameMode() {
  WriteRoom(RoomPropertyKey::gameMode, Value(static_cast<int32_t>(IngameConfig::gameMode)));
}

void LobbyMainConnect::SetPartyStart() {
  isPartyStart = true;
  WriteRoom(RoomPropertyKey::partyStart, Value(true));
}

// Has to reach the clients no later than the spawn count, because ApplyNpcSpawnCount never goes
// beyond the profiles it holds.
void LobbyMainConnect::SendNpcProfiles() {
  if (!isMaster()) return;
  WriteRoom(RoomPropertyKey::npcProfiles, Value(RecordJson::ToText(roomStatus.npcProfiles)));
}

// Writes a new total, not a difference: with a count of 2, an amount of 3 writes 5, and a negative
// amount takes players away. The stored count changes only in ApplyNpcSpawnCount.
void LobbyMainConnect::SpawnNpc(int amount) {
  if (!isMaster()) return;
  WriteRoom(RoomPropertyKey::npcSpawnCount, Value(static_cast<int32_t>(roomStatus.npcSpawnCount + amount)));
}

namespace {
// Accepts the numbers from None to ParkSingle, so a mode added after ParkSingle is refused until
// this bound is moved.
std::optional<IngameMode> ModeOf(int32_t value) {
  if (value < static_cast<int32_t>(IngameMode::None) || value > static_cast<int32_t>(IngameMode::ParkSingle))
    return std::nullopt;
  return static_cast<IngameMode>(value);
}
}  // namespace

// On false, mode is left as it was. A room without the key is passed over silently, while a value
// of the wrong kind or out of range is logged.
bool LobbyMainConnect::GetGameMode(const RoomInfo& room, IngameMode& mode) {
  const Value* v = room.properties.Find(RoomPropertyKey::gameMode);
  if (!v) return false;
  auto value = v->AsInt32();
  auto known = value ? ModeOf(*value) : std::nullopt;
  if (!known) {
    engine::Log::Warning("LobbyMainConnect.GetGameMode > room " + room.name + " names no mode: " + v->ToString());
    return false;
  }
  mode = *known;
  return true;
}

// ---- readers ----

namespace {
// The change without the master's keys when its writer is not the current master (logged with
// the writer), so a member's forged mode, timer or computer players change nothing anywhere.
PropertyTable FromWriter(const PropertyTable& changed, int32_t writer) {
  const Player* master = PhotonManager::masterPlayer();
  // With no master known, only kRoomStateWriter gets through unfiltered.
  if (writer == LobbyMainConnect::kRoomStateWriter || (master && master->actorNumber == writer)) return changed;
  PropertyTable allowed;
  for (const auto& [key, value] : changed) {
    // Filtering goes key by key, so a mixed change still has its other keys applied.
    if (!IsMasterOnlyRoomKey(key)) {
      allowed[key] = value;
      continue;
    }
    // Looked up for the log line only; the writer may have left the room by now.
    const Player* p = PhotonManager::FindPlayerByActorNumber(writer);
    engine::Log::Warning("LobbyMainConnect.OnRoomPropertiesUpdate > refused '" + key + "' from actor " +
                         std::to_string(writer) + " (" + (p ? p->userId : std::string("gone")) +
                         "): only the master writes it");
  }
  return allowed;
}
}  // namespace

void LobbyMainConnect::PhotonManager_onRoomPropertiesUpdate(const PropertyTable& received, int32_t writer) {
  using K = RoomPropertyKey;
  const PropertyTable changed = FromWriter(received, writer);
  if (const Value* v = RoomValue(changed, K::blackUsers)) {
    if (auto list = hub_detail::ReadPayload<UsersList>("LobbyMainConnect.OnRoomPropertiesUpdate", K::blackUsers, *v->string())) {
      // The stored state is replaced before the event is raised, so listeners already read the new
      // value.
      roomStatus.blackUsers = std::move(*list);
      onUpdateRoomProperty.Invoke(PropertyType::RoomBlackUsers);
    }
  }
  if (const Value* v = RoomValue(changed, K::roomTimer)) {
    roomStatus.timer = *v->AsInt32();
    onUpdateRoomProperty.Invoke(PropertyType::RoomTimer);
  }
  if (const Value* v = RoomValue(changed, K::gameMode)) {
    if (auto mode = ModeOf(*v->AsInt32())) {
      IngameConfig::gameMode = *mode;
      onUpdateRoomProperty.Invoke(PropertyType::GameModeChange);
    } else {
      engine::Log::Warning("LobbyMainConnect.OnRoomPropertiesUpdate > refused 'gameMode': no mode " + v->ToString());
    }
  }
  if (const Value* v = RoomValue(changed, K::npcProfiles)) {
    if (auto list = hub_detail::ReadPayload<NpcProfileList>("LobbyMainConnect.OnRoomPropertiesUpdate", K::npcProfiles, *v->string())) {
      roomStatus.npcProfiles = std::move(*list);
      // Set after the parsed list is moved in, which marks it as the one received from the room.
      roomStatus.npcProfiles.isSync = true;
    }
  }
  // Must follow the profiles: one change can carry both keys, and a count applied first would be
  // capped by the old list, to 0 if that was empty.
  if (const Value* v = RoomValue(changed, K::npcSpawnCount)) ApplyNpcSpawnCount(*v->AsInt32());
  // Comes after the spawn count so that computer players added by the same change are there to be
  // given their seats.
  if (const Value* v = RoomValue(changed, K::stageStatus)) {
    if (auto status = hub_detail::ReadPayload<StageStatus>("LobbyMainConnect.OnRoomPropertiesUpdate", K::stageStatus, *v->string()))
      ApplyStageStatus(*status);
  }
  // These two count whatever they carry: their arrival is the signal.
  if (changed.ContainsKey(K::matchStart)) {
    isMatchStart = true;
    onUpdateRoomProperty.Invoke(PropertyType::MatchStart);
  }
  if (changed.ContainsKey(K::partyStart)) {
    isPartyStart = true;
    onUpdateRoomProperty.Invoke(PropertyType::PartyStart);
  }
}

void LobbyMainConnect::ApplyNpcSpawnCount(int value) {
  const int seats = IngameConfig::maxEntryPlayer() - joinedHumanEntryCount();
  const int profiles = static_cast<int>(roomStatus.npcProfiles.profiles.size());
  // The smallest limit wins: a value of 5 with 4 places, 2 humans and 6 profiles gives min(5, 2,
  // 6) = 2.
  const int n = std::min({value, seats, profiles});
  int c = joinedNpcEntryCount();
  // An id already present is skipped, but the fill still moves past its profile.
  for (int i = c; i < n; ++i) AddNpcPlayer(roomStatus.npcProfiles.profiles[i]);
  // More humans than places makes n negative, and max stops the removal at zero computer players.
  for (; c > std::max(n, 0); --c) RemoveNpcPlayer();
  // Keeps the capped number, not the requested one, so the next SpawnNpc counts on from what
  // fitted.
  roomStatus.npcSpawnCount = n;
  onUpdateRoomProperty.Invoke(PropertyType::NpcSpawn);
}

void LobbyMainConnect::ApplyStageStatus(const StageStatus& status) {
  roomStatus.stageId = status.stageId;
  roomStatus.stageHist.push_back(status.stageId);
  roomStatus.entryIdxs = status.entryIdxs;
  for (const auto& e : entryPlayers) {
    // An entry missing from the list ends at index 0 instead of keeping its seat from the previous
    // stage.
    e->index = 0;
    for (const EntryIdx& idx : status.entryIdxs)
      if (idx.userHash == e->userIdHash()) {
        e->index = idx.index;
        break;
      }
  }
  // Entries with equal indexes, such as several unlisted ones at 0, keep their present order.
  std::stable_sort(entryPlayers.begin(), entryPlayers.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
  onUpdateRoomProperty.Invoke(PropertyType::StageStatus);
}

// Only status and state raise onUpdatePlayer; idx, ping and reply update the entry without telling
// listeners.
void LobbyMainConnect::PhotonManager_onPlayerPropertiesUpdate(const Player& player, const PropertyTable& changed,
                                                              int32_t /*writer*/) {
  using K = PlayerPropertyKey;
  std::string userId = PhotonManager::GetUserId(&player);
  // An empty id is taken to mean this client's own player.
  if (userId.empty()) userId = hub_detail::LocalUserId();
  auto entry = FindEntryShared(userId);
  // A change for a player without an entry is dropped whole, not stored for later.
  if (!entry) return;
  if (const Value* v = PlayerValue(changed, K::status)) {
    if (auto status = hub_detail::ReadPayload<PlayerProfile>("LobbyMainConnect.OnPlayerPropertiesUpdate", K::status, *v->string())) {
      // Replaces the block list along with the profile; the master's next UpdateBlackUsersProperty
      // builds on it.
      entry->status = std::move(*status);
      onUpdatePlayer.Invoke(*entry, PropertyType::PlayerStatus);
    }
  }
  if (const Value* v = PlayerValue(changed, K::state)) {
    const int32_t state = *v->AsInt32();
    // The range is tested before the cast, so no entry holds a number outside None to ingameReady.
    if (state < static_cast<int32_t>(PlayerState::None) || state > static_cast<int32_t>(PlayerState::ingameReady)) {
      engine::Log::Warning("LobbyMainConnect.OnPlayerPropertiesUpdate > refused 'state': no state " + v->ToString());
    } else {
      entry->state = static_cast<PlayerState>(state);
      onUpdatePlayer.Invoke(*entry, PropertyType::PlayerState);
    }
  }
  if (const Value* v = PlayerValue(changed, K::idx)) entry->index = *v->AsInt32();
  if (const Value* v = PlayerValue(changed, K::ping)) entry->ping = *v->AsInt32();
  // The value itself is not used: a reply of the right kind is enough to restart the silence
  // count.
  if (PlayerValue(changed, K::reply)) entry->noReplyTime = 0.0f;
}

}  // namespace Project::Networking
