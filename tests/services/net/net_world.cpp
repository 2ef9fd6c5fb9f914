/*
 * Runs a room server and its clients by turns and records what each client sees as lines of text
 * that tests can compare. A Peer ties together a client, its callbacks and a TestHost that is
 * handed the peer's log, so the order of lines shows the order of events. Nothing moves unless the
 * world is stepped, which RunUntil and RunFor do. SimWorld advances a clock of its own over a
 * simulated network, while EnetWorld uses sockets and the steady clock. RawPeer goes without the
 * client and speaks the protocol message by message.
 */
#include "tests/services/net/net_world.h"

#include <algorithm>
#include <chrono>

#include "services/net/enet_transport.h"

namespace nettest {

namespace {

std::string B(bool b) { return b ? "1" : "0"; }

std::string Args(const std::vector<Value>& args) {
  std::string s;
  for (size_t i = 0; i < args.size(); ++i) s += (i ? "," : "") + args[i].ToString();
  return s;
}

}  // namespace

// ---- host ----

bool TestHost::CreateViewObject(NetView& v) {
  // Templates named in lacks stand for ones this host cannot build. The refusal comes before
  // anything is registered on the view.
  if (lacks.count(v.templateName())) {
    log_.push_back("missing " + v.id().ToString());
    return false;
  }
  log_.push_back("create " + v.id().ToString() + " " + v.templateName() + " owner=" + std::to_string(v.ownerActor()) +
                 " mine=" + B(v.isMine()));
  if (v.templateName() == "Loose") v.setStreamMode(StreamMode::Unreliable);
  // The lambdas below run after this call has returned, so they keep a copy of the id and not the
  // reference v.
  const ViewId id = v.id();
  // The first component sends one value per tick. The receiving side notes the stamp, the sender
  // and the value, or "none" if the stream holds nothing.
  v.AddObserved({[this](NetStream& s) { s.Send(Value(tickValue)); },
                 [this, id](NetStream& s, const TickInfo& info) {
                   auto value = s.Receive();
                   stamps.push_back(info.stamp);
                   ticks.push_back(id.ToString() + " " + std::to_string(info.sender) + " " +
                                   (value ? value->ToString() : "none"));
                 }});
  // The second component writes nothing, so its stream must arrive empty. If it holds a value, the
  // streams have slid between components, and the "misaligned" line shows it.
  v.AddObserved({[](NetStream&) {},
                 [this, id](NetStream& s, const TickInfo&) {
                   if (s.count() != 0) ticks.push_back(id.ToString() + " misaligned");
                 }});
  auto logCall = [this](const std::string& tag) {
    return [this, tag](const std::vector<Value>& args, const RpcInfo& info) {
      log_.push_back("rpc " + tag + " " + info.view->id().ToString() + " from=" + std::to_string(info.sender) + " " + Args(args));
    };
  };
  v.RegisterRpc("Say", {ValueKind::String}, logCall("Say"));
  v.RegisterRpc("Num", {ValueKind::Int32}, logCall("Num"));
  v.RegisterRpc("Any", {ValueKind::Any, ValueKind::Any}, logCall("Any"));
  // Registered twice under one name; the tags #0 and #1 show in the log which handlers ran and in
  // what order.
  v.RegisterRpc("Both", {ValueKind::Int32}, logCall("Both#0"));
  v.RegisterRpc("Both", {ValueKind::Int32}, logCall("Both#1"));
  v.AddPreDestroyHook([this](NetView& view) {
    log_.push_back("predestroy " + view.id().ToString() + " mine=" + B(view.isMine()));
    // Runs after the line is logged, so whatever the test's hook logs comes behind it.
    if (onPreDestroy) onPreDestroy(view);
  });
  return true;
}

void TestHost::DestroyViewObject(NetView& v) { log_.push_back("destroy " + v.id().ToString()); }

// ---- peer ----

Peer::Peer(World& world, std::string n, std::string u, std::string linkName)
    : name(std::move(n)), userId(std::move(u)), client(world.clock()), host(client, log), world_(world) {
  // Without a linkName the link carries the peer's own name.
  client.SetTransportFactory(world.Factory(linkName.empty() ? name : linkName));
  client.SetViewHost(&host);
  client.SetRegionStore(&regions);
  client.AddCallbackTarget(this);
  client.AddEventCallback([this](const EventData& e) {
    Add("event " + std::to_string(e.code) + " from=" + std::to_string(e.sender) + " " + e.content.ToString());
  });
  // The world keeps a raw pointer and services the client through it. A Peer must therefore stay
  // at its address, and the world must outlive it, because the destructor takes the pointer out
  // again.
  world.peers.push_back(this);
}

Peer::~Peer() { std::erase(world_.peers, this); }

bool Peer::Connect(const std::string& region) {
  ConnectSettings s;
  s.appId = "parkparty";
  s.appVersion = "1.0";
  s.userId = userId;
  s.region = region;
  // Returns before the connection is up; the outcome arrives through the callbacks while the world
  // is stepped.
  return client.Connect(s);
}

std::vector<std::string> Peer::LogFrom(size_t from) const {
  // The clamp makes a start beyond the end give an empty list instead of an invalid iterator.
  return std::vector<std::string>(log.begin() + std::min(from, log.size()), log.end());
}

bool Peer::Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

size_t Peer::Count(const std::string& prefix) const {
  // rfind from position 0 can match only at the start of the line. It is a plain prefix test, so
  // "left 2" also counts a line beginning "left 21".
  return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

size_t Peer::IndexOf(const std::string& line, size_t from) const {
  // A start position lets a test ask whether a line comes after another one; npos means it does
  // not.
  for (size_t i = from; i < log.size(); ++i)
    if (log[i] == line) return i;
  return std::string::npos;
}

void Peer::OnConnected() { Add("connected region=" + client.region()); }
void Peer::OnJoinedLobby() { Add("joined lobby"); }
void Peer::OnCreatedRoom() { Add("created room"); }

void Peer::OnJoinedRoom() {
  std::string ps;
  for (const auto& p : client.players()) ps += (ps.empty() ? "" : ",") + std::to_string(p.actorNumber) + ":" + p.userId;
  Add("joined room " + client.room()->name + " actor=" + std::to_string(client.localActor()) +
      " master=" + std::to_string(client.room()->masterActor) + " players=" + ps);
  // The hook runs last, so lines caused by what it does follow the join line.
  if (onJoinedRoom) onJoinedRoom();
}

void Peer::OnLeftRoom() { Add("left room inRoom=" + B(client.inRoom())); }
void Peer::OnCreateRoomFailed(ErrorCode c, const std::string&) { Add(std::string("create failed ") + ErrorCodeName(c)); }
void Peer::OnJoinRoomFailed(ErrorCode c, const std::string&) { Add(std::string("join failed ") + ErrorCodeName(c)); }
void Peer::OnJoinRandomFailed(ErrorCode c, const std::string&) { Add(std::string("random failed ") + ErrorCodeName(c)); }
void Peer::OnDisconnected(DisconnectCause c) { Add(std::string("disconnected ") + DisconnectCauseName(c)); }

void Peer::OnMasterClientSwitched(const Player& m) {
  Add("master " + std::to_string(m.actorNumber) + " isMaster=" + B(client.isMasterClient()));
}

void Peer::OnPlayerEntered(const Player& p) {
  Add("entered " + std::to_string(p.actorNumber) + " " + p.userId + " " + PropertiesToString(p.properties.ToList()));
  if (onPlayerEntered) onPlayerEntered(p);
}

void Peer::OnPlayerLeft(const Player& p) {
  // Lists each view id with + if it is mine and - if not. Together with the master fields, the
  // line shows what the client already believes at the moment it reports the departure.
  std::string mine;
  for (NetView* v : client.views()) mine += v->id().ToString() + (v->isMine() ? "+" : "-");
  Add("left " + std::to_string(p.actorNumber) + " master=" + std::to_string(client.room()->masterActor) +
      " isMaster=" + B(client.isMasterClient()) + " views=" + mine);
  if (onPlayerLeft) onPlayerLeft(p);
}

void Peer::OnRoomPropertiesChanged(const PropertyList& changed, int32_t writer) {
  Add("room props " + PropertiesToString(changed) + " by " + std::to_string(writer));
}

void Peer::OnPlayerPropertiesChanged(const Player& target, const PropertyList& changed, int32_t writer) {
  Add("player props " + std::to_string(target.actorNumber) + " " + PropertiesToString(changed) + " by " + std::to_string(writer));
}

void Peer::OnRoomList(const RoomListAnswer& a) {
  std::string names;
  for (const auto& r : a.rooms) names += (names.empty() ? "" : ",") + r.name;
  Add("list " + std::to_string(a.requestId) + " " + ErrorCodeName(a.code) + " [" + names + "]");
  // The line holds only the names, so the whole answer is kept for tests that need more.
  lists.push_back(a);
}

void Peer::OnControllerChanged(NetView& v, int32_t now, int32_t before) {
  Add("controller " + v.id().ToString() + " " + std::to_string(now) + " " + std::to_string(before) + " mine=" + B(v.isMine()));
}

// ---- worlds ----

bool World::RunUntil(const std::function<bool()>& pred, double timeout) {
  // The timeout runs on the world's clock, so for SimWorld it is simulated time. The condition is
  // checked before the time, so one that already holds takes no step, and one met by the last step
  // still succeeds.
  const double end = Now() + timeout;
  while (!pred()) {
    if (Now() >= end) return false;
    Step();
  }
  return true;
}

void World::RunFor(double seconds) {
  // Whole steps only, so the run may pass the end by part of a step.
  const double end = Now() + seconds;
  while (Now() < end) Step();
}

RoomServerConfig TestConfig() {
  RoomServerConfig c;
  // "us" answers faster, so the best-region road picks it; the fixed road names it.
  c.regions = {{"jp", 0.040}, {"us", 0.0}};
  return c;
}

SimWorld::SimWorld(uint64_t seed, RoomServerConfig config, double step)
    : step_(step), net_(std::make_unique<SimNetwork>(clock_.clock(), seed)) {
  // The server listens on net_ and can be built only after it. Both use the clock that Step
  // advances.
  server_ = std::make_unique<RoomServer>(std::move(config), clock_.clock(), net_->Listen("room"));
}

void SimWorld::Step() {
  // The fixed order of clock, server, peers and extras keeps a run repeatable: what the server
  // sends in a step is on its way before any client is serviced.
  clock_.Advance(step_);
  server_->Service();
  // Iterates over a copy, because a callback may construct a Peer, which appends to peers and can
  // move the vector's storage. Such a peer gets its first turn in the next step.
  auto ps = peers;
  for (Peer* p : ps) p->client.Service();
  for (auto& e : extras) e();
}

Client::TransportFactory SimWorld::Factory(const std::string& linkName) {
  return [this, linkName] {
    // Read when the factory is called, not when it is made, so a change to the world's link
    // applies to later dials.
    LinkParams lp = link;
    lp.name = linkName;
    return net_->Dial("room", lp);
  };
}

namespace {
double Steady() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

EnetWorld::EnetWorld(RoomServerConfig config) {
  auto t = ListenEnet("127.0.0.1", 0);
  // Leaves server_ empty, and Step needs a server. Tests therefore check ok() before the first
  // step, as the NetEnet fixture does.
  if (!t) return;
  // Has to be read before the transport is moved into the server.
  port_ = t->port();
  t->SetWaitMs(1);  // waits in the socket for the next packet; keeps the loop from spinning
  server_ = std::make_unique<RoomServer>(std::move(config), Steady, std::move(t));
}

EnetWorld::~EnetWorld() = default;

void EnetWorld::Step() {
  server_->Service();
  auto ps = peers;
  for (Peer* p : ps) p->client.Service();
}

double EnetWorld::Now() const { return Steady(); }
Clock EnetWorld::clock() { return Steady; }

Client::TransportFactory EnetWorld::Factory(const std::string&) {
  return [this] { return DialEnet("127.0.0.1", port_); };
}

RawPeer::RawPeer(SimWorld& world, const std::string& name) : world_(world) {
  LinkParams lp = world.link;
  lp.name = name;
  t_ = world.net().Dial("room", lp);
  t_->Connect();
  // The callback holds this pointer, so a RawPeer must keep its address and live for as long as
  // the world is stepped.
  world.extras.push_back([this] { Pump(); });
}

void RawPeer::Pump() {
  std::vector<TransportEvent> events;
  t_->Poll(events);
  for (auto& e : events) {
    if (e.type == TransportEvent::Type::Connected) up_ = true;
    if (e.type == TransportEvent::Type::Disconnected) disconnected = true;
    if (e.type != TransportEvent::Type::Received) continue;
    // Messages that do not decode are dropped, so got holds only well-formed ones, in order of
    // arrival.
    if (auto m = DecodeServerMessage(e.data)) got.push_back(std::move(*m));
  }
}

bool RawPeer::Enter(const std::string& userId, const std::string& region) {
  // Each request waits for the answer to the one before: connection, Welcome, then RegionEntered.
  // The counts cover all of got, so this is meant to be called once per RawPeer; a second call
  // would be satisfied by the earlier answers.
  if (!world_.RunUntil([&] { return up_; })) return false;
  msg::Hello h;
  h.appId = "parkparty";
  h.appVersion = "1.0";
  h.userId = userId;
  Send(h);
  if (!world_.RunUntil([&] { return Count<msg::Welcome>() == 1; })) return false;
  msg::EnterRegion e;
  e.code = region;
  Send(e);
  return world_.RunUntil([&] { return Count<msg::RegionEntered>() == 1; });
}

bool RawPeer::Join(const std::string& room) {
  msg::JoinRoom j;
  j.name = room;
  Send(j);
  // A refusal is not looked for; it shows as false once the timeout has passed.
  if (!world_.RunUntil([&] { return Count<msg::RoomJoined>() == 1; })) return false;
  // Takes the first RoomJoined in got, which is the right one for a peer that joins once.
  actor = All<msg::RoomJoined>()[0].yourActor;
  return true;
}

void RawPeer::Send(const ClientMessage& m, Channel ch) { t_->Send(ch, Encode(m)); }
// Bypasses Encode, so a test can send bytes that no ClientMessage would produce.
void RawPeer::SendBytes(const std::vector<uint8_t>& bytes, Channel ch) { t_->Send(ch, bytes); }

uint64_t LogHash(const World& world) {
  // Folds in each byte by xor and multiplication, with unsigned overflow wrapping, so the result
  // depends on the order of peers and of their lines. Equal hashes let a test compare two runs
  // cheaply.
  uint64_t h = 1469598103934665603ull;
  for (const Peer* p : world.peers)
    for (const auto& line : p->log) {
      for (unsigned char c : line) h = (h ^ c) * 1099511628211ull;
      // Marks the end of a line; without it the lines "ab", "c" and "a", "bc" would hash alike.
      h = (h ^ '\n') * 1099511628211ull;
    }
  return h;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace nettest
