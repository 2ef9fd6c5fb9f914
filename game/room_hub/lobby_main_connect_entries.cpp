// The room hub's entry bookkeeping: humans come and go with the room's players, computer
// players with the published count; every client keeps its own list from the same callbacks.
#include <algorithm>

#include "engine/core/log.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/string_hash.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/room_hub/lobby_main_connect_local.h"
#include "game/room_hub/room_properties.h"

namespace Project::Networking {

namespace {
// Log label of an entry. The name comes from the profile and is blank until one has been read, so
// the id hash is what tells entries apart.
std::string Who(const LobbyMainConnect::EntryPlayer& e) {
  return e.status.profile.playerName + ": " + std::to_string(e.userIdHash());
}
}  // namespace

// ---- one entry ----

bool LobbyMainConnect::EntryPlayer::IsSelf() const { return userId == hub_detail::LocalUserId(); }

// Actor numbers are compared because photonPlayer is a copy, so its address says nothing about the
// room's own player object. An entry without photonPlayer, such as a computer player or a retired
// human, is never the master.
bool LobbyMainConnect::EntryPlayer::IsMaster() const {
  const Player* master = PhotonManager::masterPlayer();
  return photonPlayer && master && master->actorNumber == photonPlayer->actorNumber;
}

int LobbyMainConnect::EntryPlayer::userIdHash() const { return userId.empty() ? 0 : StringHash::GetHash(userId); }

// The level is looked up in the room's profile list on each call and not stored in the entry. It
// reads the current client's hub, so the caller must be inside that client's scope.
int LobbyMainConnect::EntryPlayer::cpuLevel() const {
  const LobbyMainConnect* hub = LobbyMainConnect::instance();
  const LobbyMainConnect::NpcProfile* p = hub ? hub->roomStatus.npcProfiles.Find(userId) : nullptr;
  return p ? p->cpuLevel : 1;
}

// Replaces the whole player copy, actor number included, and lifts Retired, so IsJoined holds
// again. Index and scoreStatus are left alone, which is how a returning player keeps them.
void LobbyMainConnect::EntryPlayer::SetJoin(const Player& player) {
  engine::Log::Info("Join Player > " + Who(*this));
  photonPlayer = player;
  state = PlayerState::Ready;
}

// Clearing photonPlayer also stops the entry from counting as master. The user id stays, so
// AddPlayer can find the entry again during a match.
void LobbyMainConnect::EntryPlayer::SetRetired() {
  engine::Log::Info("Retired Player > " + Who(*this));
  photonPlayer.reset();
  state = PlayerState::Retired;
}

// ---- the list ----

// "idx" is the one key a client writes on another player's properties.
void LobbyMainConnect::WriteIdx(int32_t actorNumber, int index) {
  PropertyTable idx;
  idx[PlayerPropertyKey::idx] = Value(static_cast<int32_t>(index));
  // Outside a room the write is dropped without notice; the index the caller has set on its own
  // entry stays.
  if (net && net->client() && PhotonManager::inRoom()) net->client()->SetPlayerProperties(actorNumber, idx.entries());
}

void LobbyMainConnect::EraseEntry(const std::shared_ptr<EntryPlayer>& entry) {
  // The argument may refer to an element of entryPlayers itself, as in RemoveNpcPlayer, and
  // std::erase moves those elements. The copy keeps both the pointer and the object valid.
  auto keep = entry;  // the event's listeners may still read it
  std::erase(entryPlayers, keep);
  onEntryPlayer.Invoke(*keep, -1);
}

// Indexes 0, 1 and 3 in use give 2. Entries still at -1 match no slot, and retired entries keep
// theirs for as long as they are in the list.
int LobbyMainConnect::GetEmptyIdx() const {
  for (int n = 0;; ++n)
    if (std::none_of(entryPlayers.begin(), entryPlayers.end(), [n](const auto& e) { return e->index == n; })) return n;
}

void LobbyMainConnect::AddPlayer(const Player& player) {
  std::string userId = PhotonManager::GetUserId(&player);
  if (userId.empty()) userId = hub_detail::LocalUserId();

  if (isMatchStart) {
    // A re-join: only a participant of the match gets its entry (and its scores) back.
    auto entry = FindEntryShared(userId);
    // A stranger who arrives during the match gets no entry at all.
    if (!entry) return;
    const bool supersedes = entry->photonPlayer && entry->photonPlayer->actorNumber != player.actorNumber;
    // Read before SetJoin, which overwrites the old actor number. A retired entry has no
    // photonPlayer, so an ordinary return supersedes nothing.
    const int previousActor = supersedes ? entry->photonPlayer->actorNumber : 0;
    entry->SetJoin(player);
    onEntryPlayer.Invoke(*entry, 0);
    if (supersedes) CloseSupersededConnection(previousActor);
    return;
  }

  RemoveInvite(userId);
  auto entry = std::make_shared<EntryPlayer>();
  entry->photonPlayer = player;
  entry->userId = userId;

  // A user id already in the room: the newcomer takes the entry on every client and the master
  // closes the earlier connection, whose leave then no longer matches the entry (RemovePlayer).
  int supersededActor = 0;
  if (EntryPlayer* same = FindEntryByUserHash(entry->userIdHash())) {
    // The hash lookup gives a plain pointer, while EraseEntry needs the shared one to keep the
    // entry alive for its listeners.
    auto stale = FindEntryShared(same->userId);
    if (!stale->IsNpc && stale->IsJoined() && stale->photonPlayer && stale->photonPlayer->actorNumber != player.actorNumber)
      supersededActor = stale->photonPlayer->actorNumber;
    EraseEntry(stale);
  }

  // In a full list a human takes the place of the computer player added last. Every client removes
  // its own copy, but only the master calls SpawnNpc, so the room's count changes once.
  if (static_cast<int>(entryPlayers.size()) >= IngameConfig::maxEntryPlayer()) {
    auto last = std::find_if(entryPlayers.rbegin(), entryPlayers.rend(), [](const auto& e) { return e->IsNpc; });
    if (last != entryPlayers.rend()) {
      EraseEntry(*last);
      if (isMaster()) SpawnNpc(-1);
    }
  }

  entryPlayers.push_back(entry);
  // The entry is already in the list here, because this call receives only the player and has to
  // find the entry itself. It replays what the player already carries, possibly including an
  // index.
  PhotonManager_onPlayerPropertiesUpdate(player, PropertyTable(player.properties.ToList()));
  // Only a player who brought no index gets one. It is set locally before the write, so a second
  // newcomer handled before the answer comes back does not get the same slot.
  if (isMaster() && entry->index < 0) {
    entry->index = GetEmptyIdx();
    WriteIdx(player.actorNumber, entry->index);
  }
  engine::Log::Info("Add Player > " + Who(*entry));
  // Comes after the entry is added, so that the published hashes include the newcomer.
  UpdateBlackUsersProperty();
  onEntryPlayer.Invoke(*entry, 1);
  if (supersededActor != 0) CloseSupersededConnection(supersededActor);
}

void LobbyMainConnect::CloseSupersededConnection(int32_t actorNumber) {
  // The master closes it; never itself (its own user coming in again keeps the room's master).
  if (!isMaster() || actorNumber == PhotonManager::actorNumber()) return;
  engine::Log::Warning("LobbyMainConnect.AddPlayer > user id already in the room, closing the earlier connection");
  PhotonManager::KickPlayer(PhotonManager::FindPlayerByActorNumber(actorNumber));
}

void LobbyMainConnect::RemovePlayer(const Player& player) {
  std::string userId = PhotonManager::GetUserId(&player);
  if (userId.empty()) userId = hub_detail::LocalUserId();
  auto entry = FindEntryShared(userId);
  if (!entry) return;
  // If the entry holds actor 5, the leave of actor 3 is ignored. Actor number 0 skips this test,
  // so a player known by user id alone still matches.
  if (entry->photonPlayer && player.actorNumber != 0 && entry->photonPlayer->actorNumber != player.actorNumber) {
    // The earlier connection of a user who came in again: the entry belongs to the newcomer.
    engine::Log::Info("LobbyMainConnect.RemovePlayer > superseded connection of " + Who(*entry));
    return;
  }
  // During a match the entry is retired but stays in the list with its scores and index, so the
  // change is reported as 0 and not as -1.
  if (isMatchStart) {
    entry->SetRetired();
    onEntryPlayer.Invoke(*entry, 0);
    return;
  }
  engine::Log::Info("Remove Player > " + Who(*entry));
  entry->SetRetired();
  std::erase(entryPlayers, entry);
  UpdateBlackUsersProperty();
  onEntryPlayer.Invoke(*entry, -1);
}

void LobbyMainConnect::AddNpcPlayer(const NpcProfile& profile) {
  auto entry = std::make_shared<EntryPlayer>();
  entry->userId = profile.userId;
  entry->IsNpc = true;
  // Applying the same profile twice adds nothing.
  if (FindEntryByUserHash(entry->userIdHash())) return;
  entryPlayers.push_back(entry);
  entry->status = PlayerProfile{profile.profile, {}};
  // Each client works this index out from its own list; nothing is written to the room.
  entry->index = GetEmptyIdx();
  onEntryPlayer.Invoke(*entry, 1);
}

void LobbyMainConnect::RemoveNpcPlayer() {
  auto last = std::find_if(entryPlayers.rbegin(), entryPlayers.rend(), [](const auto& e) { return e->IsNpc; });
  if (last != entryPlayers.rend()) EraseEntry(*last);
}

void LobbyMainConnect::ApplyEntryIdx(const Player& player) {
  EntryPlayer* entry = FindEntry(PhotonManager::GetUserId(&player));
  // An index already given is kept, so a master switch moves nobody to another slot.
  if (!entry || entry->index >= 0) return;
  entry->index = GetEmptyIdx();
  WriteIdx(player.actorNumber, entry->index);
}

// Each index is set before the next player is handled: with only 1 in use, three players without
// an index get 0, 2 and 3.
void LobbyMainConnect::ApplyEntryIdxAll() {
  for (const Player& p : PhotonManager::inRoomPlayerList()) ApplyEntryIdx(p);
}

// The entry has no photonPlayer, so IsJoined is false for it; its index stays -1 and no event is
// raised.
void LobbyMainConnect::AddDummySelfPlayer() {
  auto entry = std::make_shared<EntryPlayer>();
  entry->userId = hub_detail::LocalUserId();
  if (GsManager::hasInstance()) entry->status.profile = GsFriend::CreateSelfProfile();
  if (UserManager::hasInstance())
    if (UserGs2* gs2 = UserGs2::instance())
      for (const auto& id : gs2->blackPlayrs.ids) entry->status.blackList.push_back(id.value());
  entryPlayers.push_back(entry);
}

// ---- the access layer's room callbacks ----

void LobbyMainConnect::ApplyJoinedRoom() {
  // Players come before the room's properties, since those refer to entries by user hash and need
  // them in the list.
  for (const Player& p : PhotonManager::inRoomOnlinePlayers()) AddPlayer(p);
  if (const Room* room = PhotonManager::currentRoom())
    PhotonManager_onRoomPropertiesUpdate(PropertyTable(room->properties.ToList()));
}

void LobbyMainConnect::ApplyLeftRoom() {
  if (const Player* self = PhotonManager::localPlayer()) {
    RemovePlayer(*self);
  } else if (EntryPlayer* entry = SelfEntry()) {
    Player leaving;
    leaving.userId = entry->userId;
    RemovePlayer(leaving);
  }
}

void LobbyMainConnect::PhotonManager_onPlayerChanged(const Player& player, PhotonManager::PlayerChangeStatus status) {
  switch (status) {
    case PhotonManager::PlayerChangeStatus::EnteredRoom: AddPlayer(player); break;
    case PhotonManager::PlayerChangeStatus::LeftRoom: RemovePlayer(player); break;
    case PhotonManager::PlayerChangeStatus::MasterSwitched: ApplyEntryIdxAll(); break;
  }
}

}  // namespace Project::Networking
