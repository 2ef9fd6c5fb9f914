// The room server. Sections, in order: the records (connections, members, views, cached calls,
// rooms, spaces, delayed probes); RoomServer::Impl (sending, connection ends, checks, snapshots,
// joining, message handlers, dispatch, timers); the public surface.
#include "services/net/room_server.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <set>
#include <unordered_map>

#include "engine/core/log.h"
#include "services/net/protocol.h"

namespace svc::net {

namespace {

// How often each room member's round trip is measured and the room told the measures.
constexpr double kRoundTripInterval = 1.0;

// ---- records ----

struct Room;
struct Space;

// One connection, from Connected to Forget. The phase runs New, Welcomed, InSpace and never goes
// back. space and room are borrowed: the Space lives in Impl::spaces and the Room inside it, so
// room must be nulled before that Room is erased. room and actor are set together in AddMember and
// cleared together in LeaveRoom; actor 0 means not in a room.
struct Conn {
  enum class Phase { New, Welcomed, InSpace };
  ConnId id = 0;
  Phase phase = Phase::New;
  std::string appId, appVersion, userId;
  Space* space = nullptr;
  Room* room = nullptr;
  int32_t actor = 0;
  double lastHeard = 0;
  double tokens = 0;
  double tokenTime = 0;
  double lastLimitLog = -1e9;
  // The stream ticks of one client pump share a stamp and count as one message against the
  // rate; this is the group being counted now and the views it has ticked.
  std::optional<int64_t> tickGroupStamp;
  std::vector<ViewId> tickGroupViews;
  // The round trip this server measures (its probe to the client's answer); -1 before the first.
  uint32_t roundTripProbe = 0;  // the probe awaiting its answer, 0: none
  double roundTripSentAt = 0;
  int32_t roundTripMs = -1;
};

struct Member {
  int32_t actor = 0;
  ConnId conn = 0;
  std::string userId;
  PropertyMap props;
};

// A networked object. The server keeps who owns it and how it was created; ticks don't update
// position or rotation, which stay as given at creation.
struct View {
  ViewId id;
  int32_t owner = 0;  // 0: a room object
  std::string templateName;
  Vec3 position;
  Quat rotation;
  uint64_t order = 0;
  bool fixedOwner = false;
};

// One entry of the replay sent to later joiners: a view's creation, where only view, seq and bytes
// are filled beside the flag, or a buffered call. Both kinds go when their view is dropped.
struct CacheItem {
  ViewId view;
  bool instantiate = false;
  uint64_t seq = 0;
  // buffered call
  int32_t sender = 0;
  std::string method;
  std::vector<Value> args;
  int64_t serverTime = 0;
  // Charge against maxCacheBytes; DropViews subtracts exactly this, so it must equal what was
  // added to cacheBytes.
  size_t bytes = 0;
};

// A room exists from OnCreate until its last member leaves. Between handlers it has at least one
// member, and master names one of them.
struct Room {
  std::string name;
  Space* space = nullptr;
  uint64_t createdOrder = 0;
  bool isOpen = true, isVisible = true;
  uint8_t maxPlayers = 64;
  int32_t playerTtl = 0, emptyRoomTtl = 0;
  PropertyMap props;
  std::vector<std::string> listedKeys;
  std::string lobby;
  std::vector<Member> members;  // join order, which is actor order
  int32_t master = 0;
  // Only goes up, so a player who leaves and joins again gets a new number, and its new view ids
  // can't clash with old ones.
  int32_t nextActor = 1;
  // Number of the last sequenced message. Handlers raise it once per change, before sending, and
  // RoomJoined tells a joiner where it stands.
  uint64_t seq = 0;
  uint64_t nextViewOrder = 1;
  std::map<ViewId, View> views;
  // Highest view counter accepted from each actor; OnInstantiate takes only larger ones.
  std::map<int32_t, uint32_t> lastCounter;
  std::list<CacheItem> cache;
  size_t cacheBytes = 0;

  // Null when the actor isn't a member. The pointer is good only until members gains or loses an
  // entry.
  Member* Find(int32_t actor) {
    for (auto& m : members)
      if (m.actor == actor) return &m;
    return nullptr;
  }
  // Who acts for the view: its owner while that owner is a member, otherwise the master. Owner 0,
  // a room object, therefore follows whoever is master.
  int32_t Controller(const View& v) const {
    if (v.owner != 0)
      for (const auto& m : members)
        if (m.actor == v.owner) return v.owner;
    return master;
  }
  // Views of one owner, or of the whole room when all is set, oldest first. The map sorts by
  // ViewId, which needn't be creation order, hence the sort by order.
  std::vector<ViewId> ViewsInOrder(int32_t owner, bool all) const {
    std::vector<const View*> vs;
    for (const auto& [id, v] : views)
      if (all || v.owner == owner) vs.push_back(&v);
    std::sort(vs.begin(), vs.end(), [](const View* a, const View* b) { return a->order < b->order; });
    std::vector<ViewId> ids;
    for (const View* v : vs) ids.push_back(v->id);
    return ids;
  }
};

// Players of one application, version and region share a Space and see the same rooms. Entries are
// never removed from Impl::spaces, so Conn::space stays good while the server lives.
struct Space {
  std::string region;
  std::map<std::string, std::unique_ptr<Room>> rooms;
  int outside = 0;  // connections in the space but not in a room
};

// A region probe answer held back until due. It keeps the connection's id, not a pointer, because
// the connection may end first.
struct DelayedProbe {
  double due;
  uint64_t order;
  ConnId conn;
  uint32_t probeId;
  // With std::greater this puts the earliest due on top of the queue; order settles ties, so equal
  // times leave in arrival order.
  bool operator>(const DelayedProbe& o) const { return std::tie(due, order) > std::tie(o.due, o.order); }
};

std::string Actor(int32_t a) { return "actor " + std::to_string(a); }

}  // namespace

// The server behind RoomServer. Service polls the transport and passes received bytes to
// OnReceive, which checks size, decodes, applies rate and phase and hands the message to Handle
// and so to its handler; Timers then runs what is due by the clock. Conn references point into
// conns and die in Forget, which CloseConn, ProtocolError and RefuseHandshake all reach, so
// callers must not touch the connection after them.
struct RoomServer::Impl {
  RoomServerConfig config;
  Clock clock;
  std::unique_ptr<ServerTransport> transport;
  double start = 0;
  std::map<ConnId, Conn> conns;
  std::map<std::string, Space> spaces;
  std::priority_queue<DelayedProbe, std::vector<DelayedProbe>, std::greater<>> probes;
  uint64_t probeOrder = 0;
  uint64_t roomOrder = 0;
  uint64_t generatedNames = 0;
  double nextCounts = 0;
  double nextQueueCheck = 0;
  double nextRoundTrips = 0;
  uint64_t probeIdState = 0;
  Stats stats;
  std::vector<uint8_t> scratch;
  std::vector<ConnId> targets;
  std::vector<TransportEvent> events;

  Impl(RoomServerConfig c, Clock k, std::unique_ptr<ServerTransport> t)
      : config(std::move(c)), clock(std::move(k)), transport(std::move(t)) {
    start = clock();
    nextCounts = start + config.countsInterval;
    nextQueueCheck = start;
    nextRoundTrips = start;
    // Probe ids no client can foretell, so no answer can be sent before its probe arrives.
    std::random_device seed;
    probeIdState = (static_cast<uint64_t>(seed()) << 32) ^ seed() ^ 0x9E3779B97F4A7C15ull;
  }

  // Steps a xorshift generator and takes bits 16 to 47 of its state. Zero is drawn again because
  // roundTripProbe uses 0 for no probe awaited.
  uint32_t NextProbeId() {
    uint32_t id = 0;
    while (id == 0) {
      probeIdState ^= probeIdState << 13;
      probeIdState ^= probeIdState >> 7;
      probeIdState ^= probeIdState << 17;
      id = static_cast<uint32_t>(probeIdState >> 16);
    }
    return id;
  }

  double Now() const { return clock(); }
  // Whole milliseconds since Impl was built: a start of 10.0 and a clock of 12.5 give 2500.
  int64_t ServerTime() const { return static_cast<int64_t>(std::llround((clock() - start) * 1000.0)); }

  // ---- sending ----

  void SendBytes(ConnId id, Channel ch, const std::vector<uint8_t>& bytes) {
    if (transport->Send(id, ch, bytes)) {
      ++stats.messagesOut;
      stats.bytesOut += bytes.size();
    }
  }

  void Send(ConnId id, const ServerMessage& m, Channel ch = Channel::Reliable) {
    EncodeInto(m, scratch);
    SendBytes(id, ch, scratch);
  }

  // Encodes once and hands the same bytes to every member but `except`.
  void Broadcast(Room& room, const ServerMessage& m, int32_t except = 0, Channel ch = Channel::Reliable) {
    EncodeInto(m, scratch);
    targets.clear();
    // Actor numbers start at 1, so the default except of 0 leaves nobody out.
    for (const Member& mem : room.members)
      if (mem.actor != except) targets.push_back(mem.conn);
    if (targets.empty()) return;
    transport->Broadcast(targets, ch, scratch);
    stats.messagesOut += targets.size();
    stats.bytesOut += targets.size() * scratch.size();
  }

  // Turns down one request and leaves the connection open, unlike ProtocolError. Outside a room
  // the actor is 0, so the log names the connection id instead.
  void Refuse(Conn& c, MsgKind op, ErrorCode code, const std::string& why, ViewId view = {}) {
    engine::Log::Warning(std::string("Net.Server > refused ") + MsgKindName(op) + " from " +
                         (c.actor ? Actor(c.actor) : "connection " + std::to_string(c.id)) + ": " + why);
    SendRefusal(c, op, code, why, view);
  }

  void SendRefusal(Conn& c, MsgKind op, ErrorCode code, const std::string& why, ViewId view = {}) {
    ++stats.refusals;
    msg::Refusal r;
    r.op = op;
    r.code = code;
    r.view = view;
    r.message = why;
    Send(c.id, r);
  }

  // ---- connection ends ----

  void RemoveMember(Room& room, int32_t actor) {
    // Takes the actor out, gives its views to the room, names a new master if needed and tells the
    // rest. The room may be destroyed on return, so callers must not use it afterwards.
    auto it = std::find_if(room.members.begin(), room.members.end(), [&](const Member& m) { return m.actor == actor; });
    if (it == room.members.end()) return;
    room.members.erase(it);
    // Clean-up on leave is off: the leaver's views stay as room objects.
    for (auto& [id, v] : room.views)
      if (v.owner == actor) v.owner = 0;
    // Stays 0 in PlayerLeft when the master didn't change. Otherwise the longest-standing member
    // takes over: members 2, 5, 7 with master 2 leaving give master 5.
    int32_t newMaster = 0;
    if (room.master == actor) {
      room.master = room.members.empty() ? 0 : room.members.front().actor;
      newMaster = room.master;
    }
    if (room.members.empty()) {
      Space* space = room.space;
      engine::Log::Info("Net.Server > room " + room.name + " is empty and closed");
      space->rooms.erase(room.name);  // destroys `room`
      return;
    }
    msg::PlayerLeft pl;
    pl.seq = ++room.seq;
    pl.actor = actor;
    pl.newMaster = newMaster;
    Broadcast(room, pl);
  }

  // Takes the connection out of its room (it stays in the space).
  void LeaveRoom(Conn& c) {
    if (!c.room) return;
    Room* room = c.room;
    const int32_t actor = c.actor;
    // Cleared first, because RemoveMember may destroy the room and the connection would be left
    // pointing at it.
    c.room = nullptr;
    c.actor = 0;
    if (c.space) ++c.space->outside;
    RemoveMember(*room, actor);
  }

  // Drops the server's record of a connection without sending to it or closing the transport. An
  // unknown id does nothing, so a Disconnected event for a connection the server closed itself has
  // no effect.
  void Forget(ConnId id) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    Conn& c = it->second;
    LeaveRoom(c);
    // LeaveRoom has just counted a room member as outside, so one step down is right in both
    // cases: with 4 outside, a member's end goes to 5 and back to 4.
    if (c.phase == Conn::Phase::InSpace && c.space) --c.space->outside;
    conns.erase(it);
  }

  // Forget destroys c, hence the copied id. The cause is sent before the transport closes; None
  // closes without a message.
  void CloseConn(Conn& c, DisconnectCause cause) {
    const ConnId id = c.id;
    if (cause != DisconnectCause::None) {
      msg::Closing cl;
      cl.cause = cause;
      Send(id, cl);
    }
    Forget(id);
    transport->Close(id);
  }

  // Ends the connection for input that breaks the protocol. c is gone afterwards, so handlers
  // return straight after calling it.
  void ProtocolError(Conn& c, const std::string& why) {
    ++stats.protocolErrors;
    engine::Log::Warning("Net.Server > connection " + std::to_string(c.id) + " closed: " + why);
    CloseConn(c, DisconnectCause::ProtocolError);
  }

  void RefuseHandshake(Conn& c, DisconnectCause cause, const std::string& why) {
    engine::Log::Warning("Net.Server > connection " + std::to_string(c.id) + " refused: " + why);
    msg::Refused r;
    r.cause = cause;
    r.message = why;
    const ConnId id = c.id;
    Send(id, r);
    Forget(id);
    transport->Close(id);
  }

  // ---- checks ----

  // A tick for a view not yet ticked in the current pump's group rides on the group's message;
  // a view ticked twice under one stamp is not one pump's and pays for itself.
  bool TickRateOk(Conn& c, const msg::Tick& t) {
    // An unset tickGroupStamp matches nothing, so the first tick pays. Ticks with stamp 500 for
    // views A, B and A again cost two tokens: B rides free and the second A starts a new group.
    // The maxCacheItems cap bounds the list searched here.
    if (c.tickGroupStamp == t.stamp && c.tickGroupViews.size() < config.limits.maxCacheItems &&
        std::find(c.tickGroupViews.begin(), c.tickGroupViews.end(), t.view) == c.tickGroupViews.end()) {
      c.tickGroupViews.push_back(t.view);
      return true;
    }
    if (!RateOk(c)) return false;
    // The group opens after its tick has paid, so ticks can't ride on a stamp whose first tick was
    // refused.
    c.tickGroupStamp = t.stamp;
    c.tickGroupViews.assign(1, t.view);
    return true;
  }

  // Token bucket: elapsed time times messagesPerSecond is added, up to messageBurst, then a
  // message takes one. At 400 per second, 5 ms adds 2 tokens. A refused message takes none, but
  // tokenTime still moves so the same span isn't credited twice.
  bool RateOk(Conn& c) {
    const double now = Now();
    c.tokens = std::min(config.limits.messageBurst, c.tokens + (now - c.tokenTime) * config.limits.messagesPerSecond);
    c.tokenTime = now;
    if (c.tokens < 1.0) return false;
    c.tokens -= 1.0;
    return true;
  }

  // Gives the reason a property list is unacceptable, or nullopt. Callers ask before applying
  // anything, so a list with one bad entry changes nothing.
  std::optional<std::string> CheckProps(const PropertyList& props) const {
    std::set<std::string_view> seen;
    for (const auto& [k, v] : props) {
      if (k.empty()) return "empty property key";
      if (!IsPropertyKind(v.kind())) return "property " + k + " has kind " + ValueKindName(v.kind());
      if (v.string() && v.string()->size() > config.limits.maxPropertyString) return "property " + k + " too long";
      if (!seen.insert(k).second) return "property " + k + " written twice";
    }
    return std::nullopt;
  }

  static size_t SizeAfter(const PropertyMap& current, const PropertyList& writes) {
    PropertyMap copy = current;
    copy.Apply(writes);
    return copy.ByteSize();
  }

  // 0 and 200 both become 64; 8 stays 8.
  static uint8_t NormaliseMax(uint8_t m) { return (m == 0 || m > 64) ? 64 : m; }

  // Finds the space or creates it on first use. The key joins application, version and region, so
  // clients of different versions don't meet.
  Space& SpaceOf(const Conn& c, const std::string& region) {
    Space& s = spaces[c.appId + '\n' + c.appVersion + '\n' + region];
    s.region = region;
    return s;
  }

  const RegionConfig* FindRegion(const std::string& code) const {
    for (const auto& r : config.regions)
      if (r.code == code) return &r;
    return nullptr;
  }

  // ---- snapshots ----

  static PlayerSnapshot Snapshot(const Member& m) {
    PlayerSnapshot p;
    p.actor = m.actor;
    p.userId = m.userId;
    p.props = m.props.ToList();
    return p;
  }

  static RoomSnapshot Snapshot(const Room& r) {
    RoomSnapshot s;
    s.name = r.name;
    s.isOpen = r.isOpen;
    s.isVisible = r.isVisible;
    s.maxPlayers = r.maxPlayers;
    s.playerTtl = r.playerTtl;
    s.emptyRoomTtl = r.emptyRoomTtl;
    s.props = r.props.ToList();
    s.listedKeys = r.listedKeys;
    s.lobby = r.lobby;
    s.master = r.master;
    return s;
  }

  // The listed keys that have a value now. OnQuery filters on this map, so a filter can't match a
  // property the room doesn't list.
  PropertyMap Listed(const Room& r) const {
    PropertyMap m;
    for (const auto& k : r.listedKeys)
      if (const Value* v = r.props.Find(k)) m.Set(k, *v);
    return m;
  }

  // Whether a listing must leave the room out. A room without the guarded key, or with the open
  // value, isn't held back; one holding the string 1234 needs a filter that requires exactly 1234,
  // and one holding a non-string value is left out whatever the filter.
  bool Guarded(const Room& r, const LobbyFilter& f) const {
    if (config.guardedKey.empty()) return false;
    const Value* v = r.props.Find(config.guardedKey);
    if (!v) return false;
    if (v->string() && *v->string() == config.guardedOpenValue) return false;
    return !(v->string() && f.RequiresString(config.guardedKey, *v->string()));
  }

  // Whether a join by name may enter: a room whose guarded key holds a code asks for that code,
  // as a listing does.
  bool JoinCodeFits(const Room& r, const std::string& joinCode) const {
    if (config.guardedKey.empty()) return true;
    const Value* v = r.props.Find(config.guardedKey);
    if (!v || (v->string() && *v->string() == config.guardedOpenValue)) return true;
    return v->string() && *v->string() == joinCode;
  }

  // ---- joining ----

  void SendJoinState(Conn& c, Room& room, bool created) {
    // Sends the joiner the room as it stands, then the cache. AddMember must have run, so that the
    // player list holds the joiner and yourActor is set; on create the master must be set too, as
    // the snapshot carries it.
    msg::RoomJoined j;
    j.created = created;
    j.seq = room.seq;
    j.yourActor = c.actor;
    j.room = Snapshot(room);
    for (const Member& m : room.members) j.players.push_back(Snapshot(m));
    Send(c.id, j);
    // The cache replays in its original server order, before any live traffic reaches the
    // joiner; views show their current owner.
    for (const CacheItem& item : room.cache) {
      auto vit = room.views.find(item.view);
      if (vit == room.views.end()) continue;
      if (item.instantiate) {
        msg::Instantiated in;
        in.seq = item.seq;
        in.view = item.view;
        in.templateName = vit->second.templateName;
        in.owner = vit->second.owner;
        // Where the view was created, not where ticks have since moved it.
        in.position = vit->second.position;
        in.rotation = vit->second.rotation;
        Send(c.id, in);
      } else {
        msg::RpcCall rc;
        rc.seq = item.seq;
        rc.sender = item.sender;
        rc.view = item.view;
        rc.method = item.method;
        rc.args = item.args;
        rc.serverTime = item.serverTime;
        Send(c.id, rc);
      }
    }
  }

  // Expects a connection in a space, outside any room, and properties already checked. Appending
  // keeps members in actor order, since numbers only rise. The returned reference is good until
  // members changes.
  Member& AddMember(Conn& c, Room& room, const PropertyList& playerProps) {
    Member m;
    m.actor = room.nextActor++;
    m.conn = c.id;
    m.userId = c.userId;
    m.props.Apply(playerProps);
    room.members.push_back(std::move(m));
    c.room = &room;
    c.actor = room.members.back().actor;
    --c.space->outside;
    return room.members.back();
  }

  void OpFailed(Conn& c, JoinOp op, ErrorCode code, const std::string& why) {
    engine::Log::Info("Net.Server > " + std::string(op == JoinOp::Create ? "create" : "join") + " failed for connection " +
                      std::to_string(c.id) + ": " + why);
    msg::OpFailed f;
    f.op = op;
    f.code = code;
    f.message = why;
    Send(c.id, f);
  }

  // ---- message handlers ----

  void OnHello(Conn& c, msg::Hello& m) {
    // Checks run before anything is stored, so a Welcomed connection has a known application and a
    // non-empty user id. A failure closes the connection and destroys c, hence the return on each.
    if (c.phase != Conn::Phase::New) return ProtocolError(c, "second hello");
    if (m.magic != kProtocolMagic || m.version != kProtocolVersion)
      return RefuseHandshake(c, DisconnectCause::ProtocolError, "protocol version " + std::to_string(m.version) + " not served");
    if (std::find(config.applications.begin(), config.applications.end(), m.appId) == config.applications.end())
      return RefuseHandshake(c, DisconnectCause::InvalidApplication, "unknown application " + m.appId);
    if (m.userId.empty()) return RefuseHandshake(c, DisconnectCause::AuthRejected, "empty user id");
    if (config.verifyAuth && !config.verifyAuth(AuthRequest{m.appId, m.appVersion, m.userId, m.token}))
      return RefuseHandshake(c, DisconnectCause::AuthRejected, "authentication rejected for " + m.userId);
    c.appId = m.appId;
    c.appVersion = m.appVersion;
    c.userId = m.userId;
    c.phase = Conn::Phase::Welcomed;
    msg::Welcome w;
    for (const auto& r : config.regions) w.regions.push_back(r.code);
    w.serverTime = ServerTime();
    Send(c.id, w);
  }

  void OnEnterRegion(Conn& c, msg::EnterRegion& m) {
    if (c.phase != Conn::Phase::Welcomed) return ProtocolError(c, "region entered twice");
    if (!FindRegion(m.code)) return RefuseHandshake(c, DisconnectCause::InvalidRegion, "unknown region " + m.code);
    Space& s = SpaceOf(c, m.code);
    c.space = &s;
    c.phase = Conn::Phase::InSpace;
    ++s.outside;
    msg::RegionEntered e;
    e.code = m.code;
    e.playersOnMaster = static_cast<uint32_t>(s.outside);
    e.roomCount = static_cast<uint32_t>(s.rooms.size());
    Send(c.id, e);
  }

  // Queues the answer for Timers instead of sending it: at 10.0 with a probeDelay of 0.05 it falls
  // due at 10.05. It works before a region is entered; an unknown code gets no answer.
  void OnProbe(Conn& c, msg::RegionProbe& m) {
    const RegionConfig* r = FindRegion(m.code);
    if (!r) {
      engine::Log::Warning("Net.Server > probe for unknown region " + m.code);
      return;
    }
    probes.push(DelayedProbe{Now() + r->probeDelay, probeOrder++, c.id, m.probeId});
  }

  void OnRoundTripAnswer(Conn& c, const msg::RoundTripAnswer& m) {
    if (m.probeId == 0 || m.probeId != c.roundTripProbe) return;  // late, repeated or made up
    c.roundTripProbe = 0;
    // Sent at 5.000 and answered at 5.042 gives 42; a clock that stepped back gives 0.
    c.roundTripMs = static_cast<int32_t>(std::lround(std::max(0.0, Now() - c.roundTripSentAt) * 1000.0));
  }

  // Each member in a room hears every member's measured round trip, then is probed again.
  void RoundTripRound(double now) {
    for (auto& [id, c] : conns) {
      if (!c.room) continue;
      msg::RoundTrips out;
      for (const Member& m : c.room->members) {
        auto it = conns.find(m.conn);
        if (it == conns.end() || it->second.roundTripMs < 0) continue;
        out.actors.push_back(m.actor);
        out.ms.push_back(it->second.roundTripMs);
      }
      if (!out.actors.empty()) Send(id, out, Channel::Unreliable);
      msg::RoundTripProbe probe;
      // Replaces the awaited id, so an answer to the previous probe no longer counts.
      probe.probeId = c.roundTripProbe = NextProbeId();
      c.roundTripSentAt = now;
      Send(id, probe, Channel::Unreliable);
    }
  }

  void OnPing(Conn& c, msg::Ping& m) {
    msg::Pong p;
    p.clientTime = m.clientTime;
    p.serverTime = ServerTime();
    Send(c.id, p, Channel::Unreliable);
  }

  void OnJoinLobby(Conn& c, msg::JoinLobby& m) {
    if (c.room) return Refuse(c, MsgKind::JoinLobby, ErrorCode::NotAllowed, "in a room");
    msg::LobbyJoined j;
    j.lobby = m.lobby;
    j.playersOnMaster = static_cast<uint32_t>(c.space->outside);
    j.roomCount = static_cast<uint32_t>(c.space->rooms.size());
    Send(c.id, j);
  }

  void OnQuery(Conn& c, msg::QueryRooms& m) {
    msg::RoomList out;
    out.requestId = m.requestId;
    std::optional<LobbyFilter> filter;
    std::string error;
    // The filter comes as text to parse or as ready terms to validate. Either way a failure leaves
    // filter empty, and the client still gets a reply with its requestId.
    if (m.filter.isText) {
      filter = LobbyFilter::Parse(m.filter.text, &error);
    } else if (m.filter.terms.Valid(&error)) {
      filter = m.filter.terms;
    }
    if (!filter) {
      engine::Log::Warning("Net.Server > filter rejected: " + error);
      out.code = ErrorCode::FilterError;
      return Send(c.id, out);
    }
    if (!config.offline) {
      std::vector<const Room*> rooms;
      for (const auto& [name, r] : c.space->rooms) rooms.push_back(r.get());
      // The map is in name order; this makes it oldest first, so the newest rooms fall off when
      // kMaxListedRooms is reached.
      std::sort(rooms.begin(), rooms.end(), [](const Room* a, const Room* b) { return a->createdOrder < b->createdOrder; });
      for (const Room* r : rooms) {
        if (out.rooms.size() >= kMaxListedRooms) break;
        // Closed and full rooms stay listed, with isOpen and the counts to show it.
        if (r->lobby != m.lobby || !r->isVisible) continue;
        PropertyMap listed = Listed(*r);
        if (!filter->Matches(listed) || Guarded(*r, *filter)) continue;
        RoomListing l;
        l.name = r->name;
        l.isOpen = r->isOpen;
        l.isVisible = r->isVisible;
        l.playerCount = static_cast<uint8_t>(r->members.size());
        l.maxPlayers = r->maxPlayers;
        l.listed = listed.ToList();
        out.rooms.push_back(std::move(l));
      }
    }
    Send(c.id, out);
  }

  void OnCreate(Conn& c, msg::CreateRoom& m) {
    if (c.room) return OpFailed(c, JoinOp::Create, ErrorCode::NotAllowed, "already in a room");
    // Everything that can fail comes before the room is put in the space, so a failed create
    // leaves no room behind.
    if (auto bad = CheckProps(m.props)) return OpFailed(c, JoinOp::Create, ErrorCode::InvalidRequest, *bad);
    if (auto bad = CheckProps(m.playerProps)) return OpFailed(c, JoinOp::Create, ErrorCode::InvalidRequest, *bad);
    PropertyMap props;
    props.Apply(m.props);
    PropertyMap pprops;
    pprops.Apply(m.playerProps);
    if (props.ByteSize() > config.limits.maxRoomProps || pprops.ByteSize() > config.limits.maxPlayerProps)
      return OpFailed(c, JoinOp::Create, ErrorCode::LimitExceeded, "properties too large");
    std::string name = m.name;
    if (name.empty()) {
      // Skips names already in use: with room-1 taken, the first generated name is room-2. The
      // counter is shared by the spaces, so numbers in one space may have gaps.
      do name = "room-" + std::to_string(++generatedNames);
      while (c.space->rooms.count(name));
    }
    if (c.space->rooms.count(name)) return OpFailed(c, JoinOp::Create, ErrorCode::RoomNameTaken, "room " + name + " exists");
    auto room = std::make_unique<Room>();
    Room& r = *room;
    r.name = name;
    r.space = c.space;
    r.createdOrder = ++roomOrder;
    r.isOpen = m.isOpen;
    r.isVisible = m.isVisible;
    r.maxPlayers = NormaliseMax(m.maxPlayers);
    // Only zero times to live are served; other values act as zero.
    r.playerTtl = 0;
    r.emptyRoomTtl = 0;
    r.props = std::move(props);
    r.listedKeys = m.listedKeys;
    r.lobby = m.lobby;
    c.space->rooms.emplace(name, std::move(room));
    AddMember(c, r, m.playerProps);
    // The creator is actor 1. Master is set before SendJoinState, which puts it in the snapshot.
    r.master = c.actor;
    engine::Log::Info("Net.Server > room " + name + " created by " + c.userId);
    SendJoinState(c, r, true);
  }

  void OnJoin(Conn& c, msg::JoinRoom& m) {
    if (c.room) return OpFailed(c, JoinOp::Join, ErrorCode::NotAllowed, "already in a room");
    auto it = c.space->rooms.find(m.name);
    if (config.offline || it == c.space->rooms.end())
      return OpFailed(c, JoinOp::Join, ErrorCode::RoomNotFound, "no room " + m.name);
    Room& r = *it->second;
    if (!JoinCodeFits(r, m.joinCode)) {
      // Answered as a missing room: a guessed name tells nothing about the room behind it.
      engine::Log::Warning("Net.Server > join of room " + m.name + " by connection " + std::to_string(c.id) + " (" +
                           c.userId + ") refused: wrong join code");
      return OpFailed(c, JoinOp::Join, ErrorCode::RoomNotFound, "no room " + m.name);
    }
    // Asked after the code, so a joiner hears that a room is closed or full only once its code
    // fits.
    if (!r.isOpen) return OpFailed(c, JoinOp::Join, ErrorCode::RoomClosed, "room " + m.name + " is closed");
    if (r.members.size() >= r.maxPlayers) return OpFailed(c, JoinOp::Join, ErrorCode::RoomFull, "room " + m.name + " is full");
    if (auto bad = CheckProps(m.playerProps)) return OpFailed(c, JoinOp::Join, ErrorCode::InvalidRequest, *bad);
    PropertyMap pprops;
    pprops.Apply(m.playerProps);
    if (pprops.ByteSize() > config.limits.maxPlayerProps)
      return OpFailed(c, JoinOp::Join, ErrorCode::LimitExceeded, "player properties too large");
    Member& mem = AddMember(c, r, m.playerProps);
    PlayerSnapshot snap = Snapshot(mem);
    // The joiner's state and replay are queued before anyone hears of it, so answers to
    // "player entered" reach the joiner after its replay.
    SendJoinState(c, r, false);
    msg::PlayerEntered pe;
    pe.seq = ++r.seq;
    pe.player = std::move(snap);
    // The joiner is left out: its RoomJoined, numbered one lower, already lists it as a player.
    Broadcast(r, pe, c.actor);
  }

  void OnLeave(Conn& c) {
    if (!c.room) return Refuse(c, MsgKind::LeaveRoom, ErrorCode::NotAllowed, "not in a room");
    // The leaver is out of members before PlayerLeft goes out, so it hears only LeftRoom. It stays
    // in the space and may create or join again.
    LeaveRoom(c);
    Send(c.id, msg::LeftRoom{});
  }

  // Any member may write room properties, not just the master. The writer receives the broadcast
  // too, so all members see writes in the same seq order.
  void OnRoomProps(Conn& c, msg::SetRoomProps& m) {
    Room& r = *c.room;
    if (auto bad = CheckProps(m.props)) return Refuse(c, MsgKind::SetRoomProps, ErrorCode::InvalidRequest, *bad);
    if (SizeAfter(r.props, m.props) > config.limits.maxRoomProps)
      return Refuse(c, MsgKind::SetRoomProps, ErrorCode::LimitExceeded, "room properties over the bound");
    r.props.Apply(m.props);
    msg::RoomPropsChanged out;
    out.seq = ++r.seq;
    out.writer = c.actor;
    out.props = std::move(m.props);
    Broadcast(r, out);
  }

  // A player may write any key of its own, but only sharedPlayerKeys of another's. One key outside
  // that list refuses the whole write, because the keys are checked before Apply.
  void OnPlayerProps(Conn& c, msg::SetPlayerProps& m) {
    Room& r = *c.room;
    Member* target = r.Find(m.target);
    if (!target) return Refuse(c, MsgKind::SetPlayerProps, ErrorCode::InvalidRequest, "no member " + Actor(m.target));
    if (auto bad = CheckProps(m.props)) return Refuse(c, MsgKind::SetPlayerProps, ErrorCode::InvalidRequest, *bad);
    if (m.target != c.actor) {
      for (const auto& [k, v] : m.props)
        if (std::find(config.sharedPlayerKeys.begin(), config.sharedPlayerKeys.end(), k) == config.sharedPlayerKeys.end())
          return Refuse(c, MsgKind::SetPlayerProps, ErrorCode::NotAllowed, "key " + k + " of another player");
    }
    if (SizeAfter(target->props, m.props) > config.limits.maxPlayerProps)
      return Refuse(c, MsgKind::SetPlayerProps, ErrorCode::LimitExceeded, "player properties over the bound");
    target->props.Apply(m.props);
    msg::PlayerPropsChanged out;
    out.seq = ++r.seq;
    out.writer = c.actor;
    out.target = m.target;
    out.props = std::move(m.props);
    Broadcast(r, out);
  }

  void OnOptions(Conn& c, msg::SetOptions& m) {
    Room& r = *c.room;
    if (c.actor != r.master) return Refuse(c, MsgKind::SetOptions, ErrorCode::NotAllowed, "not the master");
    OptionFields& o = m.options;
    if (o.isOpen) r.isOpen = *o.isOpen;
    if (o.isVisible) r.isVisible = *o.isVisible;
    // The value in force goes back into the options, so members are told 64 when 0 was asked for.
    // Lowering it below the present count removes nobody; it only stops joins.
    if (o.maxPlayers) o.maxPlayers = r.maxPlayers = NormaliseMax(*o.maxPlayers);
    if (o.playerTtl) o.playerTtl = 0;
    if (o.emptyRoomTtl) o.emptyRoomTtl = 0;
    if (o.listedKeys) r.listedKeys = *o.listedKeys;
    msg::OptionsChanged out;
    out.seq = ++r.seq;
    out.writer = c.actor;
    out.options = std::move(o);
    Broadcast(r, out);
  }

  void OnSetMaster(Conn& c, msg::SetMaster& m) {
    Room& r = *c.room;
    if (c.actor != r.master) return Refuse(c, MsgKind::SetMaster, ErrorCode::NotAllowed, "not the master");
    if (m.actor == c.actor || !r.Find(m.actor))
      return Refuse(c, MsgKind::SetMaster, ErrorCode::NotAllowed, Actor(m.actor) + " is not another member");
    r.master = m.actor;
    msg::MasterSwitched out;
    out.seq = ++r.seq;
    out.newMaster = m.actor;
    out.by = c.actor;
    Broadcast(r, out);
  }

  void OnKick(Conn& c, msg::Kick& m) {
    Room& r = *c.room;
    if (c.actor != r.master) return Refuse(c, MsgKind::Kick, ErrorCode::NotAllowed, "not the master");
    Member* target = r.Find(m.actor);
    if (!target || m.actor == c.actor) return Refuse(c, MsgKind::Kick, ErrorCode::NotAllowed, Actor(m.actor) + " is not another member");
    auto it = conns.find(target->conn);
    if (it == conns.end()) return;
    engine::Log::Info("Net.Server > " + Actor(c.actor) + " closed the connection of " + Actor(m.actor) + " in " + r.name);
    // Forget makes the target leave the room, which sends PlayerLeft to the others. The target
    // isn't the sender, so c and the room both outlast this call.
    CloseConn(it->second, DisconnectCause::ClosedByMaster);
  }

  void OnInstantiate(Conn& c, msg::Instantiate& m) {
    Room& r = *c.room;
    // The id pairs the sender's actor with a counter the client picks. Counters must rise: after
    // 5, both 5 and 3 are refused and 9 is taken. A missing entry reads as 0, so the lowest usable
    // counter is 1.
    const ViewId id{c.actor, m.counter};
    if (m.counter == 0 || m.counter <= r.lastCounter[c.actor])
      return Refuse(c, MsgKind::Instantiate, ErrorCode::InvalidRequest, "view id " + id.ToString() + " reused", id);
    if (m.templateName.empty()) return Refuse(c, MsgKind::Instantiate, ErrorCode::InvalidRequest, "no template", id);
    // Spent from here on, even if the role or cache check below refuses the view.
    r.lastCounter[c.actor] = m.counter;
    if (m.roomObject && c.actor != r.master)
      return Refuse(c, MsgKind::Instantiate, ErrorCode::NotAllowed, "room object from a non-master", id);
    const size_t bytes = m.templateName.size() + 48;
    if (r.cache.size() + 1 > config.limits.maxCacheItems || r.cacheBytes + bytes > config.limits.maxCacheBytes)
      return Refuse(c, MsgKind::Instantiate, ErrorCode::LimitExceeded, "room cache full", id);
    View v;
    v.id = id;
    // Owner 0 makes it a room object, which Controller gives to whoever is master.
    v.owner = m.roomObject ? 0 : c.actor;
    v.templateName = m.templateName;
    v.position = m.position;
    v.rotation = m.rotation;
    v.order = r.nextViewOrder++;
    v.fixedOwner = m.fixedOwner;
    r.views[id] = v;
    msg::Instantiated out;
    out.seq = ++r.seq;
    out.view = id;
    out.templateName = m.templateName;
    out.owner = v.owner;
    out.position = m.position;
    out.rotation = m.rotation;
    CacheItem item;
    item.view = id;
    item.instantiate = true;
    item.seq = out.seq;
    item.bytes = bytes;
    r.cache.push_back(std::move(item));
    r.cacheBytes += bytes;
    // The sender is left out: it chose the counter, so it can work out the id itself.
    Broadcast(r, out, c.actor);
  }

  // Removes views with their creation and buffered calls, so later joiners never hear of them, and
  // keeps cacheBytes in step. One Destroyed message covers the whole list and reaches the sender
  // too; an empty list sends nothing and uses no seq.
  void DropViews(Room& r, const std::vector<ViewId>& ids, int32_t by) {
    if (ids.empty()) return;
    std::set<ViewId> gone(ids.begin(), ids.end());
    for (const ViewId& id : ids) r.views.erase(id);
    for (auto it = r.cache.begin(); it != r.cache.end();) {
      if (gone.count(it->view)) {
        r.cacheBytes -= it->bytes;
        it = r.cache.erase(it);
      } else {
        ++it;
      }
    }
    msg::Destroyed out;
    out.seq = ++r.seq;
    out.by = by;
    out.views = ids;
    Broadcast(r, out);
  }

  // Logs and drops instead of refusing: a request can cross with the view's destruction. The
  // pointer is good until the view is erased.
  View* FindView(Conn& c, MsgKind op, const ViewId& id) {
    auto it = c.room->views.find(id);
    if (it == c.room->views.end()) {
      engine::Log::Warning(std::string("Net.Server > ") + MsgKindName(op) + " from " + Actor(c.actor) + " names unknown view " +
                           id.ToString() + "; dropped");
      return nullptr;
    }
    return &it->second;
  }

  void OnDestroy(Conn& c, msg::Destroy& m) {
    Room& r = *c.room;
    View* v = FindView(c, MsgKind::Destroy, m.view);
    if (!v) return;
    // The master may destroy a view it doesn't control, though OnTransfer won't let it hand one
    // over.
    if (c.actor != r.Controller(*v) && c.actor != r.master)
      return Refuse(c, MsgKind::Destroy, ErrorCode::NotAllowed, "view " + m.view.ToString() + " is not controlled by the sender", m.view);
    DropViews(r, {m.view}, c.actor);
  }

  void OnDestroyPlayer(Conn& c, msg::DestroyPlayer& m) {
    Room& r = *c.room;
    if (m.actor != c.actor && c.actor != r.master)
      return Refuse(c, MsgKind::DestroyPlayer, ErrorCode::NotAllowed, "objects of another player");
    // Goes by present owner, not creator: views taken over count, views handed on don't. From the
    // master, actor 0 selects the room objects.
    DropViews(r, r.ViewsInOrder(m.actor, false), c.actor);
  }

  void OnDestroyAll(Conn& c) {
    Room& r = *c.room;
    if (c.actor != r.master) return Refuse(c, MsgKind::DestroyAll, ErrorCode::NotAllowed, "not the master");
    DropViews(r, r.ViewsInOrder(0, true), c.actor);
  }

  // The id, and with it the creator, doesn't change. The broadcast includes the sender, so old and
  // new owner learn of it in seq order.
  void ChangeOwner(Room& r, View& v, int32_t owner, int32_t by) {
    v.owner = owner;
    msg::OwnerChanged out;
    out.seq = ++r.seq;
    out.by = by;
    out.view = v.id;
    out.owner = owner;
    Broadcast(r, out);
  }

  void OnTransfer(Conn& c, msg::Transfer& m) {
    Room& r = *c.room;
    View* v = FindView(c, MsgKind::Transfer, m.view);
    if (!v) return;
    if (c.actor != r.Controller(*v))
      return Refuse(c, MsgKind::Transfer, ErrorCode::NotAllowed, "view " + m.view.ToString() + " is not controlled by the sender", m.view);
    if (!r.Find(m.actor)) return Refuse(c, MsgKind::Transfer, ErrorCode::InvalidRequest, "no member " + Actor(m.actor), m.view);
    ChangeOwner(r, *v, m.actor, c.actor);
  }

  void OnRequestOwnership(Conn& c, msg::RequestOwnership& m) {
    View* v = FindView(c, MsgKind::RequestOwnership, m.view);
    if (!v) return;
    // Nobody is asked: a view without fixedOwner changes hands at once. The controller passes even
    // with fixedOwner, which lets the master become owner of a room object.
    if (v->fixedOwner && c.actor != c.room->Controller(*v))
      return Refuse(c, MsgKind::RequestOwnership, ErrorCode::NotAllowed,
                    "view " + v->id.ToString() + " of " + Actor(c.room->Controller(*v)) + " is not taken over on request",
                    v->id);
    ChangeOwner(*c.room, *v, c.actor, c.actor);
  }

  // The first switch checks the call and finds its single receiver, if it has one; the second
  // delivers it. Nothing is stored or numbered until the checks pass, so a refused call leaves the
  // room unchanged.
  void OnRpc(Conn& c, msg::Rpc& m) {
    Room& r = *c.room;
    View* v = FindView(c, MsgKind::Rpc, m.view);
    if (!v) return;
    if (m.method.empty()) return Refuse(c, MsgKind::Rpc, ErrorCode::InvalidRequest, "empty method name", m.view);
    int32_t only = 0;
    switch (m.target) {
      case RpcTarget::Player:
        if (!r.Find(m.targetActor))
          return Refuse(c, MsgKind::Rpc, ErrorCode::InvalidRequest, "call to non-member " + Actor(m.targetActor), m.view);
        only = m.targetActor;
        break;
      case RpcTarget::Controller: only = r.Controller(*v); break;
      case RpcTarget::AllCached: {
        const ViewId id = m.view;
        // Buffered calls stay until the view goes, so they are limited to the view's creator, read
        // from its id, and its controller.
        if (c.actor != id.creator && c.actor != r.Controller(*v))
          return Refuse(c, MsgKind::Rpc, ErrorCode::NotAllowed, "buffered call on a view the sender neither made nor controls", id);
        size_t bytes = m.method.size() + 24;
        for (const Value& a : m.args) bytes += ValueByteSize(a);
        if (r.cache.size() + 1 > config.limits.maxCacheItems || r.cacheBytes + bytes > config.limits.maxCacheBytes)
          return Refuse(c, MsgKind::Rpc, ErrorCode::LimitExceeded, "room cache full", id);
        break;
      }
      default: break;
    }
    msg::RpcCall out;
    out.seq = ++r.seq;
    out.sender = c.actor;
    out.view = m.view;
    out.method = m.method;
    out.serverTime = ServerTime();
    if (m.target == RpcTarget::AllCached) {
      CacheItem item;
      item.view = m.view;
      item.seq = out.seq;
      item.sender = c.actor;
      item.method = m.method;
      item.args = m.args;
      item.serverTime = out.serverTime;
      // The same sum as in the check above. args must still be whole here, so they are moved into
      // out only afterwards.
      item.bytes = m.method.size() + 24;
      for (const Value& a : m.args) item.bytes += ValueByteSize(a);
      r.cacheBytes += item.bytes;
      r.cache.push_back(std::move(item));
    }
    out.args = std::move(m.args);
    switch (m.target) {
      case RpcTarget::All:
      case RpcTarget::Others:
      // The sender gets no copy for these three, so All and Others reach the same members.
      case RpcTarget::AllCached: Broadcast(r, out, c.actor); break;
      // Here the sender gets its own call back, in seq order with everyone else's.
      case RpcTarget::AllOrdered: Broadcast(r, out); break;
      case RpcTarget::Player:
      case RpcTarget::Controller:
        if (Member* to = r.Find(only)) Send(to->conn, out);
        break;
    }
  }

  void OnRaise(Conn& c, msg::Raise& m) {
    Room& r = *c.room;
    msg::Event out;
    out.seq = ++r.seq;
    out.sender = c.actor;
    out.code = m.code;
    out.content = std::move(m.content);
    switch (m.receivers) {
      // Unlike RpcTarget::All, this reaches the sender as well. Events aren't cached, so later
      // joiners don't get them.
      case EventReceivers::All: Broadcast(r, out); break;
      case EventReceivers::Others: Broadcast(r, out, c.actor); break;
      case EventReceivers::MasterClient:
        if (Member* to = r.Find(r.master)) Send(to->conn, out);
        break;
    }
  }

  void OnTick(Conn& c, msg::Tick& m, Channel ch, size_t encodedSize) {
    Room& r = *c.room;
    auto it = r.views.find(m.view);
    // Ticks come many times a second; a stale one after a hand-over is normal, so no refusal.
    if (it == r.views.end() || r.Controller(it->second) != c.actor) return;
    // This bound is for the unreliable channel; a larger tick may still come reliably. Its warning
    // shares lastLimitLog with LimitLog, so the two together log at most about once a second.
    if (ch == Channel::Unreliable && encodedSize > config.limits.maxUnreliableTick) {
      if (Now() - c.lastLimitLog > 1.0) {
        c.lastLimitLog = Now();
        engine::Log::Warning("Net.Server > unreliable tick over 1200 bytes from " + Actor(c.actor) + "; dropped");
      }
      return;
    }
    std::string error;
    // The decoded streams aren't used; decoding checks that the payload is well-formed before the
    // original bytes are relayed.
    if (!DecodeStreams(m.payload, &error)) {
      engine::Log::Warning("Net.Server > malformed tick from " + Actor(c.actor) + ": " + error);
      return;
    }
    const int64_t now = ServerTime();
    msg::TickRelay out;
    // Unreliable ticks carry 0 and use no number, so a lost one leaves no gap in the room's
    // sequence.
    out.seq = ch == Channel::Reliable ? ++r.seq : 0;
    out.sender = c.actor;
    out.view = m.view;
    out.tickNo = m.tickNo;
    // Kept within the last second of server time: at 5000, a stamp of 3500 becomes 4000, 5200
    // becomes 5000 and 4700 stays.
    out.stamp = std::clamp<int64_t>(m.stamp, now - 1000, now);
    out.payload = std::move(m.payload);
    Broadcast(r, out, c.actor, ch);
  }

  // ---- dispatch ----

  void OnReceive(ConnId id, Channel ch, const std::vector<uint8_t>& bytes) {
    // A connection closed earlier in the same batch, by a kick for example, may still have events
    // waiting; they're dropped.
    auto cit = conns.find(id);
    if (cit == conns.end()) return;
    Conn& c = cit->second;
    c.lastHeard = Now();
    ++stats.messagesIn;
    stats.bytesIn += bytes.size();
    const auto kind = PeekKind(bytes);
    if (!kind) return ProtocolError(c, "empty or malformed message");
    // Checked before decoding, and the connection stays open. The kind comes straight from the
    // message, so it's capped at 63 before the cast to MsgKind.
    if (bytes.size() > config.limits.maxReliableMessage) {
      return Refuse(c, static_cast<MsgKind>(std::min<uint64_t>(*kind, 63)), ErrorCode::LimitExceeded,
                    "message of " + std::to_string(bytes.size()) + " bytes");
    }
    if (IsServerKind(*kind)) {
      if (!RateOk(c)) return LimitLog(c);
      // Well-formed server messages carry a sender stamp; a client never gets to pass one on.
      std::string error;
      if (DecodeServerMessage(bytes, &error)) {
        engine::Log::Warning("Net.Server > connection " + std::to_string(c.id) + " sent a server message (" +
                             MsgKindName(static_cast<MsgKind>(*kind)) + ") claiming a sender; dropped");
        ++stats.refusals;
        return;
      }
      return ProtocolError(c, "malformed message: " + error);
    }
    std::string error;
    auto decoded = DecodeClientMessage(bytes, &error);
    if (!decoded) return ProtocolError(c, "malformed message: " + error);
    ClientMessage& m = *decoded;
    const auto* tick = std::get_if<msg::Tick>(&m);
    // Ticks go through TickRateOk so that one pump's ticks share a token. Over the rate, reliable
    // messages get an answer and unreliable ones are dropped without one.
    if (!(tick ? TickRateOk(c, *tick) : RateOk(c))) {
      LimitLog(c);
      if (ch == Channel::Reliable) std::visit([&](auto& x) { AnswerOverRate(c, x); }, m);
      return;
    }
    if (c.phase == Conn::Phase::New && !std::holds_alternative<msg::Hello>(m)) return ProtocolError(c, "expected hello");
    // The handler may have destroyed c, so nothing may use it after this. Handlers may also move
    // parts out of m.
    std::visit([&](auto& x) { Handle(c, x, ch, bytes.size()); }, m);
  }

  void LimitLog(Conn& c) {
    if (Now() - c.lastLimitLog <= 1.0) return;
    c.lastLimitLog = Now();
    engine::Log::Warning("Net.Server > " + (c.actor ? Actor(c.actor) : "connection " + std::to_string(c.id)) +
                         " is over 400 messages per second; refusing the excess");
  }

  // Every reliable message the rate refuses is answered the way its sender waits for, so no
  // reliable message is lost without its sender knowing.
  template <class M>
  void AnswerOverRate(Conn& c, const M& m) {
    using T = std::decay_t<M>;
    static const std::string why = "over 400 messages per second";
    if constexpr (std::is_same_v<T, msg::QueryRooms>) {
      msg::RoomList out;
      out.requestId = m.requestId;
      out.code = ErrorCode::LimitExceeded;
      ++stats.refusals;
      Send(c.id, out);
    } else if constexpr (std::is_same_v<T, msg::CreateRoom>) {
      OpFailed(c, JoinOp::Create, ErrorCode::LimitExceeded, why);
    } else if constexpr (std::is_same_v<T, msg::JoinRoom>) {
      OpFailed(c, JoinOp::Join, ErrorCode::LimitExceeded, why);
    } else if constexpr (std::is_same_v<T, msg::JoinRandom>) {
      OpFailed(c, JoinOp::JoinRandom, ErrorCode::LimitExceeded, why);
    } else if constexpr (std::is_same_v<T, msg::Instantiate>) {
      // Instantiate carries no view id, so this builds the one OnInstantiate would have used.
      SendRefusal(c, T::kKind, ErrorCode::LimitExceeded, why, ViewId{c.actor, m.counter});
    } else if constexpr (requires { m.view; }) {
      SendRefusal(c, T::kKind, ErrorCode::LimitExceeded, why, m.view);
    } else {
      SendRefusal(c, T::kKind, ErrorCode::LimitExceeded, why);
    }
  }

  // Picks the handler at compile time from the message type. The order sets what handlers may rely
  // on: the first group needs neither space nor room, the next has c.space set, the last has
  // c.room set. A type named in no branch compiles and is ignored inside a room, so a new message
  // needs a line here.
  template <class M>
  void Handle(Conn& c, M& m, Channel ch, size_t size) {
    using T = std::decay_t<M>;
    if constexpr (std::is_same_v<T, msg::Hello>) {
      OnHello(c, m);
    } else if constexpr (std::is_same_v<T, msg::EnterRegion>) {
      OnEnterRegion(c, m);
    } else if constexpr (std::is_same_v<T, msg::RegionProbe>) {
      OnProbe(c, m);
    } else if constexpr (std::is_same_v<T, msg::Ping>) {
      OnPing(c, m);
    } else if constexpr (std::is_same_v<T, msg::RoundTripAnswer>) {
      OnRoundTripAnswer(c, m);
    } else if constexpr (std::is_same_v<T, msg::Bye>) {
      const ConnId id = c.id;
      Forget(id);
      transport->Close(id);
    } else {
      if (c.phase != Conn::Phase::InSpace) return ProtocolError(c, std::string(MsgKindName(T::kKind)) + " before entering a region");
      if constexpr (std::is_same_v<T, msg::JoinLobby>) {
        OnJoinLobby(c, m);
      } else if constexpr (std::is_same_v<T, msg::QueryRooms>) {
        OnQuery(c, m);
      } else if constexpr (std::is_same_v<T, msg::CreateRoom>) {
        OnCreate(c, m);
      } else if constexpr (std::is_same_v<T, msg::JoinRoom>) {
        OnJoin(c, m);
      } else if constexpr (std::is_same_v<T, msg::JoinRandom>) {
        OpFailed(c, JoinOp::JoinRandom, ErrorCode::NoMatchingRoom, "no matching room");
      } else {
        // Everything else acts on the sender's room.
        if (!c.room) return Refuse(c, T::kKind, ErrorCode::NotAllowed, "not a member of a room");
        if constexpr (std::is_same_v<T, msg::LeaveRoom>) OnLeave(c);
        else if constexpr (std::is_same_v<T, msg::SetRoomProps>) OnRoomProps(c, m);
        else if constexpr (std::is_same_v<T, msg::SetPlayerProps>) OnPlayerProps(c, m);
        else if constexpr (std::is_same_v<T, msg::SetOptions>) OnOptions(c, m);
        else if constexpr (std::is_same_v<T, msg::SetMaster>) OnSetMaster(c, m);
        else if constexpr (std::is_same_v<T, msg::Kick>) OnKick(c, m);
        else if constexpr (std::is_same_v<T, msg::Instantiate>) OnInstantiate(c, m);
        else if constexpr (std::is_same_v<T, msg::Destroy>) OnDestroy(c, m);
        else if constexpr (std::is_same_v<T, msg::DestroyPlayer>) OnDestroyPlayer(c, m);
        else if constexpr (std::is_same_v<T, msg::DestroyAll>) OnDestroyAll(c);
        else if constexpr (std::is_same_v<T, msg::Transfer>) OnTransfer(c, m);
        else if constexpr (std::is_same_v<T, msg::RequestOwnership>) OnRequestOwnership(c, m);
        else if constexpr (std::is_same_v<T, msg::Rpc>) OnRpc(c, m);
        else if constexpr (std::is_same_v<T, msg::Raise>) OnRaise(c, m);
        else if constexpr (std::is_same_v<T, msg::Tick>) OnTick(c, m, ch, size);
      }
    }
  }

  // ---- timers ----

  void Timers() {
    const double now = Now();
    while (!probes.empty() && probes.top().due <= now) {
      DelayedProbe p = probes.top();
      probes.pop();
      if (conns.count(p.conn)) {
        msg::ProbeReply r;
        r.probeId = p.probeId;
        Send(p.conn, r);
      }
    }
    if (config.silenceTimeout > 0) {
      // Collected first, because CloseConn erases from conns and would break the loop over it.
      // Closing one connection erases no other, so at(id) finds the rest.
      std::vector<ConnId> silent;
      for (auto& [id, c] : conns)
        if (now - c.lastHeard > config.silenceTimeout) silent.push_back(id);
      for (ConnId id : silent) {
        engine::Log::Info("Net.Server > connection " + std::to_string(id) + " silent for " +
                          std::to_string(int(config.silenceTimeout)) + " s; closed");
        CloseConn(conns.at(id), DisconnectCause::ServerTimeout);
      }
    }
    if (now >= nextRoundTrips) {
      // Counted from now, not from the old due time, so a late call doesn't cause several rounds
      // in a row.
      nextRoundTrips = now + kRoundTripInterval;
      RoundTripRound(now);
    }
    if (now >= nextQueueCheck) {
      nextQueueCheck = now + 0.25;
      std::vector<ConnId> over;
      for (auto& [id, c] : conns)
        if (transport->QueuedBytes(id) > config.limits.maxQueuedOut) over.push_back(id);
      for (ConnId id : over) {
        engine::Log::Warning("Net.Server > connection " + std::to_string(id) + " has over 4 MiB queued; closed");
        CloseConn(conns.at(id), DisconnectCause::QueueOverflow);
      }
    }
    // Goes to connections in a space but outside any room. An interval of 0 or less turns it off.
    if (config.countsInterval > 0 && now >= nextCounts) {
      nextCounts = now + config.countsInterval;
      for (auto& [id, c] : conns) {
        if (c.phase != Conn::Phase::InSpace || c.room) continue;
        msg::Counts m;
        m.playersOnMaster = static_cast<uint32_t>(c.space->outside);
        m.roomCount = static_cast<uint32_t>(c.space->rooms.size());
        Send(id, m);
      }
    }
  }

  // How long the caller may wait before the next Service: 0 when something is overdue, infinity
  // with no connections and no probes. nextRoundTrips isn't considered, but the queue check falls
  // due 0.25 s after the last one, so waking for it serves the round trips too.
  double SecondsUntilTimers() const {
    double due = std::numeric_limits<double>::infinity();
    if (!probes.empty()) due = probes.top().due;
    if (!conns.empty()) {
      due = std::min(due, nextQueueCheck);
      for (const auto& [id, c] : conns) {
        if (config.silenceTimeout > 0) due = std::min(due, c.lastHeard + config.silenceTimeout);
        if (config.countsInterval > 0 && c.phase == Conn::Phase::InSpace && !c.room) due = std::min(due, nextCounts);
      }
    }
    return std::max(0.0, due - Now());
  }

  // One turn of the server: input, then timers, then output. Returns the number of transport
  // events handled, which doesn't include timer work.
  size_t Service() {
    events.clear();
    transport->Poll(events);
    for (TransportEvent& e : events) {
      switch (e.type) {
        case TransportEvent::Type::Connected: {
          Conn c;
          c.id = e.conn;
          // Starting from Now keeps a fresh connection from counting as silent, and the full burst
          // lets it send at once.
          c.lastHeard = c.tokenTime = Now();
          c.tokens = config.limits.messageBurst;
          conns[e.conn] = std::move(c);
          break;
        }
        case TransportEvent::Type::Received: OnReceive(e.conn, e.channel, e.data); break;
        case TransportEvent::Type::Disconnected: Forget(e.conn); break;
      }
    }
    Timers();
    transport->Flush();  // answers leave now, not after the next wait for input
    return events.size();
  }
};

// ---- public surface ----

RoomServer::RoomServer(RoomServerConfig config, Clock clock, std::unique_ptr<ServerTransport> transport)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(clock), std::move(transport))) {}

// Defined here, where Impl is complete, because destroying impl_ needs its full type.
RoomServer::~RoomServer() = default;

size_t RoomServer::Service() { return impl_->Service(); }

// Closes each connection with ServerShutdown. The ids are copied first because CloseConn erases
// from conns; rooms go as their last members do.
void RoomServer::Shutdown() {
  std::vector<ConnId> ids;
  for (auto& [id, c] : impl_->conns) ids.push_back(id);
  for (ConnId id : ids)
    if (auto it = impl_->conns.find(id); it != impl_->conns.end()) impl_->CloseConn(it->second, DisconnectCause::ServerShutdown);
}

RoomServer::Stats RoomServer::stats() const {
  // Impl's running totals are copied; connections and rooms are counted afresh on each call.
  Stats s = impl_->stats;
  s.connections = impl_->conns.size();
  s.rooms = 0;
  for (const auto& [k, space] : impl_->spaces) s.rooms += space.rooms.size();
  return s;
}

double RoomServer::SecondsUntilTimers() const { return impl_->SecondsUntilTimers(); }
int64_t RoomServer::serverTimeMs() const { return impl_->ServerTime(); }
const RoomServerConfig& RoomServer::config() const { return impl_->config; }
ServerTransport& RoomServer::transport() { return *impl_->transport; }

}  // namespace svc::net
