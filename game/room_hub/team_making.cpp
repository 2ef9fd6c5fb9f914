/*
 * Keeps the party screen in step with the room hub: hub events fill and empty the seats in
 * teamUsers, and the invitation routines open, join and leave the party room. Start builds the
 * seats and takes in a room that is already joined; when there is no hub yet, CreateLobby makes
 * one and subscribes to it. A new member is given a character first and a name plate after it, and
 * both are let go when the entry leaves, the hub reports an error or the party is left. The
 * invitation routines share GsManager's busy count.
 */
#include "game/room_hub/team_making.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/text/rich_text.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_skin_loader.h"
#include "game/actor/target_point.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_inbox.h"
#include "game/core/date_string.h"
#include "game/playerdata/user_items.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/ui_collection.h"
#include "game/room_hub/lobby_main_connect_local.h"
#include "game/room_hub/match_timer.h"
#include "game/room_hub/spawn_point.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::TeamMaking, "TeamMaking");

namespace Project::Networking {

namespace {
// The count is shifted, not set, so operations that overlap add up: two running invitations read
// 2, and the first to end leaves 1.
void AddBusy(int delta) {
  if (GsManager* gs = GsManager::instance()) gs->busyCount(gs->busyCount() + delta);
}

// Without a GsManager the inbox is not even looked up; callers take null as nothing to read or
// send with.
GsInbox* Inbox() { return GsManager::instance() ? GsInbox::instance() : nullptr; }
}  // namespace

// ---- queries ----

LobbyMainConnect* TeamMaking::lobby() const {
  // The scope ends with this call, so InRoom, isMaster and isOther open their own before they ask
  // the hub anything.
  auto scope = Here();
  return LobbyMainConnect::instance();
}

bool TeamMaking::InRoom() const {
  LobbyMainConnect* hub = lobby();
  auto scope = Here();
  return hub && hub->inRoom();
}

// Outside a room both this and isOther are false, so a false isMaster alone does not mean the
// player is in someone else's party.
bool TeamMaking::isMaster() const {
  LobbyMainConnect* hub = lobby();
  auto scope = Here();
  return hub && hub->inRoom() && hub->isMaster();
}

bool TeamMaking::isOther() const {
  LobbyMainConnect* hub = lobby();
  auto scope = Here();
  return hub && hub->inRoom() && hub->isOther();
}

bool TeamMaking::offlineMode() { return PhotonManager::offlineMode(); }

const GsInbox::InvaiteMailData* TeamMaking::recvInviteMail() const {
  GsInbox* inbox = Inbox();
  return inbox ? inbox->recvInviteMail() : nullptr;
}

float TeamMaking::currentMatchingTimer() const {
  auto scope = Here();
  MatchTimer* timer = MatchTimer::instance();
  // A timer that was never started reads 0 s: only a running one shortens an invitation.
  if (timer && timer->IsRunningMatchTimer() && timer->IsTimeValid()) return timer->currentTime();
  return static_cast<float>(matchingTime());
}

bool TeamMaking::isError() const {
  if (GsManager::IsError()) return true;
  LobbyMainConnect* hub = lobby();
  return hub && hub->isError;
}

// A free seat answers an empty userId, so an empty argument finds the first free seat instead of
// null. Pass a real id.
TeamMaking::UserInfo* TeamMaking::GetTeamUserInfo(const std::string& userId) {
  for (UserInfo& seat : teamUsers)
    if (seat.userId() == userId) return &seat;
  return nullptr;
}

// True for a player who has already entered as well as for one who is still only invited.
bool TeamMaking::IsInvited(const std::string& userId) const {
  LobbyMainConnect* hub = lobby();
  return hub && (hub->IsInvited(userId) || hub->IsEntry(userId));
}

bool TeamMaking::IsMaxInvite() const {
  LobbyMainConnect* hub = lobby();
  return hub && hub->IsMaxInvite();
}

// ---- the hub and its events ----

void TeamMaking::CreateLobby() {
  auto scope = Here();
  // An existing hub is kept as it is, and its subscriptions are left alone.
  if (LobbyMainConnect::instance()) return;
  auto t = engine::Resources::LoadTemplate(lobbyTemplateName);
  if (!t) {
    engine::Log::Warning("TeamMaking.CreateLobby > no template '" + lobbyTemplateName + "'");
    return;
  }
  engine::Instantiate(*t);
  // The flag can still be true from an earlier hub. Without this reset SetEventCallbacks would
  // return at once and the new hub would have no handlers.
  isCallbackEnabled = false;
  SetEventCallbacks(true);
}

void TeamMaking::SetEventCallbacks(bool enable) {
  // A call that changes nothing ends here; without this check a second enable would add the
  // handlers again.
  if (enable == isCallbackEnabled) return;
  isCallbackEnabled = enable;
  auto scope = Here();
  if (LobbyMainConnect* hub = LobbyMainConnect::instance()) {
    if (enable) {
      hub->onJoinRoom.Add(this, &TeamMaking::LobbyMainConnect_onJoinRoom);
      hub->onEntryPlayer.Add(this, &TeamMaking::LobbyMainConnect_onEntryPlayer);
      hub->onUpdatePlayer.Add(this, &TeamMaking::LobbyMainConnect_onUpdatePlayer);
      hub->onErrorCompleted.Add(this, &TeamMaking::LobbyMainConnect_onErrorCompleted);
      hub->onUpdateRoomProperty.Add(this, &TeamMaking::LobbyMainConnect_onUpdateRoomProperty);
    } else {
      hub->onJoinRoom.Remove(this, &TeamMaking::LobbyMainConnect_onJoinRoom);
      hub->onEntryPlayer.Remove(this, &TeamMaking::LobbyMainConnect_onEntryPlayer);
      hub->onUpdatePlayer.Remove(this, &TeamMaking::LobbyMainConnect_onUpdatePlayer);
      hub->onErrorCompleted.Remove(this, &TeamMaking::LobbyMainConnect_onErrorCompleted);
      hub->onUpdateRoomProperty.Remove(this, &TeamMaking::LobbyMainConnect_onUpdateRoomProperty);
    }
  }
  if (UserItems* items = UserItems::instance()) {
    if (enable) {
      items->onSaved.Add(this, &TeamMaking::UserItems_onSaved);
    } else {
      items->onSaved.Remove(this, &TeamMaking::UserItems_onSaved);
    }
  }
}

// The profile the hub holds for the player includes skin and accessories, so it is set anew after
// a save.
void TeamMaking::UserItems_onSaved() {
  auto scope = Here();
  if (LobbyMainConnect* hub = LobbyMainConnect::instance()) hub->SetSelfProfile();
}

void TeamMaking::LobbyMainConnect_onEntryPlayer(LobbyMainConnect::EntryPlayer& entry, int change) {
  if (change < 1) {
    RemoveMember(entry);
  } else if (LobbyMainConnect* hub = LobbyMainConnect::instance()) {
    // The event hands over a plain reference, but a seat shares ownership of its entry. The owning
    // pointer is found by address, so an entry that is not in the hub's list gets no seat.
    for (const auto& e : hub->entryPlayers)
      if (e.get() == &entry) AddMember(e);
  }
  // Raised after the seats have changed, and also when no seat was free, so listeners should not
  // assume the player has one.
  onEntryPlayer.Invoke(change);
}

void TeamMaking::LobbyMainConnect_onUpdatePlayer(LobbyMainConnect::EntryPlayer& entry,
                                                 LobbyMainConnect::PropertyType type) {
  UserInfo* seat = GetTeamUserInfo(entry.userId);
  if (type == LobbyMainConnect::PropertyType::PlayerState) {
    // The seat is optional but the event below is not: a member without a seat still has a state
    // that listeners may count.
    if (seat) RefreshReady(*seat);
    onUpdatePlayerState.Invoke();
  } else if (type == LobbyMainConnect::PropertyType::PlayerStatus) {
    if (seat && seat->ct && seat->ct->skinLoader) {
      seat->ct->skinLoader->ChangeSkin(entry.status.profile.skinId);
      seat->ct->skinLoader->ChangeAttachments(entry.status.profile.acces);
    }
  }
}

// Handlers come off before the seats are emptied, so no hub event can fill one again, and
// listeners are told last, when the party is already gone.
void TeamMaking::LobbyMainConnect_onErrorCompleted() {
  SetEventCallbacks(false);
  RemoveAllMembers();
  onErrorComplated.Invoke();
}

// ---- invitations ----

// The busy count goes back down however the invitation ends; an error's own handling resets it
// as well.
engine::Routine TeamMaking::InviteParty(std::string sendUserId, std::int64_t expiresAt) {
  // The sending part has several early exits. Wrapping it lets one raise and one lower cover them
  // all.
  AddBusy(1);
  co_await SendPartyInvite(std::move(sendUserId), expiresAt);
  AddBusy(-1);
}

engine::Routine TeamMaking::SendPartyInvite(std::string sendUserId, std::int64_t expiresAt) {
  CreateLobby();
  LobbyMainConnect* hub = lobby();
  if (!hub) co_return;
  // The mail carries the room's join code, so the room has to exist first. Later invitations find
  // it open and go straight to the mail.
  if (!InRoom()) {
    co_await hub->CreateParty({}, false);
    if (hub->isError) co_return;
  }
  GsInbox* inbox = Inbox();
  if (!inbox) co_return;
  std::string password;
  {
    // The scope covers only the read and closes before the next co_await, so it is not held while
    // the routine is suspended.
    auto scope = Here();
    password = hub->partyRoomOption().password;
  }
  co_await inbox->SendInviteMail(sendUserId, true, password, expiresAt);
  if (GsManager::IsError()) co_return;
  {
    // The friend is recorded as invited only once the mail has gone out; a failed send leaves no
    // invitation behind in the hub.
    auto scope = Here();
    hub->AddInvite(sendUserId);
  }
}

engine::Routine TeamMaking::CancelInvite(std::string sendUserId) {
  LobbyMainConnect* hub = lobby();
  GsInbox* inbox = Inbox();
  if (!hub || !inbox) co_return;
  AddBusy(1);
  co_await inbox->SendInviteMail(sendUserId, false, "", 0);
  if (GsManager::IsError()) co_return;
  // Decided within the scope and acted on after it, because leaving waits over several frames.
  // With no invitations left, a joined count of 1 leaves the room and 2 keeps it.
  bool leave = false;
  {
    auto scope = Here();
    hub->RemoveInvite(sendUserId);
    // Alone with no invitation left: the party room goes. Friends who came keep it.
    leave = hub->inviteUsers.empty() && hub->joinedHumanEntryCount() <= 1;
  }
  if (leave) {
    co_await LeaveInviteParty();
    // LeaveInviteParty has already lowered the busy count, so going on to the line below would
    // lower it twice.
    co_return;
  }
  AddBusy(-1);
}

engine::Routine TeamMaking::CancelInviteAll() {
  LobbyMainConnect* hub = lobby();
  GsInbox* inbox = Inbox();
  if (!hub || !inbox) co_return;
  AddBusy(1);
  // The ids are copied first: the hub's list can change while the routine waits for each mail.
  // Expired invitations need no withdrawal.
  std::vector<std::string> ids;
  for (const auto& invite : hub->inviteUsers)
    if (!invite.IsExpired()) ids.push_back(invite.userId);
  bool failed = false;
  for (const std::string& id : ids) {
    co_await inbox->SendInviteMail(id, false, "", 0);
    if (GsManager::IsError()) {
      failed = true;
      break;
    }
  }
  {
    auto scope = Here();
    // The whole list is cleared, expired invitations and those not reached after a failed mail
    // included. Unlike CancelInvite, this never leaves the room.
    hub->ClearInvite();
  }
  if (!failed) AddBusy(-1);
}

engine::Routine TeamMaking::EntryInviteParty(std::function<void(bool)> onResult) {
  const GsInbox::InvaiteMailData* mail = recvInviteMail();
  if (!mail) {
    if (onResult) onResult(false);
    co_return;
  }
  // Copied because the mail belongs to the inbox, and the join below spans frames in which it
  // could go away.
  const std::string password = mail->password;
  if (!LobbyMainConnect::IsJoinCode(password)) {
    // A mail is a peer's word: a code no party room can carry is not joined.
    engine::Log::Warning("TeamMaking.EntryInviteParty > refused join code '" + password + "' from " + mail->userId);
    if (onResult) onResult(false);
    co_return;
  }
  AddBusy(1);
  CreateLobby();
  LobbyMainConnect* hub = lobby();
  if (!hub) co_return;
  co_await hub->JoinParty({}, password);
  if (hub->isError) co_return;
  const bool joined = InRoom();
  AddBusy(-1);
  if (onResult) onResult(joined);
}

// Both ways out lower the busy count, so the caller must have raised it by one, as CancelInvite
// does.
engine::Routine TeamMaking::LeaveInviteParty() {
  LobbyMainConnect* hub = lobby();
  if (!hub) {
    AddBusy(-1);
    co_return;
  }
  // The flag is shared with the callback, which can therefore still write to it if this routine
  // has been dropped before the disconnect finishes.
  auto done = std::make_shared<bool>(false);
  hub->DisconnectAndDestroy(true, [done] { *done = true; });
  while (!*done) co_await engine::NextFrame{};
  SetEventCallbacks(false);
  RemoveAllMembers();
  AddBusy(-1);
}

engine::Routine TeamMaking::DeleteInviteMail() {
  const GsInbox::InvaiteMailData* mail = recvInviteMail();
  GsInbox* inbox = Inbox();
  if (!mail || !inbox) co_return;
  co_await inbox->DeleteInviteMailUserId(mail->userId);
}

// ---- seats ----

void TeamMaking::Start() {
  teamCollect = UICollection::FindCollection("team");
  teamUsers.clear();
  // A missing spawn point is what marks this seat as the local player's; AddMember and
  // RemoveMember both tell the seats apart by it.
  teamUsers.emplace_back();  // the local player's seat: the player's own character, no spawn point
  // The remaining seats follow the order of the collection. Three objects with a SpawnPoint give
  // four seats, friends sitting at indexes 1 to 3.
  if (UICollection* team = teamCollect.get())
    for (const auto& o : team->objects)
      if (o)
        if (SpawnPoint* pt = o->GetComponent<SpawnPoint>()) {
          UserInfo seat;
          seat.spawnPt = pt;
          teamUsers.push_back(std::move(seat));
        }
  // When the screen opens with a party already running, no join events will come for the members
  // present, so they are seated here before the handlers go on.
  auto scope = Here();
  LobbyMainConnect* hub = LobbyMainConnect::instance();
  if (!hub || !hub->inRoom()) return;
  for (const auto& e : hub->entryPlayers) {
    if (!e->IsJoined()) continue;
    AddMember(e);
    onEntryPlayer.Invoke(1);
  }
  SetEventCallbacks(true);
}

// Seats one entry. The entry is stored before the character and the plate are made, since
// CreateOtherName does nothing for a seat without one.
void TeamMaking::AddMember(const std::shared_ptr<LobbyMainConnect::EntryPlayer>& entry) {
  if (!entry) return;
  auto scope = Here();
  const bool self = entry->userId == hub_detail::LocalUserId();
  auto free = std::find_if(teamUsers.begin(), teamUsers.end(), [&](const UserInfo& s) {
    return !s.entry && (self ? !s.spawnPt : static_cast<bool>(s.spawnPt));
  });
  // With all fitting seats taken the member stays in the room but is not shown.
  if (free == teamUsers.end()) return;
  UserInfo& seat = *free;
  seat.entry = entry;
  if (self) {
    seat.ct = ActorController::instance();
    if (ActorController* me = seat.ct.get()) me->SetSitMode(true, false);
    if (LobbyMainConnect* hub = LobbyMainConnect::instance()) hub->CreateLobbyPlayer(entry->userId);
  } else {
    CreateOtherActor(*entry, &seat);
    if (!entrySe.empty())
      if (AudioManager* audio = AudioManager::instance()) audio->PlaySFXSound(entrySe);
  }
  // Comes last because the plate is aimed at the seat's character, which has just been set.
  CreateOtherName(seat);
}

// Builds a friend's figure from the collection's template. A null seat is looked up by user id,
// which works only once the entry is seated; the local player's seat is turned away, as it has no
// spawn point.
void TeamMaking::CreateOtherActor(const LobbyMainConnect::EntryPlayer& entry, UserInfo* seat) {
  if (!seat) seat = GetTeamUserInfo(entry.userId);
  if (!seat || !seat->spawnPt || !teamCollect) return;
  engine::SceneObject* figureTemplate = teamCollect->Find("pupaActor");
  if (!figureTemplate) {
    engine::Log::Warning("TeamMaking.CreateOtherActor > the team collection has no 'pupaActor'");
    return;
  }
  engine::SceneObject* figure = engine::Instantiate(figureTemplate, seat->spawnPt->transform());
  figure->SetActive(true);
  // The figure is a child of the spawn point, so zeroing its local pose puts it exactly on the
  // marker, whatever pose the template had.
  figure->transform()->localPosition(engine::Vector3::zero());
  figure->transform()->localRotation(engine::Quaternion::identity());
  ActorController* ct = figure->GetComponentInChildren<ActorController>(true);
  if (!ct) return;
  ct->isControl = false;
  ct->isInstanceTarget = false;
  if (ct->skinLoader) {
    ct->skinLoader->ChangeSkin(entry.status.profile.skinId);
    ct->skinLoader->ChangeAttachments(entry.status.profile.acces);
  }
  ct->userId(entry.userId);
  ct->SetSitMode(true, true);
  seat->ct = ct;
}

void TeamMaking::CreateOtherName(UserInfo& seat) {
  engine::SceneObject* plateTemplate = otherNameTemplate.get();
  if (!plateTemplate || !seat.entry) return;
  engine::SceneObject* plate = engine::Instantiate(plateTemplate, otherNameRoot.get());
  auto* pointer = plate->GetComponent<TargetToScreenPositioner>();
  if (!pointer) {
    engine::Destroy(plate);
    return;
  }
  pointer->target(seat.ct.get());
  plate->SetActive(true);
  if (auto* texts = plate->GetComponent<UICollection>()) {
    // Another player's card: its name is shown as typed, never read as markup.
    const std::string name = engine::text::StripRichText(seat.entry->status.profile.playerName);
    texts->SetText("name", name);
    texts->SetText("shadow", name);
  }
  // Stored before RefreshReady, which reaches the plate through this field and would otherwise do
  // nothing.
  seat.pointer = pointer;
  RefreshReady(seat);
  if (addNameMarker) addNameMarker(pointer);
}

void TeamMaking::RefreshReady(UserInfo& seat) {
  TargetToScreenPositioner* pointer = seat.pointer.get();
  if (!pointer || !seat.entry) return;
  if (auto* texts = pointer->gameObject()->GetComponent<UICollection>())
    texts->SetActive("ready", seat.entry->state == LobbyMainConnect::PlayerState::Standby);
}

void TeamMaking::DeleteOtherName(UserInfo& seat) {
  if (TargetToScreenPositioner* pointer = seat.pointer.get()) {
    // The display's list lets go of the marker before its object is destroyed, so it keeps no
    // entry for a plate that is gone.
    if (removeNameMarker) removeNameMarker(pointer);
    engine::Destroy(pointer->gameObject());
  }
  seat.pointer = nullptr;
}

void TeamMaking::RemoveMember(const LobbyMainConnect::EntryPlayer& entry) {
  UserInfo* seat = GetTeamUserInfo(entry.userId);
  if (!seat) return;
  DeleteOtherName(*seat);
  if (ActorController* ct = seat->ct.get()) {
    // The local player's own character only stands up; a friend's figure goes.
    if (!seat->spawnPt) {
      ct->SetSitMode(false, false);
    } else {
      engine::Destroy(ct->gameObject());
    }
  }
  // Only the occupant is cleared. The seat and its spawn point stay in teamUsers, ready for the
  // next AddMember.
  seat->ct = nullptr;
  seat->entry = nullptr;
}

void TeamMaking::RemoveAllMembers() {
  // The local copy keeps the entry alive: RemoveMember clears the seat's own pointer while it
  // still holds a reference to the entry.
  for (UserInfo& seat : teamUsers)
    if (auto entry = seat.entry) RemoveMember(*entry);
}

// ---- lifecycle ----

void TeamMaking::OnDestroy() {
  ClientSingleton<TeamMaking>::OnDestroy();
  // The hub and UserItems can outlive this component, so its handlers must not stay behind in
  // their events.
  SetEventCallbacks(false);
}

// Only the designer's fields are visited; the seats and the team collection are set up again by
// Start.
void TeamMaking::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton<TeamMaking>::VisitFields(v);
  v("lobbyTemplateName", lobbyTemplateName)("otherNameRoot", otherNameRoot)("otherNameTemplate", otherNameTemplate)(
      "entrySe", entrySe);
}

}  // namespace Project::Networking
