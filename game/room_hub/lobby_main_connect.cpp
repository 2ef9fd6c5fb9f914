/*
 * Keeps one room hub per network client: it answers questions about the room's entry list, tracks
 * invitations, makes networked actors and objects, runs a countdown, and hands hooks to the toy
 * and play-status code. Awake registers the hub in the current client context and keeps that
 * context in home_. Later work that may start under another context enters home_ through a Scope
 * first, because instance() resolves through whichever context is current. Start relies on Awake
 * having set home_, and OnDestroy undoes the registration. Entries are shared objects owned by
 * entryPlayers, and most queries hand out plain pointers into them.
 */
#include "game/room_hub/lobby_main_connect.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/time/time.h"
#include "game/actor/actor_roster.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_inbox.h"
#include "game/core/date_string.h"
#include "game/core/debug_object.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_sync_connector.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/message_dialog.h"
#include "game/room_hub/actor_net_connector.h"
#include "game/room_hub/lobby_main_connect_local.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::LobbyMainConnect, "LobbyMainConnect");

namespace Project::Networking {

// Returned by value, so the id stays usable after the context changes. The result is empty when
// the access layer has no id and the user manager or the backend is absent, so callers must be
// ready for an id that matches no entry.
std::string hub_detail::LocalUserId() {
  // A client's own id is the one it gave the access layer; without one, the backend's.
  const std::string& net = NetworkClientContext::Current().currentUserId;
  if (!net.empty()) return net;
  if (!UserManager::hasInstance()) return {};
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? gs2->userId() : std::string();
}

// ---- state queries ----

std::string LobbyMainConnect::currentRoomName() const {
  const Room* room = PhotonManager::currentRoom();
  return room ? room->name : std::string();
}

bool LobbyMainConnect::IsDisconnecting() const { return net && net->isDisconnecting(); }

// ---- entry queries ----

LobbyMainConnect::EntryPlayer* LobbyMainConnect::FindEntry(const std::string& userId) const {
  // The returned pointer does not own the entry. Use FindEntryShared when the entry must outlive a
  // change of the list.
  return FindEntryShared(userId).get();
}

// The first match in list order wins, and null means nobody has that id. The loop reads each
// element directly, so the list must not hold null entries.
std::shared_ptr<LobbyMainConnect::EntryPlayer> LobbyMainConnect::FindEntryShared(const std::string& userId) const {
  for (const auto& e : entryPlayers)
    if (e->userId == userId) return e;
  return nullptr;
}

LobbyMainConnect::EntryPlayer* LobbyMainConnect::FindEntryByUserHash(int hash) const {
  for (const auto& e : entryPlayers)
    if (e->userIdHash() == hash) return e.get();
  return nullptr;
}

LobbyMainConnect::EntryPlayer* LobbyMainConnect::SelfEntry() const {
  // A kept entry counts only while it is still in the list (a re-made list has new entries),
  // and a miss is never kept: the local entry usually appears after the first question.
  if (_selfEntry && std::find(entryPlayers.begin(), entryPlayers.end(), _selfEntry) != entryPlayers.end())
    return _selfEntry.get();
  _selfEntry = FindEntryShared(hub_detail::LocalUserId());
  return _selfEntry.get();
}

std::vector<LobbyMainConnect::EntryPlayer*> LobbyMainConnect::joinedEntrys() const {
  std::vector<EntryPlayer*> out;
  for (const auto& e : entryPlayers)
    if (e->IsJoined()) out.push_back(e.get());
  return out;
}

// Sorts a copy of the pointers, so the order of entryPlayers is untouched. The stable sort keeps
// equal ranks in list order: A, B, C with ranks 2, 1, 2 come out as B, A, C.
std::vector<LobbyMainConnect::EntryPlayer*> LobbyMainConnect::sortEntryPlayersByRankList() const {
  std::vector<EntryPlayer*> out;
  for (const auto& e : entryPlayers) out.push_back(e.get());
  std::stable_sort(out.begin(), out.end(),
                   [](const EntryPlayer* a, const EntryPlayer* b) { return a->scoreStatus.rank < b->scoreStatus.rank; });
  return out;
}

namespace {
template <class Pred>
int CountOf(const std::vector<std::shared_ptr<LobbyMainConnect::EntryPlayer>>& list, Pred pred) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const auto& e) { return pred(*e); }));
}
}  // namespace

int LobbyMainConnect::joinedEntryCount() const {
  return CountOf(entryPlayers, [](const EntryPlayer& e) { return e.IsJoined(); });
}
int LobbyMainConnect::joinedHumanEntryCount() const {
  return CountOf(entryPlayers, [](const EntryPlayer& e) { return e.IsJoined() && !e.IsNpc; });
}
int LobbyMainConnect::joinedNpcEntryCount() const {
  return CountOf(entryPlayers, [](const EntryPlayer& e) { return e.IsJoined() && e.IsNpc; });
}
// Unlike the neighbouring counts, this one does not ask whether the entry is joined; the
// round-clear flag alone decides.
int LobbyMainConnect::clearEntryCount() const {
  return CountOf(entryPlayers, [](const EntryPlayer& e) { return e.scoreStatus.IsRoundClear; });
}
// Narrower than aliveEntryCount: an entry that is alive but has finished the round is left out
// here and still counted there.
int LobbyMainConnect::activeEntryCount() const {
  return CountOf(entryPlayers, [](const EntryPlayer& e) { return e.IsJoined() && e.IsAlive && !e.IsRoundFinished(); });
}
int LobbyMainConnect::aliveEntryCount() const {
  return CountOf(entryPlayers, [](const EntryPlayer& e) { return e.IsJoined() && e.IsAlive; });
}

// Counts the human entries placed before the local one. With a human, an NPC and then the local
// player, the human gives 1, the NPC is skipped, and the result is 1. If the local id is not in
// the list the result is 0, the same as for the first human.
int LobbyMainConnect::NbSelfIdx() const {
  const std::string self = hub_detail::LocalUserId();
  int humans = 0;
  for (const auto& e : entryPlayers) {
    // Tested before counting, so the local player never counts itself.
    if (e->userId == self) return humans;
    if (!e->IsNpc) ++humans;
  }
  return 0;
}

// ---- invitations ----

bool LobbyMainConnect::InviteInfo::IsExpired() const {
  // The limit is in seconds and the stamp from AddInvite in milliseconds, hence the factor: a
  // limit of 60 would add 60000 to the stamp.
  return DateString::IsExpired(updateDate + GsInbox::inviteTimeLimitSecond * 1000);
}

void LobbyMainConnect::AddInvite(const std::string& userId) {
  inviteUsers.push_back(InviteInfo{userId, DateString::NowServerTime()});
}

// Removes all records with this id, so repeated invitations to one user disappear together.
void LobbyMainConnect::RemoveInvite(const std::string& userId) {
  std::erase_if(inviteUsers, [&](const InviteInfo& i) { return i.userId == userId; });
}

// One unexpired record is enough, so inviting a user again makes them count as invited even if an
// earlier record has run out.
bool LobbyMainConnect::IsInvited(const std::string& userId) const {
  return std::any_of(inviteUsers.begin(), inviteUsers.end(),
                     [&](const InviteInfo& i) { return i.userId == userId && !i.IsExpired(); });
}

// One place is counted besides the invitations. With partyMaxPlayer at 4, two invitations give 3
// and leave room, while three give 4 and reach the limit.
bool LobbyMainConnect::IsMaxInvite() const { return static_cast<int>(inviteUsers.size()) + 1 >= partyMaxPlayer; }

// ---- networked objects ----

namespace {
// The connector made from a network template, owned by this client or (room) by the room.
template <class C>
C* MakeConnector(const std::string& templateName, engine::Vector3 position, engine::Quaternion rotation, bool room,
                 const char* operation) {
  auto path = PhotonSyncConnector::TemplatePath(templateName);
  if (!path) {
    engine::Log::Warning(std::string("LobbyMainConnect.") + operation + " > no network template '" + templateName + "'");
    return nullptr;
  }
  engine::SceneObject* made = room ? PhotonManager::InstantiateRoomObject(*path, position, rotation)
                                   : PhotonManager::Instantiate(*path, position, rotation);
  // Null when nothing was instantiated or the made object carries no such connector. Each caller
  // tests for this before it sends the creation call.
  return made ? made->GetComponent<C>() : nullptr;
}
}  // namespace

ActorNetConnector* LobbyMainConnect::CreateNetworkPlayer(const std::string& userId, engine::Vector3 position,
                                                         engine::Quaternion rotation) {
  // Makes the hub's own client context current until the function returns, so the static
  // PhotonManager calls below act for this client and not for whichever one was current at the
  // caller.
  NetworkClientContext::Scope scope(home_.lock());
  // Promotion mode builds the player from the NPC template; ownership and the creation call stay
  // the same.
  const std::string& name = DebugObject::IsPromotionMode() ? npcTemplateName : playerTemplateName;
  auto* connector = MakeConnector<ActorNetConnector>(name, position, rotation, false, "CreateNetworkPlayer");
  if (connector) connector->RpcInitalize(userId);
  return connector;
}

// Uses the player template at the default pose and sends the lobby form of the creation call,
// which takes a different path in the connector from the one used by CreateNetworkPlayer.
ActorNetConnector* LobbyMainConnect::CreateLobbyPlayer(const std::string& userId) {
  NetworkClientContext::Scope scope(home_.lock());
  auto* connector = MakeConnector<ActorNetConnector>(playerTemplateName, {}, {}, false, "CreateLobbyPlayer");
  if (connector) connector->RpcInitalizeLobby(userId);
  return connector;
}

// The only creator here that asks for a room object, so the NPC belongs to the room and not to the
// client that made it.
ActorNetConnector* LobbyMainConnect::CreateNetworkNpc(const std::string& userId, engine::Vector3 position,
                                                      engine::Quaternion rotation) {
  NetworkClientContext::Scope scope(home_.lock());
  auto* connector = MakeConnector<ActorNetConnector>(npcTemplateName, position, rotation, true, "CreateNetworkNpc");
  if (connector) connector->RpcInitalize(userId);
  return connector;
}

ActorNetConnector* LobbyMainConnect::CreateNetworkTestNpc(int spawnIdx, const std::string& skinId, int cpuLevel) {
  NetworkClientContext::Scope scope(home_.lock());
  engine::Vector3 position;
  engine::Quaternion rotation;
  // A missing roster, an index out of range or an empty spawn point is not an error: position and
  // rotation keep their defaults and the NPC is still made.
  if (IActorRoster* roster = IActorRoster::current())
    if (spawnIdx >= 0 && spawnIdx < static_cast<int>(roster->rosterSpawnPoints().size()))
      if (engine::Transform* point = roster->rosterSpawnPoints()[spawnIdx].get()) {
        position = point->position();
        rotation = point->rotation();
      }
  auto* connector = MakeConnector<ActorNetConnector>(npcTemplateName, position, rotation, false, "CreateNetworkTestNpc");
  if (connector) connector->RpcTestNpc(skinId, cpuLevel, PhotonSyncId::NewId());
  return connector;
}

// The caller chooses newSyncId, because it must already know the id to find the copy later;
// CreateThrownToy polls for the object by this same id.
PhotonSyncConnector* LobbyMainConnect::CreateNetworkObject(CollectType kind, const std::string& collectId,
                                                           int32_t newSyncId, engine::Vector3 position,
                                                           engine::Quaternion rotation) {
  NetworkClientContext::Scope scope(home_.lock());
  auto* connector = MakeConnector<PhotonSyncConnector>(objectTemplateName, position, rotation, false, "CreateNetworkObject");
  if (connector) connector->RpcSpawnObject(kind, collectId, newSyncId);
  return connector;
}

// ---- count-down ----

void LobbyMainConnect::UpdateTimeleft(const std::function<void()>& callback, float step) {
  if (isError) return;
  // A step of exactly zero, not a small one, selects the frame time.
  if (step == 0.0f) step = engine::Time::deltaTime();
  // Stops a finished countdown, so the callback runs once per countdown. With 0.05 left and a step
  // of 0.1, timeleft becomes -0.05 and the callback runs; the next call returns here until
  // timeleft is set again.
  if (timeleft <= 0.0f) return;
  timeleft -= step;
  if (timeleft <= 0.0f && callback) callback();
}

// ---- registration and lifetime ----

LobbyMainConnect* LobbyMainConnect::instance() { return NetworkClientContext::Current().roomHub.get(); }

// Clears the registration at once, so instance() gives null from here on. OnDestroy clears it only
// if it still names the dying hub, so a hub registered in the meantime keeps its place.
void LobbyMainConnect::Destroy() {
  NetworkClientContext& ctx = NetworkClientContext::Current();
  if (LobbyMainConnect* hub = ctx.roomHub.get()) engine::Destroy(hub);
  ctx.roomHub = nullptr;
}

void LobbyMainConnect::Awake() {
  // The singleton base's rule, per client: the first hub registers, a second one falls silent.
  NetworkClientContext& ctx = NetworkClientContext::Current();
  if (ctx.roomHub && ctx.roomHub.get() != this) {
    if (dontDestroy) {
      gameObject()->SetActive(false);
    } else {
      enabled(false);
    }
    // Leaves home_ and net unset. Start and OnDestroy recognise an unregistered hub by this and
    // leave the registered one alone.
    return;
  }
  ctx.roomHub = this;
  home_ = NetworkClientContext::CurrentShared();
  if (dontDestroy) {
    // Climbs to the topmost object because persistence across scene loads applies to root objects;
    // everything under that root is kept along with the hub.
    engine::Transform* root = transform();
    while (root->parent()) root = root->parent();
    engine::DontDestroyOnLoad(root->gameObject());
  }
  net = GetComponent<PhotonManager>();
  // The hub is already registered here, so without a PhotonManager on the same object the entry
  // and invitation queries still work, but no network events arrive.
  if (!net) return;
  net->onPlayerChanged.Add(this, &LobbyMainConnect::PhotonManager_onPlayerChanged);
  net->onPlayerPropertiesUpdate.Add(this, &LobbyMainConnect::PhotonManager_onPlayerPropertiesUpdate);
  net->onRoomPropertiesUpdate.Add(this, &LobbyMainConnect::PhotonManager_onRoomPropertiesUpdate);
  net->onConnectResponse.Add(this, &LobbyMainConnect::PhotonManager_onConnectResponse);
  if (UserManager::hasInstance())
    if (UserGs2* gs2 = UserGs2::instance())
      if (!gs2->userId().empty()) net->SetUserId(gs2->userId());
  SetSelfProfile();
  SetPlayerState(PlayerState::None);
  GsManager::onLeaveRoom().Add(this, [this] {
    if (instance() == this)
      if (PhotonManager* n = net.get()) n->DisconnectAndDestroy(true, {});
  });
}

void LobbyMainConnect::Start() {
  // Ends early for a hub that Awake turned away, whose home_ was never set.
  if (home_.expired()) return;
  NetworkClientContext::Scope scope(home_.lock());
  PhotonManager::EnableCloseConnection(true);
  if (UserManager::hasInstance())
    if (UserItems* items = UserItems::instance())
      itemsSavedToken_ = items->onSaved.Add(this, [this] {
        // The save event fires long after the outer Scope has ended, possibly while another
        // client's context is current, so the context is entered again before the profile is
        // published.
        NetworkClientContext::Scope inner(home_.lock());
        SetSelfProfile();
      });
}

void LobbyMainConnect::OnDestroy() {
  auto home = home_.lock();
  // Only the registered hub may clear the slot; a second hub being destroyed must not unregister
  // the first.
  if (home && home->roomHub.get() == this) home->roomHub = nullptr;
  if (PhotonManager* m = net.get()) {
    m->onPlayerChanged.RemoveAll(this);
    m->onPlayerPropertiesUpdate.RemoveAll(this);
    m->onRoomPropertiesUpdate.RemoveAll(this);
    m->onConnectResponse.RemoveAll(this);
  }
  if (UserManager::hasInstance())
    if (UserItems* items = UserItems::instance()) items->onSaved.Remove(itemsSavedToken_);
}

void LobbyMainConnect::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour<LobbyMainConnect>::VisitFields(v);
  v("playerTemplateName", playerTemplateName)("npcTemplateName", npcTemplateName)("objectTemplateName", objectTemplateName);
  v("messageDlg", messageDlg);
  v("roomAnswerLimit", roomAnswerLimit);
}

}  // namespace Project::Networking

// ---- thrown toys -------------------------------------------------------------------------------

namespace {

using Project::Networking::LobbyMainConnect;
using Project::Networking::NetworkClientContext;
using Project::Networking::PhotonManager;
using Project::Networking::PhotonSyncId;
using Project::Networking::PhotonSyncLoader;

// The networking part of a thrown toy (ToyObj::ToyThrowItem::networkCreate). Outside a room
// nothing could make the networked copy, so the toy is made here and is ready once it exists
// (nothing will ever bind it, this copy is the only one); inside one the owner's client makes it
// on every client through the room, and a copy is ready once a connector bound its loader.
ToyObj::ToyThrowItem::ReadyToy CreateThrownToy(const ToyObj& toy, CollectType kind, int32_t syncId, bool isMine,
                                               engine::Vector3 position, engine::Quaternion rotation) {
  // Held by shared pointer because the returned function is polled later, when another context may
  // be current.
  const std::shared_ptr<NetworkClientContext> context = NetworkClientContext::CurrentShared();
  LobbyMainConnect* room = LobbyMainConnect::instance();
  if (!room || !PhotonManager::inRoom()) {
    // What the spawn reports is kept apart from the caller: the model may arrive after it gave up.
    auto local = std::make_shared<engine::Ref<engine::SceneObject>>();
    // The spawn callback and the returned poll share one reference, so the poll gives null until
    // the model has arrived and the object afterwards.
    toy.Spawn(
        [local, context, syncId](engine::SceneObject* object) {
          if (!object) return;
          NetworkClientContext::Scope scope(context);
          if (PhotonSyncLoader* loader = object->GetComponent<PhotonSyncLoader>()) loader->syncId(syncId);
          *local = object;
        },
        position, rotation);
    return [local] { return local->get(); };
  }
  // Not mine: the owner's client makes it, and it arrives here through its connector.
  if (isMine) room->CreateNetworkObject(kind, toy.id, syncId, position, rotation);
  // Each poll looks the id up afresh and gives null until the object exists and its loader is
  // ready, so the caller can ask repeatedly without holding a half-built copy.
  return [context, syncId]() -> engine::SceneObject* {
    NetworkClientContext::Scope scope(context);
    PhotonSyncId* id = PhotonSyncId::Find(syncId);
    if (!id || !id->gameObject()) return nullptr;
    PhotonSyncLoader* loader = id->GetComponent<PhotonSyncLoader>();
    return loader && loader->isReady() ? id->gameObject() : nullptr;
  };
}

// The initializer exists for its side effect: the comma expression installs the hook during static
// initialization and then yields true for the constant.
[[maybe_unused]] const bool kThrownToysNetworked = (ToyObj::ToyThrowItem::networkCreate = &CreateThrownToy, true);

}  // namespace

// ---- a challenge run kept in the play status -------------------------------------------------

namespace {

// UserPlayStatus::takeChallengeRun: the running client's room, its local entry's score record
// in its saved form.
bool TakeChallengeRun(UserPlayStatus::ChallengePlayData& run) {
  LobbyMainConnect* room = LobbyMainConnect::instance();
  if (!room) return false;
  run.stageHist = room->roomStatus.stageHist;
  // Without a local entry, playData and isLive keep what the caller passed in, and the function
  // still reports success because the stage history was taken.
  if (auto* self = room->SelfEntry()) {
    run.playData = RecordJson::ToObject(self->scoreStatus);
    run.isLive = self->IsAlive;
  }
  return true;
}

// UserPlayStatus::giveChallengeRun: the saved score record replaces the local entry's (an
// unreadable one leaves a new record, logged).
bool GiveChallengeRun(const UserPlayStatus::ChallengePlayData& run) {
  LobbyMainConnect* room = LobbyMainConnect::instance();
  if (!room) return false;
  room->roomStatus.stageHist = run.stageHist;
  if (auto* self = room->SelfEntry()) {
    // Reset before reading, so nothing from the score held until now can mix with the saved one.
    self->scoreStatus = {};
    if (auto read = RecordJson::Overwrite(self->scoreStatus, run.playData); !read.ok)
      engine::Log::Warning("LobbyMainConnect > the saved challenge score is not readable: " + read.error);
    self->IsAlive = run.isLive;
  }
  // Derived from the restored history and not saved separately: three stages in the history give a
  // round count of 3.
  room->roomStatus.roundCount = static_cast<int>(run.stageHist.size());
  return true;
}

// Installs both hooks in one comma expression during static initialization, so saving and
// restoring a run become available together.
[[maybe_unused]] const bool kChallengeRunKept =
    (UserPlayStatus::takeChallengeRun = &TakeChallengeRun, UserPlayStatus::giveChallengeRun = &GiveChallengeRun, true);

}  // namespace
