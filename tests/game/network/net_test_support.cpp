/*
 * Builds and tears down the world each networking test runs in, and drives clients through
 * connecting, lobby and room. SetUp configures the embedded room service before it makes the
 * runtime, then keeps one statics context open for the whole test. NewClient gives that context to
 * the first client and a new one to each later client. A client's manager callbacks and the
 * networked objects its factory makes write into that client's vectors, which the tests then poll
 * by stepping frames. TearDown removes clients, runtime and context in that order and restores the
 * process-wide settings.
 */
#include "tests/game/network/net_test_support.h"

#include <algorithm>
#include <chrono>

#include "engine/core/object_api.h"
#include "engine/platform/clock.h"
#include "engine/platform/reachability.h"
#include "game/core/debug_object.h"
#include "game/network/embedded_room_service.h"
#include "services/net/enet_transport.h"
#include "tests/support/test_folders.h"

namespace netgame {

namespace {
// A null player prints as "none", so a first owner with actor number 2 logs as "owner 2<-none".
std::string Actor(const Player* p) { return p ? std::to_string(p->actorNumber) : "none"; }
}  // namespace

// ---- TestNetObject ----

void TestNetObject::OnViewPreDestroy(NetworkView& rootView) {
  Add("predestroy " + rootView.viewId().ToString() + " mine=" + (rootView.isMine() ? "1" : "0"));
}

// The base class handles the change first, so "mine=" shows ownership as it stands after that.
void TestNetObject::OnViewOwnerChanged(const Player* newOwner, const Player* previousOwner) {
  PhotonObject::OnViewOwnerChanged(newOwner, previousOwner);
  Add("owner " + Actor(newOwner) + "<-" + Actor(previousOwner) + " mine=" + (isMine() ? "1" : "0"));
}

void TestNetObject::RegisterRpcs(RpcMethods& methods) {
  // Takes one Int32: the value 7 sent by actor 2 logs as "ping 7 from=2".
  methods.Add("OnRpcPing", {svc::net::ValueKind::Int32},
              [this](const std::vector<Value>& args, const svc::net::RpcInfo& info) {
                Add("ping " + args[0].ToString() + " from=" + std::to_string(info.sender));
              });
  // Sees which call a named action travelled as (every component with the name gets it).
  methods.Add(PhotonSyncMessage::kMessageDatas, {svc::net::ValueKind::Any, svc::net::ValueKind::Any},
              [this](const std::vector<Value>& args, const svc::net::RpcInfo&) { Add("datas " + args[1].ToString()); });
}

void TestNetObject::OnPlayerEntered(const Player& player) { Add("object saw entered " + player.userId); }

// ---- TestFactory ----

engine::SceneObject* TestFactory::Create(const std::string& templateName, engine::Vector3 position,
                                         engine::Quaternion rotation) {
  // Null tells the caller that this factory does not know the template.
  if (templateName != "Connector") return nullptr;
  engine::SceneObject* o = engine::SceneObject::Create(prefix + "Connector");
  o->transform()->position(position);
  o->transform()->rotation(rotation);
  o->AddComponent<NetworkView>();
  o->AddComponent<PhotonSyncMessage>();
  // The log is attached only after AddComponent returns; a hook that runs inside that call finds a
  // null log, and Add drops its line.
  o->AddComponent<TestNetObject>()->log = log;
  ++made;
  return o;
}

// ---- GameClient ----

GameClient::GameClient(std::string id, std::shared_ptr<NetworkClientContext> ctx)
    : userId(std::move(id)), context(std::move(ctx)) {
  // The factory points into this object, and the callbacks below capture it, so a client must keep
  // its address: copying is deleted and the fixture holds clients by unique_ptr.
  factory.log = &log;
  factory.prefix = userId + ".";
  // The manager must be created inside this client's context, because its statics, such as the
  // instance, are kept per context.
  NetworkClientContext::Scope scope(context);
  engine::SceneObject* o = engine::SceneObject::Create("lobbyMainConnection." + userId);
  object = o;
  PhotonManager* m = o->AddComponent<PhotonManager>();
  pm = m;
  m->netObjectFactory = &factory;
  m->SetUserId(userId);
  m->onConnectResponse.Add([this](Status s) { statuses.push_back(s); });
  m->onDisplayLog.Add([this](const std::string& line) { displayLog.push_back(line); });
  m->onPlayerChanged.Add([this](const Player& p, PhotonManager::PlayerChangeStatus s) {
    // Indexed by the enum's numeric value, so the order here must match PlayerChangeStatus.
    static const char* names[] = {"entered", "left", "master"};
    log.push_back(std::string(names[static_cast<int>(s)]) + " " + p.userId);
  });
  m->onRoomPropertiesUpdate.Add([this](const PropertyTable& t, int32_t) { log.push_back("room props " + t.ToString()); });
  m->onPlayerPropertiesUpdate.Add([this](const Player& p, const PropertyTable& t, int32_t) {
    log.push_back("player props " + p.userId + " " + t.ToString());
  });
}

// Destroys the object at once, not at the end of a frame, while the vectors its callbacks write to
// still exist. The reference is already empty when the test had the manager destroy itself.
GameClient::~GameClient() {
  // Nothing may call into this client's logs once it is gone.
  if (engine::SceneObject* o = object.get()) engine::DestroyImmediate(o);
}

bool GameClient::Saw(Status s) const { return std::find(statuses.begin(), statuses.end(), s) != statuses.end(); }

// Matches a whole line; Count below matches only the beginning of one.
bool GameClient::Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

size_t GameClient::Count(const std::string& prefix) const {
  return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// ---- fixture ----

void NetTest::SetUp() {
  pptest::FreshDataFolder("game_network");
  engine::Reachability::Reset();
  PhotonManager::serverSettings() = PhotonManager::ServerSettings{};
  svc::net::RoomServerConfig config;
  // With these latencies an automatic region choice settles on "us", and the helpers below connect
  // there by name.
  config.regions = {{"jp", 0.040}, {"us", 0.0}};
  EmbeddedRoomService::Configure(config);
  DebugObject::_currentVersion = -1;
  DebugObject::_useDebug = true;
  rt = std::make_unique<engine::Runtime>();
  mainContext = NetworkClientContext::Create();
  // Stays open until TearDown, so static PhotonManager calls made outside As() act as the first
  // client.
  mainScope.emplace(mainContext);
}

void NetTest::TearDown() {
  // Clients go first: their destructors destroy scene objects, which needs the runtime alive.
  clients.clear();
  rt.reset();
  mainScope.reset();
  EmbeddedRoomService::Configure(std::nullopt);
  PhotonManager::serverSettings() = PhotonManager::ServerSettings{};
  engine::Reachability::Reset();
  // A test may have fixed the clock or the UTC offset, and both would carry over into the next
  // test.
  engine::Clock::UseReal();
  engine::Clock::UseSystemTimeZone();
  DebugObject::_currentVersion = -1;
  DebugObject::_useDebug = true;
}

GameClient& NetTest::NewClient(const std::string& userId) {
  auto ctx = mainUsed ? NetworkClientContext::Create() : mainContext;
  mainUsed = true;
  // The returned reference points at the heap object, so it stays valid when the vector grows.
  clients.push_back(std::make_unique<GameClient>(userId, ctx));
  return *clients.back();
}

PhotonManager::RoomOption NetTest::MatchOption() {
  PhotonManager::RoomOption o;
  o.roomId = "PointMatch";
  o.findType = "Match";
  o.maxPlayers = 6;
  return o;
}

PhotonManager::RoomOption NetTest::PartyOption(const std::string& code) {
  PhotonManager::RoomOption o;
  o.roomId = "Party";
  o.findType = "Match";
  o.password = code;
  o.maxPlayers = 5;
  return o;
}

// Each step waits for its status before the next request. Saw searches the whole history, so these
// waits only mean something for a client that has not connected before. A timeout returns false.
bool NetTest::IntoNewRoom(GameClient& c, const PhotonManager::RoomOption& option) {
  c->Connect("us");
  if (!RunUntil([&] { return c.Saw(Status::ConnectedToMaster); })) return false;
  c->JoinLoby();
  if (!RunUntil([&] { return c.Saw(Status::JoinedLobby); })) return false;
  c->CreateRoom(option);
  return RunUntil([&] { return c.Saw(Status::JoinedRoom); });
}

bool NetTest::IntoRoomOf(GameClient& c, GameClient& host) { return IntoRoomOf(c, host, host->currentRoomOption); }

bool NetTest::IntoRoomOf(GameClient& c, GameClient& host, const PhotonManager::RoomOption& option) {
  // The current room is a per-context static, so its name has to be read as the host.
  const std::string room = host.As([] { return PhotonManager::currentRoom()->name; });
  c->Connect("us");
  if (!RunUntil([&] { return c.Saw(Status::ConnectedToMaster); })) return false;
  c->JoinLoby();
  if (!RunUntil([&] { return c.Saw(Status::JoinedLobby); })) return false;
  if (!option.password.empty()) {
    // As the game does: a room found only by its join code is listed with the code, then joined.
    bool listed = false;
    c->FindRoomList(option, [&](const PhotonManager::RoomList& rooms) {
      // Once found, the room stays found, whatever the other entries are.
      for (const auto& r : rooms) listed = listed || r.name == room;
    });
    if (!RunUntil([&] { return listed; })) return false;
  }
  c->JoinRoom(room);
  // Waits for both sides: the host may hear of the newcomer later than the newcomer hears of its
  // own join.
  return RunUntil([&] {
    return c.Saw(Status::JoinedRoom) && host.Logged("entered " + c.userId);
  });
}

std::unique_ptr<svc::net::RoomServer> NetTest::StartEnetServer() {
  const auto start = std::chrono::steady_clock::now();
  // Real packets do not follow the simulated clock, so the server counts wall seconds from its
  // start.
  auto realClock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // Port 0 lets the system pick a free port; it is read back below, before the transport is moved
  // into the server.
  auto transport = svc::net::ListenEnet("127.0.0.1", 0, 8);
  if (!transport) return nullptr;
  const uint16_t port = transport->port();
  auto server = std::make_unique<svc::net::RoomServer>(svc::net::RoomServerConfig{}, realClock, std::move(transport));
  // The test keeps the server until its end; no frame runs after that.
  svc::net::RoomServer* pumped = server.get();
  rt->AddSystem(engine::Phase::PreUpdate, [pumped] { pumped->Service(); }, -100, "test room server");
  // Clients read this address when they connect, so the server must be started before any Connect.
  PhotonManager::serverSettings().server = "127.0.0.1:" + std::to_string(port);
  return server;
}

}  // namespace netgame
