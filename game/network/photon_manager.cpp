// PhotonManager. Sections, in order: construction and lifecycle; static state; connection and
// lobby; rooms; lobby keys and filters; properties; players and the master's operations; state;
// dispatch and the gate; service callbacks; views.
#include "game/network/photon_manager.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/core/transform.h"
#include "engine/platform/application.h"
#include "engine/platform/clock.h"
#include "engine/platform/crypto.h"
#include "engine/platform/reachability.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/debug_object.h"
#include "game/network/embedded_room_service.h"
#include "services/net/enet_transport.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonManager, "PhotonManager");

namespace {
// A backend load that brings a new region list makes the stored best region stale.
[[maybe_unused]] const bool kRegionResetHooked =
    (GsManager::onPhotonRegionDirty().Add([] { Project::Networking::PhotonManager::ResetBestRegionCode(); }), true);
}  // namespace

namespace Project::Networking {

namespace {

using svc::net::Client;
using svc::net::ClientState;

// Joins for log lines only: two items a and b give "a,b", and an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

int32_t ClampInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Reads the networking section of settings.json. A missing file or section leaves the defaults
// without a message, while a key of the wrong type is logged and keeps its default, so one bad
// entry does not spoil the others.
PhotonManager::ServerSettings LoadServerSettings() {
  PhotonManager::ServerSettings s;
  if (!engine::Resources::Resolve("settings", {".json"})) return s;
  auto settings = engine::Resources::LoadJson("settings");
  if (!settings || !settings->is_object() || !settings->contains("networking")) return s;
  const auto& n = (*settings)["networking"];
  auto read = [&](const char* key, std::string& out) {
    if (!n.is_object() || !n.contains(key)) return;
    if (n[key].is_string()) out = n[key].get<std::string>();
    else engine::Log::Error(std::string("PhotonManager > settings.json networking.") + key + " must be a string");
  };
  read("appId", s.appId);
  read("appVersion", s.appVersion);
  read("server", s.server);
  return s;
}

// A static empty list, so that inRoomPlayerList can return a reference that stays valid when there
// is no room.
const std::vector<Player>& NoPlayers() {
  static const std::vector<Player> none;
  return none;
}

}  // namespace

namespace detail {
void LogKindMismatch(std::string_view operation, std::string_view key, const Value& got) {
  engine::Log::Warning(std::string(operation) + " > " + std::string(key) + " holds " +
                       svc::net::ValueKindName(got.kind()) + "; ignored");
}
}  // namespace detail

// ---- construction and lifecycle ----

PhotonManager::PhotonManager() = default;
PhotonManager::~PhotonManager() = default;

void PhotonManager::Awake() {
  // Only one manager lives per context. A second one destroys its own object and returns before it
  // takes context_ or makes a client, so its OnDestroy finds nothing to undo and leaves the first
  // manager's registration alone.
  NetworkClientContext& ctx = NetworkClientContext::Current();
  if (ctx.instance && ctx.instance.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  // Kept for the manager's whole life, so that pumps and service callbacks can enter this same
  // context through a Scope, whichever context is current when they run.
  context_ = NetworkClientContext::CurrentShared();
  ctx.instance = this;

  const ServerSettings& settings = serverSettings();
  remote_ = !settings.server.empty();
  svc::net::Clock clock;
  if (remote_) {
    // A remote server keeps real time; the client's time-outs and time stamps must as well.
    clock = [start = std::chrono::steady_clock::now(), rate = settings.clockRate] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * rate;
    };
    if (!ParseServerAddress(settings.server))
      engine::Log::Error("PhotonManager.Awake > bad server address '" + settings.server + "' (expected HOST:PORT)");
  } else {
    // The embedded service follows the engine's unscaled time, so changes to the game's time scale
    // do not stretch its time-outs.
    clock = [] { return engine::Time::unscaledTimeAsDouble(); };
  }
  client_ = std::make_unique<Client>(std::move(clock));
  client_->SetTransportFactory(MakeTransportFactory());
  client_->SetViewHost(this);
  client_->SetRegionStore(&regionStore_);
  client_->AddCallbackTarget(this);
  client_->AddEventCallback([this](const EventData& e) {
    // Listeners run inside this manager's context, so static calls such as
    // PhotonManager::instance() made from a listener find this manager.
    NetworkClientContext::Scope scope(context_);
    context_->eventCallbacks.Invoke(e);
  });
  // These switches live in the context and may have been set before any manager existed, when
  // there was no client to receive them. Here the new client catches up with them, and the user id
  // is carried over likewise.
  client_->setDispatchRunning(ctx.isMessageQueueRunning);
  client_->enableCloseConnection(ctx.enableCloseConnection);
  client_->ClearLocalProperties();
  authValues_.userId = ctx.currentUserId;

  // Climbs to the topmost ancestor so that the whole hierarchy holding the manager is kept across
  // scene loads, not just this object.
  engine::Transform* root = transform();
  while (root->parent()) root = root->parent();
  engine::DontDestroyOnLoad(root->gameObject());

  if (engine::Runtime* rt = engine::Runtime::current()) {
    // The system holds a Ref rather than a bare pointer, so a tick that comes after the manager is
    // gone does nothing. The handle is kept so that OnDestroy can remove it.
    system_ = rt->AddSystem(
        engine::Phase::PreUpdate,
        [self = engine::Ref<PhotonManager>(this)] {
          if (PhotonManager* m = self.get()) m->Pump();
        },
        0, "PhotonManager");
  }
}

void PhotonManager::OnDestroy() {
  // The context is cleared only if it still names this manager, since another one may have taken
  // the place by now.
  if (context_ && context_->instance.get() == this) context_->instance = nullptr;
  if (engine::Runtime* rt = engine::Runtime::current(); rt && system_) rt->RemoveSystem(system_);
  system_ = 0;
  if (client_) {
    // The client is detached from the manager before it is reset, so nothing it does while being
    // torn down calls back into an object that is going away.
    client_->RemoveCallbackTarget(this);
    client_->SetViewHost(nullptr);
    client_.reset();
  }
}

void PhotonManager::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("connectVer", connectVer)("sendRate", sendRate)("sendRateOnSerialize", sendRateOnSerialize);
}

void PhotonManager::Pump() {
  if (!client_) return;
  NetworkClientContext::Scope scope(context_);
  // Reports a connection that Connect could not even start. The flag is cleared first because a
  // listener may call Connect again from inside OnDisconnected and raise it anew.
  if (connectFailed_) {
    connectFailed_ = false;
    OnDisconnected(svc::net::DisconnectCause::ConnectFailed);
  }
  if (friendAnswerDue_) {
    // The service keeps no friend lists: every lookup answers an empty list.
    friendAnswerDue_ = false;
    Log("PhotonManager.OnFriendListUpdate");
    // The callback is moved out and the member emptied before the call, so the callback can start
    // another FindFriend at once. A moved-from std::function has no guaranteed state, hence the
    // explicit null.
    auto cb = std::move(onFindFriend);
    onFindFriend = nullptr;
    if (cb) cb({});
  }
  // Checked again because the callbacks above may have led to OnDestroy, which resets the client.
  if (client_) client_->Service();
}

// Each line goes both to the engine log and to the onDisplayLog listeners, such as an on-screen
// log.
void PhotonManager::Log(const std::string& line) {
  engine::Log::Info(line);
  onDisplayLog.Invoke(line);
}

svc::net::Client::TransportFactory PhotonManager::MakeTransportFactory() {
  // The choice between remote and embedded was fixed in Awake together with the clock. The remote
  // address, however, is read from the settings at every dial, so a changed address takes effect
  // on the next connection. A null result means there is no transport.
  if (remote_) {
    return []() -> std::unique_ptr<svc::net::ClientTransport> {
      auto address = ParseServerAddress(serverSettings().server);
      if (!address) return nullptr;
      return svc::net::DialEnet(address->first, address->second);
    };
  }
  return [this]() -> std::unique_ptr<svc::net::ClientTransport> {
    EmbeddedRoomService* service = EmbeddedRoomService::Get();
    if (!service) return nullptr;
    // The serial gives each dial its own link name: for user u7, a counter going from 4 to 5 gives
    // "u7#5", so a reconnect is not confused with the link before it.
    return service->Dial(authValues_.userId + "#" + std::to_string(++linkSerial_));
  };
}

// ---- static state ----

PhotonManager* PhotonManager::instance() { return NetworkClientContext::Current().instance.get(); }
const std::string& PhotonManager::currentUserId() { return NetworkClientContext::Current().currentUserId; }
bool PhotonManager::isStopRpcMessages() { return NetworkClientContext::Current().isStopRpcMessages; }
void PhotonManager::isStopRpcMessages(bool value) { NetworkClientContext::Current().isStopRpcMessages = value; }

// A manager without a client counts as absent. That covers one whose Awake has not got that far
// and one whose OnDestroy has already run, so the static functions need only a single null test.
PhotonManager* PhotonManager::Live() {
  PhotonManager* m = instance();
  return m && m->client_ ? m : nullptr;
}

svc::net::Client* PhotonManager::LiveClient() {
  PhotonManager* m = Live();
  return m ? m->client_.get() : nullptr;
}

// The file is read on the first call only. The reference is writable, so whatever a caller changes
// holds for the rest of the process and is seen by later calls.
PhotonManager::ServerSettings& PhotonManager::serverSettings() {
  static ServerSettings settings = LoadServerSettings();
  return settings;
}

// Splits at the last colon, so a host part may itself contain colons. "localhost:5055" has its
// colon at index 9 and gives host "localhost" and port 5055, while ":5055" and "localhost:" are
// refused because one side is empty.
std::optional<std::pair<std::string, uint16_t>> PhotonManager::ParseServerAddress(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= text.size()) return std::nullopt;
  std::string_view portText = text.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // The end check refuses trailing characters, as in "5055x", where from_chars would stop early
  // and still report success. The range check comes before the cast to 16 bits, which would
  // otherwise turn 65537 into 1.
  if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535) return std::nullopt;
  return std::make_pair(std::string(text.substr(0, colon)), static_cast<uint16_t>(port));
}

// ---- connection and lobby ----

void PhotonManager::Connect(const std::string& region) {
  NetworkClientContext::Scope scope(context_);
  // A new connection starts with remote calls allowed and forgets any earlier wish to destroy the
  // manager, so that a later disconnect does not take it down by surprise.
  if (context_) context_->isStopRpcMessages = false;
  isDisconnecting_ = false;
  isDisconnectDestroy_ = false;
  if (!client_) return;
  // An offline session needs only the user id, so it returns before the ticket, app id, region and
  // send rates are dealt with. offlineSession_ is remembered for OnDisconnected, which then
  // reports the end as a plain disconnect.
  if (isOfflineMode) {
    offlineSession_ = true;
    client_->ConnectOffline(authValues_.userId);
    return;
  }
  offlineSession_ = false;
  const ServerSettings& settings = serverSettings();
  // A copy is filled in, so the ticket and region of this attempt do not stay in authValues_ for
  // the next one.
  svc::net::ConnectSettings s = authValues_;
  // A non-empty room ticket from the backend replaces the token given to SetAuthTicket; an empty
  // one leaves that token in place.
  if (std::string ticket = GsManager::RoomTicket(s.userId); !ticket.empty()) s.token = std::move(ticket);
  s.appId = settings.appId;
  s.appVersion = settings.appVersion.empty() ? engine::Application::version() : settings.appVersion;
  s.region = region;
  engine::Log::Info(region.empty() ? std::string("PhotonManager.Connect > Auto") : "PhotonManager.Connect > " + region);
  // Read before the call because Connect itself may change the state. A refusal while another
  // connection is under way is not a failure of that connection, so only a refusal from the idle
  // state is reported.
  const bool idle = client_->state() == ClientState::Disconnected;
  if (!client_->Connect(s) && idle) {
    // Bad settings or no transport: said as a failed connection at the next pump, so the
    // room hub hears of it rather than waiting for an answer that never comes.
    connectFailed_ = true;
  }
  client_->setSendRate(sendRate);
  client_->setSerializationRate(sendRateOnSerialize);
}

void PhotonManager::JoinLoby() {
  NetworkClientContext::Scope scope(context_);
  if (!client_ || client_->offlineMode()) return;
  client_->JoinLobby();
}

void PhotonManager::SetUserId(const std::string& userId) {
  // Stored twice: authValues_ feeds this manager's next Connect, and the context keeps the id for
  // currentUserId() and for a manager created later, whose Awake copies it.
  authValues_.userId = userId;
  if (context_) context_->currentUserId = userId;
}

void PhotonManager::SetAuthTicket(const std::string& ticket) { authValues_.token = ticket; }

void PhotonManager::ResetBestRegionCode() { svc::net::PreferencesRegionStore().Clear(); }

void PhotonManager::DisconnectAndDestroy(bool isDestroy, std::function<void()> onDisconnectCallback) {
  NetworkClientContext::Scope scope(context_);
  // The flag is only ever raised here, so a second call without isDestroy does not cancel an
  // earlier request to destroy. Connect is what lowers it.
  if (isDestroy) isDisconnectDestroy_ = true;
  isDisconnecting_ = true;
  // Replaces any earlier disconnect callback, which is then never called. Pending room and friend
  // searches are dropped without an answer too.
  onDisconnected = std::move(onDisconnectCallback);
  onFindRoom = nullptr;
  findRoomRequest_ = 0;
  onFindFriend = nullptr;
  friendAnswerDue_ = false;
  Client* c = client_.get();
  if (!c || !c->isConnected()) {
    // Nothing to wait for. A connection still on its way is dropped as well, so no late
    // "connected" follows a disconnect that has already finished.
    if (c && c->state() != ClientState::Disconnected) c->Disconnect();
    FinishDisconnect();
    return;
  }
  // The player's objects are destroyed while the client is still in the room, since afterwards
  // there is no room left to carry the request. In the usual case the end then arrives through
  // OnDisconnected, which calls FinishDisconnect.
  if (c->inRoom()) c->DestroyPlayerObjects(c->localActor());
  if (!c->Disconnect()) FinishDisconnect();  // already on its way out
}

// The common end of every disconnect, reached from OnDisconnected or straight from
// DisconnectAndDestroy. When destruction was asked for, the instance is cleared before the
// callback runs, so the callback no longer finds this manager and may set up a new one.
void PhotonManager::FinishDisconnect() {
  if (isDisconnectDestroy_ && context_ && context_->instance) {
    engine::Destroy(gameObject());
    if (context_->instance.get() == this) context_->instance = nullptr;
  }
  // Emptied before the call, so the callback runs once even if FinishDisconnect is reached again
  // from inside it.
  auto cb = std::move(onDisconnected);
  onDisconnected = nullptr;
  if (cb) cb();
}

void PhotonManager::Destroy() {
  if (PhotonManager* m = instance()) engine::Destroy(m->gameObject());
}

// ---- rooms ----

std::string PhotonManager::NewRoomName(const RoomOption& option) const {
  // A room with a password takes its suffix from random bytes instead of the clock, so knowing the
  // user and the time of creation is not enough to work out the name.
  if (!option.password.empty()) {
    uint64_t secret = 0;
    // Folds the eight bytes into one number, first byte highest: the bytes 1 and 2 at the end of a
    // run of zeros give 1 * 256 + 2 = 258.
    for (uint8_t b : engine::RandomBytes(sizeof secret)) secret = secret << 8 | b;
    return localUserId() + "_" + std::to_string(secret);
  }
  // Ticks of 100 ns since 0001-01-01 on the local clock.
  constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
  // One millisecond is 10000 ticks, so a local clock reading of 1000 ms gives 621355968010000000.
  const int64_t ticks = engine::Clock::NowLocalMillis() * 10000 + kUnixEpochTicks;
  return localUserId() + "_" + std::to_string(ticks);
}

void PhotonManager::CreateRoom(const RoomOption& option, const std::vector<std::string>& teamUserIds) {
  NetworkClientContext::Scope scope(context_);
  PropertyTable properties;
  std::vector<std::string> lobbyKeys;
  // ChangeRoomOption uses the same builder, so a room carries the same keys, listed in the same
  // way, whether they were set at creation or afterwards.
  GetRoomParameter(option, properties, lobbyKeys);
  currentRoomOption = option;
  svc::net::RoomOptions o;
  o.maxPlayers = static_cast<uint8_t>(option.maxPlayers & 0xFF);
  o.isOpen = option.isOpen;
  o.isVisible = option.isVisible;
  o.publishUserId = option.publishUserId;
  o.cleanupOnLeave = option.cleanupCacheOnLeave;
  o.playerTtl = option.emptyPlayerTime;
  o.emptyRoomTtl = option.emptyRoomTime;
  o.properties = properties.entries();
  // Only the properties named here are shown in the lobby listing; the others are for members of
  // the room.
  o.listedKeys = lobbyKeys;
  o.lobby = option.lobbyName;
  o.expectedUsers = teamUserIds;
  const std::string roomName = NewRoomName(option);
  Log("CreateRoom > roomName:" + roomName + ", teamUsers:" + Join(teamUserIds) + ", properties:" + properties.ToString());
  if (client_) client_->CreateRoom(roomName, o);
}

void PhotonManager::JoinRoom(const std::string& roomName) {
  NetworkClientContext::Scope scope(context_);
  Log("JoinRoom: " + roomName);
  // The join code is the password of the last listing that RequestRooms accepted, so joining a
  // room picked from a list needs no second entry of the password.
  if (client_) client_->JoinRoom(roomName, searchedJoinCode_);
}

void PhotonManager::JoinRandomRoom(const RoomOption& option, const std::vector<std::string>& teamUserIds) {
  NetworkClientContext::Scope scope(context_);
  currentRoomOption = option;
  Log("JoinRandomRoom > teamUsers:" + Join(teamUserIds) + ", filter:" + GetRoomFilter(option));
  if (client_) client_->JoinRandomRoom(option.lobbyName);
}

void PhotonManager::RequestRooms(const RoomOption& option, svc::net::LobbyFilter filter, const std::string& text,
                                 std::function<void(const RoomList&)> callback, const char* what) {
  NetworkClientContext::Scope scope(context_);
  if (onFindRoom) return;  // one listing at a time
  onFindRoom = std::move(callback);
  // Kept after the search has finished, because JoinRoom passes it on when the player picks a room
  // from the answer.
  searchedJoinCode_ = option.password;
  Log(what + text);
  // The filter terms are what goes to the service; the text form is only logged. The returned id
  // lets OnRoomList tell this answer from a late one to an earlier search.
  findRoomRequest_ = client_ ? client_->QueryRooms(option.lobbyName, filter) : 0;
}

// Narrow search: room id, find type, password, version and, when a rank is set, a rank window.
void PhotonManager::FindRoomList(const RoomOption& option, std::function<void(const RoomList&)> callback) {
  RequestRooms(option, GetRoomFilterTerms(option), GetRoomFilter(option), std::move(callback), "FindRoomList > ");
}

// Wide search: leaves out the room id and the rank, so it lists rooms of every id and rank that
// share the find type, password and version.
void PhotonManager::FindAllRoomList(const RoomOption& option, std::function<void(const RoomList&)> callback) {
  RequestRooms(option, GetAllRoomFilterTerms(option), GetAllRoomFilter(option), std::move(callback), "FindAllRoomList > ");
}

void PhotonManager::FindFriend(const std::vector<std::string>& userIds,
                               std::function<void(const std::vector<FriendInfo>&)> callback) {
  Log("FindFrienes > " + Join(userIds));
  // A request made while another is waiting is dropped, and its callback is never called.
  if (onFindFriend) return;
  onFindFriend = std::move(callback);
  friendQuery_ = userIds;
  // The answer is given by the next Pump and never from inside this call. An empty callback leaves
  // the flag down, as there is nobody to answer.
  friendAnswerDue_ = static_cast<bool>(onFindFriend);
}

void PhotonManager::CancelFind() {
  // The search callbacks are dropped unanswered. Should the service still answer the room query,
  // OnRoomList finds no callback and ignores it.
  onFindRoom = nullptr;
  findRoomRequest_ = 0;
  onFindFriend = nullptr;
  friendAnswerDue_ = false;
}

void PhotonManager::ChangeRoomOption(const RoomOption& option) {
  NetworkClientContext::Scope scope(context_);
  // Only the master may change the room. Everyone else returns here, before currentRoomOption is
  // touched, so their stored option keeps describing the last one they asked for.
  if (!client_ || !client_->isMasterClient()) return;
  PropertyTable properties;
  std::vector<std::string> lobbyKeys;
  GetRoomParameter(option, properties, lobbyKeys);
  currentRoomOption = option;
  svc::net::RoomOptionsChange change;
  change.isVisible = option.isVisible;
  change.isOpen = option.isOpen;
  change.maxPlayers = static_cast<uint8_t>(option.maxPlayers & 0xFF);
  change.emptyRoomTtl = option.emptyRoomTime;
  change.playerTtl = option.emptyPlayerTime;
  change.properties = properties.entries();
  change.listedKeys = lobbyKeys;
  client_->ChangeRoomOptions(change);
}

void PhotonManager::LeaveRoom() {
  NetworkClientContext::Scope scope(context_);
  if (client_) client_->LeaveRoom();
}

bool PhotonManager::ReconnectAndRejoin() {
  Log("ReconnectAndRejoin");
  return false;  // the service keeps no inactive players to rejoin as
}

bool PhotonManager::Rejoin(const std::string& roomName) {
  Log("Rejoin > roomName:" + roomName);
  return false;
}

// ---- lobby keys and filters ----

int PhotonManager::versionKey() const {
  // Doubling leaves the lowest bit free for the debug flag: connectVer 12 gives 24, or 25 in
  // debug, so the two kinds never match each other in a search. The sum is made in 64 bits and
  // then clamped: 2000000000 would give 4000000000 and is held at 2147483647.
  return ClampInt32(static_cast<int64_t>(connectVer) * 2 + (DebugObject::IsDebug() ? 1 : 0));
}

void PhotonManager::GetRoomParameter(const RoomOption& option, PropertyTable& properties,
                                     std::vector<std::string>& lobbyKeys) const {
  // Both outputs are replaced, not added to, so whatever the caller passed in is lost.
  properties = PropertyTable();
  // These keys and value kinds have to agree with the filters below, both the text and the terms.
  // A key renamed here alone would leave new rooms out of every search.
  properties["C0"] = Value(option.roomId);
  properties["C1"] = Value(option.findType);
  properties["C2"] = Value(option.Password());
  properties["C3"] = Value(static_cast<int32_t>(option.rank));
  properties["C9"] = Value(static_cast<int32_t>(versionKey()));
  lobbyKeys = {"C0", "C1", "C2", "C3", "C9"};
  // The caller's own properties join the built-in ones. customPropertiesForLobby holds key names
  // only; the value of such a key comes from the table, not from this list.
  if (option.customProperties) properties.Merge(*option.customProperties);
  if (option.customPropertiesForLobby)
    lobbyKeys.insert(lobbyKeys.end(), option.customPropertiesForLobby->begin(), option.customPropertiesForLobby->end());
}

namespace {
// The window reaches rankRange to each side of the rank and stops at 0 below. Rank 50 with range
// 10 gives 40 to 60, and rank 3 with range 5 gives 0 to 8, not -2 to 8. The 64-bit sums keep large
// ranks from overflowing before the clamp.
std::pair<int32_t, int32_t> RankWindow(const PhotonManager::RoomOption& o) {
  const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(o.rank) - o.rankRange);
  const int64_t hi = static_cast<int64_t>(o.rank) + o.rankRange;
  return {ClampInt32(lo), ClampInt32(hi)};
}
}  // namespace

std::string PhotonManager::GetRoomFilter(const RoomOption& option) const {
  std::string f = "C0 = \"" + option.roomId + "\" ";
  f += "AND C1 = \"" + option.findType + "\" ";
  f += "AND C2 = \"" + option.Password() + "\" ";
  // A rank of 0 or less adds no rank condition, so rooms of every rank match.
  if (option.rank > 0) {
    auto [lo, hi] = RankWindow(option);
    f += "AND (C3 BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi) + ") ";
  }
  f += "AND C9 = " + std::to_string(versionKey());
  return f;
}

std::string PhotonManager::GetAllRoomFilter(const RoomOption& option) const {
  std::string f = "C1 = \"" + option.findType + "\" ";
  f += "AND C2 = \"" + option.Password() + "\" ";
  f += "AND C9 = " + std::to_string(versionKey());
  return f;
}

// The form of the filter that the service applies. GetRoomFilter writes the same conditions as
// text for the log, so a condition changed in one has to be changed in the other, or the log will
// describe a different search.
svc::net::LobbyFilter PhotonManager::GetRoomFilterTerms(const RoomOption& option) const {
  svc::net::LobbyFilter f;
  f.Equals("C0", option.roomId).Equals("C1", option.findType).Equals("C2", option.Password());
  if (option.rank > 0) {
    auto [lo, hi] = RankWindow(option);
    f.Between("C3", lo, hi);
  }
  f.Equals("C9", static_cast<int32_t>(versionKey()));
  return f;
}

svc::net::LobbyFilter PhotonManager::GetAllRoomFilterTerms(const RoomOption& option) const {
  svc::net::LobbyFilter f;
  f.Equals("C1", option.findType).Equals("C2", option.Password()).Equals("C9", static_cast<int32_t>(versionKey()));
  return f;
}

// ---- properties ----

void PhotonManager::SetPlayerProperties(const PropertyTable& table) {
  // Needs no room, unlike SetRoomProperties below: the properties belong to the player, and they
  // are handed to the client whenever there is one.
  if (Client* c = LiveClient()) c->SetLocalPlayerProperties(table.entries());
}

void PhotonManager::SetRoomProperties(const PropertyTable& table) {
  Client* c = LiveClient();
  if (c && c->inRoom()) c->SetRoomProperties(table.entries());
}

bool PhotonManager::HasRoomPropertie(std::string_view key) {
  // Outside a room there is nothing to look in, so the answer is false, the same as for a missing
  // key.
  const Room* room = currentRoom();
  return room && room->properties.Has(key);
}

// ---- players and the master's operations ----

const Player* PhotonManager::localPlayer() {
  Client* c = LiveClient();
  return c ? c->localPlayer() : nullptr;
}

int PhotonManager::actorNumber() {
  Client* c = LiveClient();
  return c ? c->localActor() : 0;
}

const Player* PhotonManager::masterPlayer() {
  Client* c = LiveClient();
  return c ? c->masterClient() : nullptr;
}

const std::vector<Player>& PhotonManager::inRoomPlayerList() {
  Client* c = LiveClient();
  // Being outside a room gives the shared empty list, so callers can loop without a check. The
  // reference follows the live player list and should not be kept across frames.
  return c && c->inRoom() ? c->players() : NoPlayers();
}

std::string PhotonManager::GetUserId(const Player* player) {
  if (!player) return "";
  return player->userId.empty() ? localUserId() : player->userId;
}

std::string PhotonManager::localUserId() {
  Client* c = LiveClient();
  // Offline there is no service to confirm an id, so the one set by SetUserId is used. Online, the
  // id in the service's player record wins, and the set one fills in only when there is no record
  // or its id is empty.
  if (!c || c->offlineMode()) return currentUserId();
  const Player* p = c->localPlayer();
  return p && !p->userId.empty() ? p->userId : currentUserId();
}

std::string PhotonManager::masterUserId() {
  Client* c = LiveClient();
  // Offline the local user is the only member and so counts as the master.
  if (c && c->offlineMode()) return currentUserId();
  return GetUserId(masterPlayer());
}

const Player* PhotonManager::FindPlayer(std::string_view userId) {
  for (const Player& p : inRoomPlayerList())
    if (GetUserId(&p) == userId) return &p;
  return nullptr;
}

const Player* PhotonManager::FindPlayerByActorNumber(int actorNumber) {
  Client* c = LiveClient();
  return c && c->inRoom() ? c->GetPlayer(actorNumber) : nullptr;
}

// Gives nullopt instead of an empty list when nobody else is there, which covers both being alone
// in the room and not being in one.
std::optional<std::vector<std::string>> PhotonManager::GetOthersUserIdsWithCurrentRoom() {
  std::vector<std::string> ids;
  const int self = actorNumber();
  for (const Player& p : inRoomPlayerList())
    if (p.actorNumber != self) ids.push_back(GetUserId(&p));
  if (ids.empty()) return std::nullopt;
  return ids;
}

bool PhotonManager::SetMasterClient(const Player* player) {
  if (!player) return false;
  const Player* master = masterPlayer();
  // Naming the present master again sends nothing and returns false, so false does not by itself
  // mean that the service refused.
  if (master && master->actorNumber == player->actorNumber) return false;
  engine::Log::Info("PhotonManager:SetMasterClient > " + GetUserId(player));
  Client* c = LiveClient();
  return c && c->SetMasterClient(player->actorNumber);
}

void PhotonManager::KickPlayer(const Player* player) {
  Client* c = LiveClient();
  // Only a connected master may remove a player. A null player is accepted and ignored, which lets
  // the overload by user id pass on the result of FindPlayer unchecked.
  if (!player || !c || !isMaster()) return;
  c->CloseConnection(player->actorNumber);
}

void PhotonManager::KickPlayer(const std::string& userId) { KickPlayer(FindPlayer(userId)); }

bool PhotonManager::EnableCloseConnection() { return NetworkClientContext::Current().enableCloseConnection; }

void PhotonManager::EnableCloseConnection(bool value) {
  // Stored in the context as well as in the live client, so the setting outlives this manager and
  // Awake gives it to the next one.
  NetworkClientContext::Current().enableCloseConnection = value;
  if (Client* c = LiveClient()) c->enableCloseConnection(value);
}

void PhotonManager::DestroyPlayerObjects(const Player* player) {
  Client* c = LiveClient();
  if (!player || !c || !c->inRoom()) return;
  // The master may clear any player's objects; other members may clear only their own.
  if (!c->isMasterClient() && player->actorNumber != c->localActor()) return;
  c->DestroyPlayerObjects(player->actorNumber);
}

void PhotonManager::DestroyAllObjects() {
  // isConnected is true only with a live client, so Live() cannot return null below.
  if (!isConnected() || !isMaster()) return;
  PhotonManager* m = Live();
  m->Log("PhotonManager.DestroyAllObjects");
  m->client_->DestroyAll();
}

void PhotonManager::DestroyObject(engine::SceneObject* object) {
  Client* c = LiveClient();
  NetworkView* nv = object ? object->GetComponent<NetworkView>() : nullptr;
  // An object without a bound view is refused with a warning and left in the scene, as the service
  // has nothing to destroy for it.
  if (!c || !nv || !nv->isBound()) {
    engine::Log::Warning("PhotonManager.DestroyObject > " + std::string(object ? object->name() : "none") +
                         " is not a networked object");
    return;
  }
  // Only the view is named here. The scene object is removed when the service calls
  // DestroyViewObject for it.
  c->Destroy(nv->viewId());
}

svc::net::ViewId PhotonManager::ObjectToViewId(const engine::SceneObject* object) {
  NetworkView* nv = object ? object->GetComponent<NetworkView>() : nullptr;
  // With no bound view the result is a default id, and ViewIdToObject turns an id that is not
  // valid into null.
  return nv && nv->isBound() ? nv->viewId() : svc::net::ViewId{};
}

engine::SceneObject* PhotonManager::ViewIdToObject(svc::net::ViewId viewId) {
  Client* c = LiveClient();
  if (!c || !viewId.valid()) return nullptr;
  svc::net::NetView* v = c->FindView(viewId);
  NetworkView* nv = v ? NetworkView::Of(*v) : nullptr;
  return nv ? nv->gameObject() : nullptr;
}

namespace {
// The client makes the view and has CreateViewObject build and bind the object, after which Of
// finds the component through the view's userData. The result is null when there is no client, no
// view was made or no object was bound to it.
engine::SceneObject* InstantiateVia(svc::net::Client* c, const std::string& templateName, engine::Vector3 p,
                                    engine::Quaternion r, bool roomObject) {
  if (!c) return nullptr;
  svc::net::NetView* v = c->Instantiate(templateName, {p.x, p.y, p.z}, {r.x, r.y, r.z, r.w}, roomObject);
  NetworkView* nv = v ? NetworkView::Of(*v) : nullptr;
  return nv ? nv->gameObject() : nullptr;
}
}  // namespace

engine::SceneObject* PhotonManager::Instantiate(const std::string& templateName, engine::Vector3 position,
                                                engine::Quaternion rotation) {
  return InstantiateVia(LiveClient(), templateName, position, rotation, false);
}

engine::SceneObject* PhotonManager::InstantiateRoomObject(const std::string& templateName, engine::Vector3 position,
                                                          engine::Quaternion rotation) {
  return InstantiateVia(LiveClient(), templateName, position, rotation, true);
}

// ---- state ----

bool PhotonManager::hasInstance() { return instance() != nullptr; }

bool PhotonManager::online() {
  return engine::Reachability::Current() != engine::NetworkReachability::NotReachable;
}

bool PhotonManager::onlineMode() {
  Client* c = LiveClient();
  // Together with offlineMode() this splits all cases in two: without a client this one is false
  // and that one is true.
  return c && !c->offlineMode();
}

bool PhotonManager::offlineMode() {
  Client* c = LiveClient();
  return !c || c->offlineMode();
}

bool PhotonManager::isConnected() {
  Client* c = LiveClient();
  // The device's network must be reachable as well, because a lost network may show here before
  // the client notices its link is dead. Offline sessions skip that test, having no network to
  // lose.
  return c && (online() || c->offlineMode()) && c->isConnected();
}

bool PhotonManager::isMaster() {
  Client* c = LiveClient();
  // isConnected comes first on purpose: it is false without a client, which keeps the second half
  // from using a null pointer.
  return isConnected() && c->isMasterClient();
}

bool PhotonManager::inLobby() {
  Client* c = LiveClient();
  // Offline mode counts as being in the lobby, so code that waits for the lobby before making a
  // room also works there.
  return c && (c->offlineMode() || c->inLobby());
}

bool PhotonManager::inRoom() {
  Client* c = LiveClient();
  return c && c->inRoom();
}

const Room* PhotonManager::currentRoom() {
  Client* c = LiveClient();
  return c ? c->room() : nullptr;
}

bool PhotonManager::isRoomMaxPlayer() {
  const Room* room = currentRoom();
  return room && inRoomPlayerList().size() == room->maxPlayers;
}

int PhotonManager::ping() {
  Client* c = LiveClient();
  return c ? c->ping() : 0;
}

std::string PhotonManager::region() {
  Client* c = LiveClient();
  if (!c) return "";
  std::string code = c->region();
  if (code.size() >= 2 && code.compare(code.size() - 2, 2, "/*") == 0) code.resize(code.size() - 2);
  return code;
}

std::string PhotonManager::nickName() { return NetworkClientContext::Current().nickName; }
void PhotonManager::nickName(const std::string& value) { NetworkClientContext::Current().nickName = value; }

int PhotonManager::CountOfPlayersOnMaster() {
  Client* c = LiveClient();
  return c ? c->playersOnMaster() : 0;
}

int PhotonManager::CountOfRooms() {
  Client* c = LiveClient();
  return c ? c->roomCount() : 0;
}

// ---- dispatch and the gate ----

bool PhotonManager::isMessageQueueRunning() {
  Client* c = LiveClient();
  // A live client holds the true state. Without one the answer is the value stored in the context,
  // which the next client will start with.
  return c ? c->dispatchRunning() : NetworkClientContext::Current().isMessageQueueRunning;
}

void PhotonManager::isMessageQueueRunning(bool value) {
  NetworkClientContext& ctx = NetworkClientContext::Current();
  ctx.isMessageQueueRunning = value;
  // Setting the queue to either value also lifts a separate stop on remote calls, so a caller that
  // wants both has to set isStopRpcMessages afterwards.
  ctx.isStopRpcMessages = false;
  if (Client* c = LiveClient()) c->setDispatchRunning(value);
}

bool PhotonManager::CanUseRpc() { return !isStopRpcMessages() && isMessageQueueRunning(); }

// ---- service callbacks ----

void PhotonManager::OnConnected() {
  Log("PhotonManager.OnConnectedToMaster");
  onConnectResponse.Invoke(ConnectStatus::ConnectedToMaster);
}

void PhotonManager::OnJoinedLobby() {
  Log("PhotonManager.OnJoinedLobby");
  onConnectResponse.Invoke(ConnectStatus::JoinedLobby);
}

void PhotonManager::OnLeftLobby() {
  Log("PhotonManager.OnLeftLobby");
  onConnectResponse.Invoke(ConnectStatus::LeftLobby);
}

void PhotonManager::OnCreatedRoom() {
  Log("PhotonManager.OnCreatedRoom");
  onConnectResponse.Invoke(ConnectStatus::CreatedRoom);
}

void PhotonManager::OnJoinedRoom() {
  Log("PhotonManager.OnJoinedRoom");
  onConnectResponse.Invoke(ConnectStatus::JoinedRoom);
}

void PhotonManager::OnLeftRoom() {
  Log("PhotonManager.OnLeftRoom");
  onConnectResponse.Invoke(ConnectStatus::LeftRoom);
}

void PhotonManager::OnCreateRoomFailed(svc::net::ErrorCode code, const std::string& message) {
  Log("PhotonManager.OnCreateRoomFailed: " + std::to_string(static_cast<int>(code)) + "," + message);
  onConnectResponse.Invoke(ConnectStatus::CreateRoomFailed);
}

void PhotonManager::OnJoinRoomFailed(svc::net::ErrorCode code, const std::string& message) {
  Log("PhotonManager.OnJoinRoomFailed: " + std::to_string(static_cast<int>(code)) + "," + message);
  onConnectResponse.Invoke(ConnectStatus::JoinRoomFailed);
}

void PhotonManager::OnJoinRandomFailed(svc::net::ErrorCode code, const std::string& message) {
  Log("PhotonManager.OnJoinRandomFailed: " + std::to_string(static_cast<int>(code)) + "," + message);
  onConnectResponse.Invoke(ConnectStatus::JoinRandomFailed);
}

void PhotonManager::OnDisconnected(svc::net::DisconnectCause cause) {
  Log(std::string("PhotonManager.OnDisconnected > ") + svc::net::DisconnectCauseName(cause));
  // The service has already destroyed every networked object here (with their hooks).
  onFindRoom = nullptr;
  // Searches cannot be answered any more, so they are dropped without calling back and the next
  // connection can start new ones.
  findRoomRequest_ = 0;
  onFindFriend = nullptr;
  friendAnswerDue_ = false;
  // An offline session always counts as ended on request, whatever the cause. Online, only
  // ClientRequest and None do; any other cause, such as ConnectFailed from Pump, is reported as
  // ConnectionFailed.
  const bool requested = offlineSession_ || cause == svc::net::DisconnectCause::ClientRequest ||
                         cause == svc::net::DisconnectCause::None;
  // Cleared after it has been read and before the listeners run, because one of them may call
  // Connect and set it for a new session.
  offlineSession_ = false;
  // Listeners hear of the end before FinishDisconnect, so the manager is still registered while
  // they run, even when it is about to be destroyed.
  onConnectResponse.Invoke(requested ? ConnectStatus::Disconnected : ConnectStatus::ConnectionFailed);
  FinishDisconnect();
}

void PhotonManager::OnMasterClientSwitched(const Player& newMaster) {
  Log("PhotonManager.OnMasterClientSwitched > " + GetUserId(&newMaster));
  onPlayerChanged.Invoke(newMaster, PlayerChangeStatus::MasterSwitched);
}

void PhotonManager::OnPlayerEntered(const Player& player) {
  Log("PhotonManager.OnPlayerEnteredRoom > " + player.userId);
  onPlayerChanged.Invoke(player, PlayerChangeStatus::EnteredRoom);
}

void PhotonManager::OnPlayerLeft(const Player& player) {
  Log("PhotonManager.OnPlayerLeftRoom > " + player.userId);
  onPlayerChanged.Invoke(player, PlayerChangeStatus::LeftRoom);
}

void PhotonManager::OnRoomPropertiesChanged(const svc::net::PropertyList& changed, int32_t writer) {
  // The table holds only the properties that changed, not the room's full set; writer is the actor
  // number the service gave for the change.
  onRoomPropertiesUpdate.Invoke(PropertyTable(changed), writer);
}

void PhotonManager::OnPlayerPropertiesChanged(const Player& target, const svc::net::PropertyList& changed,
                                              int32_t writer) {
  onPlayerPropertiesUpdate.Invoke(target, PropertyTable(changed), writer);
}

void PhotonManager::OnRoomList(const svc::net::RoomListAnswer& answer) {
  Log("PhotonManager.OnRoomListUpdate > RoomCount:" + std::to_string(answer.rooms.size()));
  if (answer.code != svc::net::ErrorCode::Ok)
    engine::Log::Warning(std::string("PhotonManager.OnRoomListUpdate > ") + svc::net::ErrorCodeName(answer.code));
  // Only the answer to the pending request: one to a cancelled search never reaches a newer one.
  if (!onFindRoom || answer.requestId != findRoomRequest_) return;
  // Emptied before the call so that the callback may start the next search; RequestRooms turns a
  // search away while a callback is set. After an error the callback still runs, with whatever
  // rooms the answer holds.
  auto cb = std::move(onFindRoom);
  onFindRoom = nullptr;
  findRoomRequest_ = 0;
  cb(answer.rooms);
}

void PhotonManager::OnControllerChanged(svc::net::NetView& view, int32_t newController, int32_t previousController) {
  NetworkView* nv = NetworkView::Of(view);
  if (!nv || !client_) return;
  // A change of controller reaches the components as their owner-changed notice. Either player may
  // be null, for instance when the previous controller has already left the room, so listeners
  // have to allow for that.
  nv->RaiseOwnerChanged(client_->GetPlayer(newController), client_->GetPlayer(previousController));
}

// ---- views ----

bool PhotonManager::CreateViewObject(svc::net::NetView& view) {
  NetworkClientContext::Scope scope(context_);
  const engine::Vector3 position{view.position().x, view.position().y, view.position().z};
  const engine::Quaternion rotation{view.rotation().x, view.rotation().y, view.rotation().z, view.rotation().w};
  engine::SceneObject* object = nullptr;
  // A factory, when set, takes over completely: a null from it means the view is ignored here, and
  // templates are not tried as a second choice.
  if (netObjectFactory) {
    object = netObjectFactory->Create(view.templateName(), position, rotation);
  } else if (auto t = engine::Resources::LoadTemplate(view.templateName())) {
    // Only a networked template (a network view on its root) is built for a peer: a member
    // naming any other content would build managers or data on every client.
    if (!t->root() || !t->root()->GetComponent<NetworkView>()) {
      const Player* creator = client_ ? client_->GetPlayer(view.creatorActor()) : nullptr;
      engine::Log::Warning("PhotonManager.CreateViewObject > refused " + view.templateName() + " from actor " +
                           std::to_string(view.creatorActor()) + " (" + (creator ? creator->userId : "gone") +
                           "): not a networked template");
      return false;
    }
    object = engine::Instantiate(*t, position, rotation);
  }
  if (!object) return false;
  NetworkView* nv = object->GetComponent<NetworkView>();
  // Templates got past the check above with a NetworkView on their root, but an object from a
  // factory may come without one and is given it here.
  if (!nv) nv = object->AddComponent<NetworkView>();
  nv->Bind(*this, view);
  return true;
}

void PhotonManager::DestroyViewObject(svc::net::NetView& view) {
  NetworkClientContext::Scope scope(context_);
  NetworkView* nv = NetworkView::Of(view);
  if (!nv) return;
  // Release comes before the object goes. It makes netView() return null, so
  // NetworkView::OnDestroy does not ask the client to forget a view the service is already
  // destroying.
  nv->Release();
  engine::SceneObject* object = nv->gameObject();
  // An object goes back the way it came: to the factory when one is set, which may keep it for
  // reuse, otherwise to the engine. The factory should therefore not be switched while objects it
  // made are still in use.
  if (netObjectFactory) netObjectFactory->Release(object);
  else engine::Destroy(object);
}

}  // namespace Project::Networking
