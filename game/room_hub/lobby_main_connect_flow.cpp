// The room hub's way into rooms and out of them: connecting, party rooms by join code, match
// rooms found or made, opening and closing entry, the master hand-over, offline play, the
// heartbeat that drops silent players, waits for every player's state, and the one error path.
#include <algorithm>
#include <memory>
#include <utility>

#include "engine/core/log.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/id_generator.h"
#include "game/core/list_helper.h"
#include "game/core/localization_string.h"
#include "game/core/type_data.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/user_gs2.h"
#include "game/presentation/message_dialog.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/room_hub/lobby_main_connect_local.h"
#include "game/room_hub/room_properties.h"

namespace Project::Networking {

using ConnectStatus = PhotonManager::ConnectStatus;

namespace {
// A lobby hash list ("entrys", "blacks"): none when the key is missing; false when it is there
// but unreadable (a peer's malformed value).
bool ListedHashes(const RoomInfo& room, const char* key, std::optional<std::vector<int>>& out) {
  // Cleared first, so neither a missing key nor a refused value leaves an earlier list in place.
  out.reset();
  const Value* v = room.properties.Find(key);
  if (!v) return true;
  const std::string* text = v->string();
  if (!text) {
    engine::Log::Warning(std::string("LobbyMainConnect.RoomFilter > refused '") + key + "' of " + room.name + ": a " +
                         svc::net::ValueKindName(v->kind()));
    return false;
  }
  auto list = hub_detail::ReadPayload<LobbyMainConnect::UsersList>("LobbyMainConnect.RoomFilter", key, *text);
  if (!list) return false;
  out = std::move(list->idsHash);
  return true;
}
}  // namespace

// ---- join codes and option sets ----

bool LobbyMainConnect::IsJoinCode(std::string_view code) {
  // Longer codes pass; only shorter ones fail here. "abc123" is refused for its 6 characters, and
  // "abcd-123" has 8 but fails below on the dash.
  if (code.size() < static_cast<size_t>(kJoinCodeLength)) return false;
  return std::all_of(code.begin(), code.end(), [](char c) { return kJoinCodeAlphabet.find(c) != std::string_view::npos; });
}

PhotonManager::RoomOption& LobbyMainConnect::partyRoomOption() {
  // Later calls return the same object, so a password set by CreateParty or JoinParty stays in it
  // until the next one is written.
  if (!partyOption) {
    PhotonManager::RoomOption o;
    o.roomId = "Party";
    o.findType = "Match";
    o.isVisible = true;
    o.maxPlayers = partyMaxPlayer;
    partyOption = o;
    // Called on the stored option set and not on the local one, which has already been copied.
    UpdateBlackUsersProperty(&*partyOption);
  }
  return *partyOption;
}

PhotonManager::RoomOption& LobbyMainConnect::matchRoomOption() {
  if (!matchOption) {
    PhotonManager::RoomOption o;
    // Named after the game mode at the first call, while party rooms use a fixed id, so the two
    // kinds of search ask for different rooms.
    o.roomId = std::string(TypeData<IngameMode>::NameOf(IngameConfig::gameMode));
    o.findType = "Match";
    o.isVisible = true;
    o.maxPlayers = IngameConfig::maxConnectPlayer();
    matchOption = o;
    UpdateBlackUsersProperty(&*matchOption);
  }
  return *matchOption;
}

// ---- the room filter ----

std::vector<int32_t> LobbyMainConnect::LocalBlockedHashes() {
  // IsRecruitingRoom compares these numbers directly with the room's lists, so they must come from
  // the same hash function as UsersList. Without backend user data the list is empty and blocks no
  // room.
  std::vector<int32_t> hashes;
  if (UserGs2* gs2 = UserGs2::instance())
    for (const auto& id : gs2->blackPlayrs.ids) hashes.push_back(UserGs2::GetTextHash(id.value()));
  return hashes;
}

int32_t LobbyMainConnect::LocalUserIdHash() { return UserGs2::GetTextHash(hub_detail::LocalUserId()); }

// Blocking works both ways. With blockedHashes {7}, a room whose "entrys" are {3, 7} is refused,
// and so is a room whose "blacks" contain selfHash.
bool LobbyMainConnect::IsRecruitingRoom(const RoomInfo& room, const std::vector<int32_t>& blockedHashes, int32_t selfHash) {
  if (!room.isOpen || !room.isVisible) return false;
  if (room.playerCount >= room.maxPlayers) return false;
  std::optional<std::vector<int>> entrys, blacks;
  // An unreadable list refuses the room, because nobody can tell whom it names. A missing list
  // only skips its own test.
  if (!ListedHashes(room, RoomPropertyKey::entrys, entrys) || !ListedHashes(room, RoomPropertyKey::blacks, blacks))
    return false;
  if (entrys)
    for (int32_t blocked : blockedHashes)
      if (std::find(entrys->begin(), entrys->end(), blocked) != entrys->end()) return false;
  if (blacks && std::find(blacks->begin(), blacks->end(), selfHash) != blacks->end()) return false;
  return true;
}

// ---- connecting ----

void LobbyMainConnect::ConnectLobby(bool offline) {
  auto scope = Here();
  // The flows call this without checking first; a client already in a lobby or room stays there,
  // and its offline flag is not changed.
  if (!net || inLobby() || inRoom()) return;
  net->isOfflineMode = offline;
  net->Connect(IngameConfig::accessPointRegion());
}

// Moves the flow on after each answer of the access layer. The routines only poll inLobby and
// inRoom, so failures have to be turned into an error or a fallback here. matchType decides what a
// failed join means: a match search makes its own room, a party join ends with an error.
void LobbyMainConnect::PhotonManager_onConnectResponse(ConnectStatus status) {
  switch (status) {
    case ConnectStatus::ConnectedToMaster:
      if (net) net->JoinLoby();
      break;
    case ConnectStatus::JoinedRoom:
      SetPlayerPing();
      ApplyJoinedRoom();
      // Raised after the entries and room properties are applied, so listeners find the room
      // filled in.
      onJoinRoom.Invoke(true);
      break;
    case ConnectStatus::LeftRoom:
      ApplyLeftRoom();
      matchType = MatchType::None;
      onJoinRoom.Invoke(false);
      // Leaving with no disconnect under way counts as a lost connection. isError keeps the
      // disconnect that follows an error from raising a second one.
      if (!isError && net && !IsDisconnecting()) OnError("networkError");
      break;
    case ConnectStatus::JoinRandomFailed:
      if (matchType == MatchType::Match) {
        CreateMatchRoom();
      } else if (!isError) {
        OnError("networkError");
      }
      break;
    case ConnectStatus::JoinRoomFailed:
      // The room found may have filled up or closed between the search and the join, so a match
      // falls back to a room of its own.
      if (matchType == MatchType::Match) {
        CreateMatchRoom();
      } else if (matchType == MatchType::InviteParty) {
        OnError("joinPartyError");
      } else if (!isError) {
        OnError("networkError");
      }
      break;
    case ConnectStatus::CreateRoomFailed:
      if (!isError) OnError("networkRoomError");
      break;
    case ConnectStatus::ConnectionFailed:
      matchType = MatchType::None;
      if (!isError) OnError("networkError");
      break;
    // Nothing to do for these: the waiting routines see the lobby or the disconnect by themselves.
    case ConnectStatus::JoinedLobby:
    case ConnectStatus::LeftLobby:
    case ConnectStatus::CreatedRoom:
    case ConnectStatus::Disconnected:
      break;
  }
}

// The common fallback when a match search yields no room to join. Success or failure comes back
// through PhotonManager_onConnectResponse.
void LobbyMainConnect::CreateMatchRoom() {
  if (net) net->CreateRoom(matchRoomOption());
}

engine::Routine LobbyMainConnect::WaitRoomAnswer(std::function<bool()> reached, std::string timeoutKey, const char* what,
                                                 bool& ok) {
  // Set first, so each early end counts as a failure and callers need to test only this flag.
  ok = false;
  float left = roomAnswerLimit;
  while (true) {
    {
      // The scope ends with this block, before the wait for the next frame. Held across it, this
      // client would stay current while others run.
      auto scope = Here();
      if (isError) co_return;
      // Tested before the limit, so an answer that arrives in the last frame still counts.
      if (reached()) {
        ok = true;
        co_return;
      }
      if (left <= 0.0f) {
        engine::Log::Warning(std::string("LobbyMainConnect.") + what + " > no answer in " +
                             std::to_string(static_cast<int>(roomAnswerLimit)) + " s");
        // The pending search is cancelled before the error is raised, so that a late room list
        // does not start a join during the disconnect.
        if (net) net->CancelFind();
        OnError(timeoutKey);
        co_return;
      }
    }
    co_await engine::NextFrame{};
    // Network time: a paused game (time scale 0) still hears the room service.
    left -= engine::Time::unscaledDeltaTime();
  }
}

// ---- party rooms ----

engine::Routine LobbyMainConnect::CreateParty(std::function<void(const std::string&)> onResult, bool offline) {
  ConnectLobby(offline);
  bool ok = false;
  auto lobbyReached = [this] { return inLobby(); };
  co_await WaitRoomAnswer(lobbyReached, "networkError", "CreateParty", ok);
  if (!ok) co_return;
  {
    auto scope = Here();
    // Set before the request, because PhotonManager_onConnectResponse judges a failure by it.
    matchType = MatchType::InviteParty;
    PhotonManager::RoomOption& option = partyRoomOption();
    // Each party gets a new code. It comes from the alphabet and length that IsJoinCode tests, so
    // JoinParty accepts it on the other side.
    option.password = IdGenerator::NewHashId(kJoinCodeLength, kJoinCodeAlphabet);
    if (net) net->CreateRoom(option);
  }
  auto roomReached = [this] { return inRoom(); };
  // The second wait has the full limit again, so with the default of 30 s creating a party can
  // take up to about 60 s before it fails.
  co_await WaitRoomAnswer(roomReached, "networkRoomError", "CreateParty", ok);
  if (!ok) co_return;
  auto scope = Here();
  // Called on success only; failures are reported through OnError and never reach onResult.
  if (onResult) onResult(currentRoomName());
}

engine::Routine LobbyMainConnect::JoinParty(std::function<void(const std::string&)> onResult, std::string password) {
  {
    auto scope = Here();
    if (!IsJoinCode(password)) {
      // A code from a mail or a peer that no party room can carry: never searched for.
      engine::Log::Warning("LobbyMainConnect.JoinParty > refused join code '" + password + "'");
      matchType = MatchType::InviteParty;
      OnError("joinPartyError");
      co_return;
    }
  }
  ConnectLobby(false);
  bool ok = false;
  auto lobbyReached = [this] { return inLobby(); };
  co_await WaitRoomAnswer(lobbyReached, "networkError", "JoinParty", ok);
  if (!ok) co_return;
  {
    auto scope = Here();
    matchType = MatchType::InviteParty;
    PhotonManager::RoomOption& option = partyRoomOption();
    // The code travels in the option set used for the search. OnFindRoom then joins a room from
    // the answer that passes the filter.
    option.password = password;
    if (net) net->FindRoomList(option, [this](const PhotonManager::RoomList& rooms) { OnFindRoom(rooms); });
  }
  auto roomReached = [this] { return inRoom(); };
  co_await WaitRoomAnswer(roomReached, "joinPartyError", "JoinParty", ok);
  if (!ok) co_return;
  auto scope = Here();
  if (onResult) onResult(currentRoomName());
}

// ---- match rooms ----

engine::Routine LobbyMainConnect::CreateOrJoinMatchRoom(bool offline) {
  ConnectLobby(offline);
  bool ok = false;
  // Members of a party are already in a room, and ConnectLobby does nothing for them, so being in
  // a room must end this wait too.
  auto connected = [this] { return inRoom() || inLobby(); };
  co_await WaitRoomAnswer(connected, "networkError", "CreateOrJoinMatchRoom", ok);
  if (!ok) co_return;
  {
    auto scope = Here();
    matchType = MatchType::Match;
    if (inRoom()) {
      // A party room becomes the match room (the options change on the master only). The
      // option set carries only its creator's hash, so the listing is given every entry's again.
      if (net) net->ChangeRoomOption(matchRoomOption());
      UpdateBlackUsersProperty();
      // The client is already in this room, so no JoinedRoom answer will come to raise the event.
      onJoinRoom.Invoke(true);
      co_return;
    }
    const int onMaster = PhotonManager::CountOfPlayersOnMaster();
    const int rooms = PhotonManager::CountOfRooms();
    engine::Log::Info("CountOfPlayersOnMaster : " + std::to_string(onMaster));
    engine::Log::Info("CountOfRooms : " + std::to_string(rooms));
    if (PhotonManager::offlineMode()) {
      CreateMatchRoom();
    } else if (onMaster > 1 || rooms > 0) {
      if (net) net->FindRoomList(matchRoomOption(), [this](const PhotonManager::RoomList& list) { OnFindRoom(list); });
    } else {
      CreateMatchRoom();
    }
  }
  auto roomReached = [this] { return inRoom(); };
  // Nothing reads ok afterwards: a time-out has already gone through OnError.
  co_await WaitRoomAnswer(roomReached, "networkError", "CreateOrJoinMatchRoom", ok);
}

void LobbyMainConnect::OnFindRoom(const PhotonManager::RoomList& rooms) {
  const std::vector<int32_t> blocked = LocalBlockedHashes();
  const int32_t self = LocalUserIdHash();
  // Shuffled so that clients that receive the same list do not all try the same room first.
  for (const RoomInfo& room : List_Helper::Shuffle(rooms)) {
    if (!IsRecruitingRoom(room, blocked, self)) continue;
    if (net) net->JoinRoom(room.name);
    // One join is tried per search. If it fails, the JoinRoomFailed answer decides what follows,
    // not the rest of the list.
    return;
  }
  if (matchType == MatchType::Match) {
    CreateMatchRoom();
  } else if (matchType == MatchType::InviteParty) {
    OnError("joinPartyError");
  } else {
    OnError("networkError");
  }
}

// Only looks and never joins. The rooms pass the same filter as in OnFindRoom, so the reported
// list holds those this player could be matched into. The result arrives later through
// onRecruitingRoomList, and nothing is reported outside the lobby.
void LobbyMainConnect::FindRoomCount() {
  auto scope = Here();
  if (!net || !inLobby()) return;
  net->FindAllRoomList(matchRoomOption(), [this](const PhotonManager::RoomList& rooms) {
    const std::vector<int32_t> blocked = LocalBlockedHashes();
    const int32_t self = LocalUserIdHash();
    PhotonManager::RoomList recruiting;
    for (const RoomInfo& room : rooms)
      if (IsRecruitingRoom(room, blocked, self)) recruiting.push_back(room);
    onRecruitingRoomList.Invoke(recruiting);
  });
}

// ---- opening and closing entry ----

void LobbyMainConnect::RecruitOtherPlayers() {
  auto scope = Here();
  if (!net || !isMaster()) return;
  // Works on a copy of the current options, so everything but the password stays as it is.
  PhotonManager::RoomOption option = net->currentRoomOption;
  option.password.clear();
  net->ChangeRoomOption(option);
}

void LobbyMainConnect::StopRoomEntry() {
  auto scope = Here();
  if (!net || !isMaster()) return;
  PhotonManager::RoomOption option = net->currentRoomOption;
  // Hidden and closed together: either flag alone is enough for IsRecruitingRoom to refuse the
  // room, and closing it also concerns those who already know its name.
  option.isVisible = false;
  option.isOpen = false;
  net->ChangeRoomOption(option);
}

// ---- the master hand-over ----

namespace {
// A player's standing for the master role: its reported "ping" bounded below by the round trip
// the server measures, so a number it makes up cannot undercut its real one. Players the server
// has measured come before those it has not measured yet.
std::pair<int, int> MasterStanding(const LobbyMainConnect::EntryPlayer& e) {
  // The entry's player is an older copy, so the round trip is read from the room's live one.
  const Player* live = PhotonManager::FindPlayerByActorNumber(e.photonPlayer->actorNumber);
  const int measured = live ? live->roundTrip : -1;
  // The leading 1 sorts this player behind every measured one: {0, 300} still comes before {1,
  // 20}. A negative report counts as 0.
  if (measured < 0) return {1, std::max(e.ping, 0)};
  if (e.ping < measured)
    engine::Log::Info("LobbyMainConnect.UpdateMasterOptimization > " + e.userId + " reports " +
                      std::to_string(e.ping) + " ms; the server measures " + std::to_string(measured) + " ms");
  // The worse number counts: 10 ms reported against 80 ms measured gives 80, and 120 reported
  // against 80 gives 120.
  return {0, std::max(e.ping, measured)};
}
}  // namespace

// Hands the master role to the joined human with the lowest standing, the present master included,
// then waits until the room shows the change. Past waitLimit it ends without an error; a limit of
// 0 requests the change and does not wait.
engine::Routine LobbyMainConnect::UpdateMasterOptimization(float waitLimit) {
  int nextActor = 0;
  {
    auto scope = Here();
    if (!isMaster()) co_return;
    EntryPlayer* next = nullptr;
    std::pair<int, int> best;
    for (const auto& e : entryPlayers) {
      // MasterStanding reads photonPlayer without checking it, so entries without one have to be
      // skipped here.
      if (!e->IsJoined() || e->IsNpc || e->state == PlayerState::Retired || !e->photonPlayer) continue;
      const std::pair<int, int> standing = MasterStanding(*e);
      // On equal standings the later entry wins: two players at {0, 50} give the second. The test
      // of next is needed because best starts at {0, 0}, which no real ping would beat.
      if (!next || standing <= best) {
        next = e.get();
        best = standing;
      }
    }
    if (!next) co_return;
    engine::Log::Info("Next Master Player > " + next->status.profile.playerName);
    const Player* player = PhotonManager::FindPlayerByActorNumber(next->photonPlayer->actorNumber);
    const Player* master = PhotonManager::masterPlayer();
    if (!player || (master && master->actorNumber == player->actorNumber)) co_return;
    // The number is kept for the wait below, since the player pointer may not outlive the frame.
    nextActor = player->actorNumber;
    PhotonManager::SetMasterClient(player);
  }
  while (waitLimit > 0.0f) {
    {
      auto scope = Here();
      const Player* master = PhotonManager::masterPlayer();
      if (master && master->actorNumber == nextActor) co_return;
    }
    co_await engine::NextFrame{};
    waitLimit -= engine::Time::deltaTime();
  }
}

// ---- offline play ----

engine::Routine LobbyMainConnect::SwitchToOfflineMode() {
  {
    auto scope = Here();
    engine::Log::Info("LobbyMainConnect.SwitchToOfflineMode");
    if (!net || PhotonManager::offlineMode()) co_return;
  }
  // Shared with the callback: the routine may be stopped before the disconnect finishes.
  auto disconnected = std::make_shared<bool>(false);
  // The access layer is kept (false), because the offline room is made through it afterwards.
  DisconnectAndDestroy(false, [disconnected] { *disconnected = true; });
  while (true) {
    {
      auto scope = Here();
      // This wait has no limit of its own: it ends with the disconnect or with an error raised
      // elsewhere.
      if (isError) co_return;
      if (*disconnected) break;
    }
    co_await engine::NextFrame{};
  }
  co_await CreateOrJoinMatchRoom(true);
}

// ---- player states ----

namespace {
// The room's copy of the entry's "state" is `state`.
bool IsInState(const LobbyMainConnect::EntryPlayer& e, LobbyMainConnect::PlayerState state) {
  // Asks the room and not the entry's own state field, which SetJoin sets to Ready locally without
  // the player having reported anything.
  const Player* p = e.photonPlayer ? PhotonManager::FindPlayerByActorNumber(e.photonPlayer->actorNumber) : nullptr;
  int value = 0;
  return PhotonManager::TryGetPlayerPropertie(p, PlayerPropertyKey::state, value) && value == static_cast<int>(state);
}
}  // namespace

// Computer players and retired entries never hold up a wait. Without a single joined human the
// answer is false, so an empty list does not pass as everyone being ready.
bool LobbyMainConnect::IsAllPlayersState(PlayerState state) const {
  auto scope = Here();
  bool any = false;
  for (const auto& e : entryPlayers) {
    if (!e->IsJoined() || e->IsNpc || e->state == PlayerState::Retired) continue;
    any = true;
    if (!IsInState(*e, state)) return false;
  }
  return any;
}

engine::Routine LobbyMainConnect::WaitPlayerState(PlayerState state, std::function<void()> onLimitOver, float limit,
                                                  bool dropLatePlayers) {
  // This client is one of the players waited for, so its own state has to be published before the
  // first check.
  SetPlayerState(state);
  while (true) {
    {
      auto scope = Here();
      // Success is tested before the limit. An error ends the wait without calling onLimitOver.
      if (isError || IsAllPlayersState(state)) co_return;
      limit -= engine::Time::deltaTime();
      if (limit <= 0.0f) {
        const EntryPlayer* self = SelfEntry();
        // If this client's own state has not come back, the fault may lie in its own connection,
        // so it must not drop the others for being late.
        if (!dropLatePlayers || !self || !IsInState(*self, state)) {
          if (onLimitOver) onLimitOver();
          co_return;
        }
        // Collected first, because DropPlayer can take entries out of entryPlayers and would upset
        // a loop over it.
        std::vector<std::shared_ptr<EntryPlayer>> late;
        for (const auto& e : entryPlayers)
          if (e.get() != self && e->IsJoined() && !e->IsNpc && !IsInState(*e, state)) late.push_back(e);
        for (const auto& e : late)
          DropPlayer(*e, "state " + std::to_string(static_cast<int>(state)) + " not reached");
        co_return;
      }
    }
    co_await engine::NextFrame{};
  }
}

void LobbyMainConnect::DropPlayer(const EntryPlayer& entry, const std::string& why) {
  auto scope = Here();
  // Computer players and retired entries have no connection to drop.
  if (!entry.photonPlayer) return;
  engine::Log::Warning("LobbyMainConnect.DropPlayer > " + entry.userId + " (actor " +
                       std::to_string(entry.photonPlayer->actorNumber) + "): " + why);
  // A copy, because RemovePlayer clears the entry's photonPlayer while still working with the
  // player passed to it.
  const Player player = *entry.photonPlayer;
  if (const Player* live = PhotonManager::FindPlayerByActorNumber(player.actorNumber)) {
    PhotonManager::KickPlayer(live);
    if (isMaster() || live->isLocal) PhotonManager::DestroyPlayerObjects(live);
  }
  // Done at once and not left to the leave callback. During a match this retires the entry; before
  // it, the entry is removed.
  RemovePlayer(player);
}

// ---- the heartbeat ----

void LobbyMainConnect::Update() {
  auto scope = Here();
  // While the message queue is stopped no heartbeat can be heard, so the silence of others is not
  // counted against them.
  if (net && inRoom() && PhotonManager::isMessageQueueRunning()) UpdateHeartbeat();
}

void LobbyMainConnect::UpdateHeartbeat() {
  const float dt = engine::Time::deltaTime();
  replyTimer += dt;
  if (replyTimer >= 1.0f) {
    replyTimer = 0.0f;
    PropertyTable reply;
    // The number goes up with each beat, so every write, about one a second, carries a new value.
    reply[PlayerPropertyKey::reply] = Value(static_cast<int32_t>(replyCount));
    PhotonManager::SetPlayerProperties(reply);
    ++replyCount;
  }
  // A snapshot: dropping a player changes the list.
  const std::vector<std::shared_ptr<EntryPlayer>> entries = entryPlayers;
  for (const auto& e : entries) {
    // Computer players have no connection and send no heartbeat, so they would otherwise time out.
    if (!e->IsJoined() || e->IsNpc || e->state == PlayerState::Retired) continue;
    e->noReplyTime += dt;
    // IsNoReply needs more than 20 s of silence, about 20 missed beats, so a short stall drops
    // nobody.
    if (!e->IsNoReply() || !e->photonPlayer) continue;
    engine::Log::Info("NoReply Player > " + e->userId);
    DropPlayer(*e, "no heartbeat");
  }
}

// ---- errors and leaving ----

void LobbyMainConnect::OnError(const std::string& errorKey) {
  auto scope = Here();
  // Set before anything else: it ends the waiting routines and keeps the disconnect that follows
  // from being reported as another error.
  isError = true;
  engine::Log::Info("LobbyError Key: " + errorKey);
  // An empty key gives an empty message, and ErrorProcess then completes without a dialog.
  const std::string message = errorKey.empty() ? std::string() : LocalizationString::GetUIText(errorKey);
  onError.Invoke(message);
  StartRoutine(ErrorProcess(message));
}

// Waits for the disconnect before showing anything, so onErrorCompleted always comes after the
// connection is closed. With a dialog it waits for the player's answer; otherwise it is raised
// right away.
engine::Routine LobbyMainConnect::ErrorProcess(std::string message) {
  auto disconnected = std::make_shared<bool>(false);
  DisconnectAndDestroy(false, [disconnected] { *disconnected = true; });
  while (!*disconnected) co_await engine::NextFrame{};
  auto scope = Here();
  MessageDialog* dialog = messageDlg.get();
  if (isErrorNoMessage || !dialog || message.empty()) {
    onErrorCompleted.Invoke();
    co_return;
  }
  if (GsManager* gs = GsManager::instance()) gs->busyCount(0);
  dialog->SetActiveButtons({"ok"});
  dialog->message(message);
  // The dialog can stay open longer than the hub lives, so the hub is held by a Ref and checked
  // when the answer comes. The callback also has to make the hub's client current again.
  dialog->Display([self = engine::Ref<LobbyMainConnect>(this)](const std::string&) {
    if (LobbyMainConnect* hub = self.get()) {
      auto scope = hub->Here();
      hub->onErrorCompleted.Invoke();
    }
  });
}

// Only asks to leave; the entries and matchType are tidied up when the LeftRoom answer arrives.
void LobbyMainConnect::LeaveRoom() {
  if (net) net->LeaveRoom();
}

void LobbyMainConnect::DisconnectAndDestroy(bool destroy, std::function<void()> onDisconnected) {
  auto scope = Here();
  PhotonManager* manager = net.get();
  if (!manager) {
    // Without an access layer there is nothing to wait for, so the callback runs at once and
    // routines polling for it do not hang.
    if (onDisconnected) onDisconnected();
    return;
  }
  // The reference is dropped before the manager is told to destroy itself, so later calls see no
  // access layer; the local pointer serves this last call.
  if (destroy) net = nullptr;
  manager->DisconnectAndDestroy(destroy, std::move(onDisconnected));
}

}  // namespace Project::Networking
