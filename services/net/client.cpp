// The room service's client library. Sections, in order: outgoing property checks and held
// messages; Client::Impl (its state, the outer-call scope, listeners, sending, connection end,
// transport, pump, players and views, serialisation, applying server messages, request
// helpers); the public surface.
#include "services/net/client.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <unordered_map>

#include "engine/core/log.h"
#include "services/net/protocol.h"
#include "services/net/room_server.h"
#include "services/net/sim_transport.h"

namespace svc::net {

namespace {

// Seconds without any message before an online connection is given up. Pings go out every 2 s, so
// several answers in a row must be missing.
constexpr double kSilenceTimeout = 10.0;
constexpr double kPingInterval = 2.0;
constexpr int kProbesPerRegion = 5;
// A probe unanswered for this long is counted as a round trip of exactly this length, so a dead
// region loses to a live one without stalling the search.
constexpr double kProbeTimeout = 2.0;
// These two bounds matter while dispatch is paused, when messages pile up. Passing either ends the
// connection rather than dropping messages from the middle of the stream.
constexpr size_t kMaxHeldMessages = 262144;
constexpr size_t kMaxHeldBytes = 64u * 1024 * 1024;
constexpr size_t kMaxReliableMessage = 64 * 1024;
// Unreliable ticks have a far smaller limit than reliable messages; a larger one is not sent.
constexpr size_t kMaxUnreliableTick = 1200;

void Warn(const std::string& s) { engine::Log::Warning(s); }

// Returns the reason for refusal, or nothing when the list can be sent. The set holds views into
// the caller's keys, which is fine as it does not outlive the call.
std::optional<std::string> CheckPropsOut(const PropertyList& props) {
  std::set<std::string_view> seen;
  for (const auto& [k, v] : props) {
    if (k.empty() || k.size() > kMaxPropertyKey) return "bad property key \"" + k + "\"";
    if (!IsPropertyKind(v.kind())) return "property " + k + " has kind " + ValueKindName(v.kind());
    if (v.string() && v.string()->size() > 64 * 1024) return "property " + k + " longer than 64 KiB";
    if (!IsValidUtf8(k) || (v.string() && !IsValidUtf8(*v.string()))) return "property " + k + " is not UTF-8";
    if (!seen.insert(k).second) return "property " + k + " written twice";
  }
  return std::nullopt;
}

// Checks a value and, for arrays, every element inside it. Depth is tested first, so the recursion
// has a known limit before it starts.
bool ValueSendable(const Value& v) {
  if (v.depth() > Value::kMaxDepth) return false;
  if (v.string() && (v.string()->size() > kMaxValueString || !IsValidUtf8(*v.string()))) return false;
  if (const auto* a = v.array()) {
    if (a->size() > kMaxArrayItems) return false;
    for (const Value& e : *a)
      if (!ValueSendable(e)) return false;
  }
  if (v.int32Array() && v.int32Array()->size() > kMaxArrayItems) return false;
  if (v.floatArray() && v.floatArray()->size() > kMaxArrayItems) return false;
  return true;
}

// A server message waiting for dispatch. Ids grow by one per entry, so an entry's place in the
// queue is its id minus the front's id. An outdated tick is marked dead instead of erased, because
// erasing would break that arithmetic.
struct Held {
  uint64_t id = 0;
  ServerMessage msg;
  size_t bytes = 0;
  bool dead = false;
};

}  // namespace

// All the client's state, driven by Service. Incoming bytes are decoded in OnData; connection
// upkeep is handled there, the rest waits in the held queue until DispatchOne passes it to the
// matching Apply overload, which updates the state and raises callbacks. Requests are encoded into
// outgoing and sent at the send rate. Most requests change nothing locally until the server's
// message comes back. There is no locking here, so all calls must come from one thread or be
// serialised by the caller.
struct Client::Impl {
  Client& self;
  Clock clock;
  TransportFactory factory;
  ViewHost* host = nullptr;
  MemoryRegionStore ownStore;
  // Never null: SetRegionStore falls back to the in-memory store.
  RegionStore* store = &ownStore;

  // connection
  ClientState state = ClientState::Disconnected;
  bool lobby = false;
  bool offline = false;
  // The order of these three members counts: they are destroyed in reverse, so the transport goes
  // first, then the local server, then the network both were made from.
  std::unique_ptr<SimNetwork> offlineNet;
  std::unique_ptr<RoomServer> offlineServer;
  std::unique_ptr<ClientTransport> transport;
  bool transportUp = false;
  bool welcomed = false;
  ConnectSettings settings;
  std::vector<std::string> regions;
  std::string regionCode;
  // Set when the connection must end, cleared by FinishEnd. Between the two, new traffic is
  // refused, and the callbacks come later from the pump instead of from deep inside a send or
  // receive.
  std::optional<DisconnectCause> pendingEnd;
  double lastHeard = 0;
  double nextPing = 0;
  int pingMs = 0;
  double offsetMs = 0;
  int playersOnMaster = 0;
  int roomCount = 0;

  // region probing
  bool probing = false;
  size_t probeRegion = 0;
  uint32_t probeId = 0;
  double probeSentAt = 0;
  std::vector<std::vector<double>> probeRtts;

  // rates and sending
  int sendRate = 20;
  int serRate = 20;
  double nextSend = 0;
  double nextTick = 0;
  // Messages already encoded, so later changes to the caller's data do not reach them.
  std::deque<std::pair<Channel, std::vector<uint8_t>>> outgoing;

  // dispatch queue
  bool running = true;
  // Ids must stay contiguous here: add only at the back through Hold, take only from the front.
  std::deque<Held> held;
  uint64_t nextHeldId = 1;
  size_t heldBytes = 0;
  std::unordered_map<ViewId, uint64_t, ViewIdHash> heldTicks;  // newest unreliable tick per view
  // Number of library calls nested at the moment; see Scope.
  int depth = 0;
  bool pumping = false;
  // True while a held message is being applied, so that calls made from its callbacks do not start
  // another dispatch.
  bool dispatching = false;

  // room
  std::optional<RoomInfo> room;
  std::vector<Player> players;
  int32_t localActor = 0;
  // The former local actor number while views are torn down after leaving. It is 0 at all other
  // times.
  int32_t teardownActor = 0;
  PropertyMap localProps;
  bool closeConnectionEnabled = false;
  // Numbers this client's own views. Together with the actor number it forms the ViewId.
  uint32_t nextViewCounter = 1;
  std::vector<std::unique_ptr<NetView>> views;  // creation order
  std::unordered_map<ViewId, NetView*, ViewIdHash> viewIndex;
  // Views the host could not create. They are remembered so that later RPCs to them are dropped
  // without a warning each time.
  std::set<ViewId> ignoredViews;

  // listeners
  std::vector<ClientCallbacks*> targets;
  int iteratingTargets = 0;
  // Token and callback. A removed entry holds an empty function until no event is being raised.
  std::vector<std::pair<int, std::function<void(const EventData&)>>> eventCallbacks;
  int iteratingEvents = 0;
  int nextToken = 1;
  uint32_t nextRequestId = 1;

  Impl(Client& c, Clock k) : self(c), clock(std::move(k)) {}

  double Now() const { return clock(); }

  // ---- outer-call scope: offline, what the local room produced is dispatched before the
  // outermost library call returns, never inside another callback ----
  struct Scope {
    Impl& i;
    explicit Scope(Impl& impl) : i(impl) { ++i.depth; }
    // Only the outermost call pumps. A nested one, such as a request sent from an RPC handler,
    // leaves its messages for the outer call to deliver.
    ~Scope() {
      if (--i.depth == 0 && i.offline) i.PumpOffline();
    }
  };

  // ---- listeners ----

  template <class F>
  void Raise(F&& f) {
    ++iteratingTargets;
    // The count is fixed before the loop, so a target added by a callback is first called by the
    // next raise. Indexing is used because adding can reallocate the vector.
    const size_t n = targets.size();
    for (size_t k = 0; k < n; ++k)
      if (ClientCallbacks* t = targets[k]) f(*t);
    // Removed targets are null entries until the outermost raise ends; compacting earlier would
    // shift the indices of an enclosing loop.
    if (--iteratingTargets == 0) std::erase(targets, nullptr);
  }

  void RaiseEvent(const EventData& e) {
    ++iteratingEvents;
    const size_t n = eventCallbacks.size();
    for (size_t k = 0; k < n; ++k)
      if (eventCallbacks[k].second) {
        // The copy keeps the function alive while it runs, even if its own entry is emptied or the
        // vector reallocates.
        auto fn = eventCallbacks[k].second;  // a callback may remove itself
        fn(e);
      }
    if (--iteratingEvents == 0)
      std::erase_if(eventCallbacks, [](const auto& p) { return !p.second; });
  }

  // ---- sending ----

  bool Connected() const { return state == ClientState::Connected || state == ClientState::Joining ||
                                  state == ClientState::InRoom || state == ClientState::Leaving; }

  // The server's host refuses a packet over the bound before reading it, so one is never sent.
  bool Queue(const ClientMessage& m, Channel ch = Channel::Reliable) {
    // False means the message was not queued: no transport, a connection about to end, or a
    // message over the size bound.
    if (!transport || pendingEnd) return false;
    std::vector<uint8_t> bytes = Encode(m);
    if (bytes.size() > kMaxReliableMessage) {
      const auto kind = std::visit([](const auto& x) { return std::decay_t<decltype(x)>::kKind; }, m);
      Warn(std::string("Net.Client > ") + MsgKindName(kind) + " of " + std::to_string(bytes.size()) + " bytes is over 64 KiB; not sent");
      return false;
    }
    outgoing.emplace_back(ch, std::move(bytes));
    return true;
  }

  void FlushOutgoing() {
    if (!transport) {
      outgoing.clear();
      return;
    }
    while (!outgoing.empty()) {
      transport->Send(outgoing.front().first, outgoing.front().second);
      outgoing.pop_front();
    }
  }

  // Handshake and keep-alive traffic skips the send-rate pacing but keeps reliable order.
  void SendNow(const ClientMessage& m, Channel ch = Channel::Reliable) {
    if (!transport || pendingEnd) return;
    // Queued messages go first, or this one would overtake reliable messages requested earlier.
    // Unreliable traffic has no order to keep.
    if (ch == Channel::Reliable) FlushOutgoing();
    transport->Send(ch, Encode(m));
  }

  // ---- connection end ----

  void EndConnection(DisconnectCause cause) {
    // The first cause wins; later ones, such as the transport's own report after a refusal, are
    // ignored. This only marks the end and drops both queues. FinishEnd does the visible part.
    if (pendingEnd || state == ClientState::Disconnected) return;
    if (cause != DisconnectCause::ClientRequest)
      engine::Log::Info(std::string("Net.Client > connection ended: ") + DisconnectCauseName(cause));
    pendingEnd = cause;
    held.clear();
    heldTicks.clear();
    heldBytes = 0;
    outgoing.clear();
    if (transport) transport->Disconnect();
  }

  // The end of a connection is never held: left room, every view destroyed, disconnected.
  void FinishEnd() {
    // Cause and actor are copied out because the steps below reset them. State and transport are
    // cleared before any callback, so callbacks see a disconnected client. OnDisconnected comes
    // last, when a new Connect can start from a clean state.
    const DisconnectCause cause = *pendingEnd;
    pendingEnd.reset();
    const bool wasInRoom = room.has_value();
    const int32_t formerActor = localActor;
    state = ClientState::Disconnected;
    lobby = false;
    transport.reset();
    transportUp = welcomed = probing = false;
    regionCode.clear();
    if (wasInRoom) {
      ClearRoom();
      Raise([](ClientCallbacks& t) { t.OnLeftRoom(); });
    }
    DestroyAllViewsLocal(formerActor);
    offline = false;
    // The server goes before the network it listens on; the transport was released above.
    offlineServer.reset();
    offlineNet.reset();
    Raise([&](ClientCallbacks& t) { t.OnDisconnected(cause); });
  }

  void ClearRoom() {
    room.reset();
    players.clear();
    localActor = 0;
  }

  // ---- transport ----

  size_t PollTransport() {
    // Returns the number of events read, which the offline pump uses to tell whether anything is
    // still moving.
    if (!transport) return 0;
    std::vector<TransportEvent> events;
    transport->Poll(events);
    for (TransportEvent& e : events) {
      // Once the end is marked, the remaining events belong to a dead connection and are skipped.
      if (pendingEnd) break;
      switch (e.type) {
        case TransportEvent::Type::Connected:
          transportUp = true;
          lastHeard = Now();
          {
            msg::Hello h;
            h.appId = settings.appId;
            h.appVersion = settings.appVersion;
            h.userId = settings.userId;
            h.token = settings.token;
            SendNow(h);
          }
          break;
        case TransportEvent::Type::Received: OnData(e.channel, e.data); break;
        case TransportEvent::Type::Disconnected:
          // Losing the link while still connecting is a failed connect; later it counts as a
          // timeout.
          EndConnection(state == ClientState::Connecting ? DisconnectCause::ConnectFailed : DisconnectCause::ClientTimeout);
          break;
      }
    }
    return events.size();
  }

  void OnData(Channel ch, const std::vector<uint8_t>& bytes) {
    // Set before decoding, so even a malformed message proves that the server is there.
    lastHeard = Now();
    std::string error;
    auto decoded = DecodeServerMessage(bytes, &error);
    if (!decoded) {
      Warn("Net.Client > malformed message from the server dropped: " + error);
      return;
    }
    ServerMessage& m = *decoded;
    // Handshake, probes, keep-alive and the end of the connection are handled on receipt.
    if (auto* w = std::get_if<msg::Welcome>(&m)) return OnWelcome(*w);
    if (auto* r = std::get_if<msg::Refused>(&m)) {
      Warn("Net.Client > refused by the server: " + r->message);
      return EndConnection(r->cause == DisconnectCause::None ? DisconnectCause::ConnectFailed : r->cause);
    }
    if (auto* c = std::get_if<msg::Closing>(&m)) return EndConnection(c->cause == DisconnectCause::None ? DisconnectCause::ServerShutdown : c->cause);
    if (auto* p = std::get_if<msg::ProbeReply>(&m)) return OnProbeReply(*p);
    // Answered straight away rather than held, so a paused dispatch queue does not add to the
    // round trip measured.
    if (auto* p = std::get_if<msg::RoundTripProbe>(&m)) {
      msg::RoundTripAnswer a;
      a.probeId = p->probeId;
      SendNow(a, Channel::Unreliable);
      return;
    }
    if (auto* t = std::get_if<msg::RoundTrips>(&m)) {
      // The two lists are read only as far as the shorter one, and actors not in the room are
      // skipped.
      for (size_t k = 0; k < t->actors.size() && k < t->ms.size(); ++k)
        for (Player& pl : players)
          if (pl.actorNumber == t->actors[k]) pl.roundTrip = t->ms[k];
      return;
    }
    if (auto* p = std::get_if<msg::Pong>(&m)) {
      const double rtt = std::max(0.0, Now() - p->clientTime);
      pingMs = static_cast<int>(std::lround(rtt * 1000));
      // The server's stamp is taken to be half a round trip old. Sent at 10.0 s and back at 10.1 s
      // with server time 50000: ping is 100 ms and the offset is 50000 + 50 - 10100 = 39950, so
      // ServerTime gives 50050.
      offsetMs = static_cast<double>(p->serverTime) + rtt * 500.0 - Now() * 1000.0;
      return;
    }
    (void)ch;
    Hold(std::move(m), bytes.size());
  }

  void Hold(ServerMessage m, size_t bytes) {
    Held h;
    h.id = nextHeldId++;
    h.bytes = bytes;
    if (auto* t = std::get_if<msg::TickRelay>(&m); t && t->seq == 0) {
      // Of unreliable ticks only the newest per view is worth keeping.
      auto it = heldTicks.find(t->view);
      if (it != heldTicks.end() && !held.empty()) {
        // If the front has id 40 and the older tick id 43, it sits at index 3. An id that has
        // already left the queue wraps to a huge unsigned number and fails the bounds test.
        const uint64_t index = it->second - held.front().id;
        if (index < held.size()) held[index].dead = true;
      }
      heldTicks[t->view] = h.id;
    }
    h.msg = std::move(m);
    heldBytes += bytes;
    held.push_back(std::move(h));
    if (held.size() > kMaxHeldMessages || heldBytes > kMaxHeldBytes) {
      Warn("Net.Client > dispatch queue over its bound while paused");
      EndConnection(DisconnectCause::QueueOverflow);
    }
  }

  void OnWelcome(const msg::Welcome& w) {
    // A repeated welcome must not restart the region choice. The region comes from the settings,
    // else from a stored result that still matches the server's list, else from probing.
    if (welcomed) return;
    welcomed = true;
    regions = w.regions;
    // A first estimate that ignores travel time; the first Pong replaces it.
    offsetMs = static_cast<double>(w.serverTime) - Now() * 1000.0;
    nextPing = Now();
    if (!settings.region.empty()) return EnterRegion(settings.region);
    if (auto stored = store->Load()) {
      if (auto best = MatchBestRegion(*stored, regions)) return EnterRegion(*best);
    }
    if (regions.empty()) return EndConnection(DisconnectCause::InvalidRegion);
    probing = true;
    probeRegion = 0;
    probeRtts.assign(regions.size(), {});
    SendProbe();
  }

  void EnterRegion(const std::string& code) {
    msg::EnterRegion e;
    e.code = code;
    SendNow(e);
  }

  void SendProbe() {
    msg::RegionProbe p;
    // Each probe has a new id, so a late answer to one that timed out is not taken for the current
    // one. Only one probe is in flight at a time.
    p.probeId = ++probeId;
    p.code = regions[probeRegion];
    probeSentAt = Now();
    SendNow(p);
  }

  // Records one round trip and moves on: five for the first region, then the next. After the last
  // region, the lowest median wins, is saved for later connects and is entered.
  void ProbeDone(double rtt) {
    probeRtts[probeRegion].push_back(rtt);
    if (probeRtts[probeRegion].size() >= kProbesPerRegion) ++probeRegion;
    if (probeRegion < regions.size()) return SendProbe();
    probing = false;
    size_t best = 0;
    double bestMedian = 0;
    for (size_t r = 0; r < regions.size(); ++r) {
      auto v = probeRtts[r];
      std::sort(v.begin(), v.end());
      // With five samples this is the third. For 20, 22, 30, 31 and 2000 ms it is 30, so a single
      // lost probe does not rule a region out.
      const double median = v[v.size() / 2];
      if (r == 0 || median < bestMedian) best = r, bestMedian = median;  // ties keep the first listed
    }
    engine::Log::Info("Net.Client > best region " + regions[best] + " (" + std::to_string(std::lround(bestMedian * 1000)) + " ms)");
    store->Save(FormatBestRegion(regions[best], regions));
    EnterRegion(regions[best]);
  }

  void OnProbeReply(const msg::ProbeReply& p) {
    if (!probing || p.probeId != probeId) return;
    ProbeDone(Now() - probeSentAt);
  }

  // ---- pump ----

  void Timers() {
    const double now = Now();
    // Measured from Connect until the first message. The local room is exempt, since it is not
    // polled on a timetable.
    if (!offline && state != ClientState::Disconnected && now - lastHeard > kSilenceTimeout) {
      Warn("Net.Client > no word from the server for 10 s");
      return EndConnection(welcomed ? DisconnectCause::ClientTimeout : DisconnectCause::ConnectFailed);
    }
    if (offline || !welcomed) return;
    // Passes the timeout itself as the round trip, which also sends the next probe or ends the
    // probing.
    if (probing && now - probeSentAt > kProbeTimeout) ProbeDone(kProbeTimeout);
    if (now >= nextPing) {
      nextPing = now + kPingInterval;
      msg::Ping p;
      p.clientTime = now;
      SendNow(p, Channel::Unreliable);
    }
    if (state == ClientState::InRoom && now >= nextTick) {
      const double interval = 1.0 / serRate;
      // Stepping from the due time keeps the rhythm. At rate 20, due at 1.00 and run at 1.02, the
      // next is 1.05; run at 1.30, it becomes 1.35 instead of six ticks at once.
      nextTick += interval;
      if (nextTick <= now) nextTick = now + interval;  // missed ticks are skipped, never bunched
      // With nobody else in the room there is no one to read the ticks.
      if (players.size() > 1) Tick();
    }
    // Comes after the tick, so values gathered in this pass leave in the same pass when both are
    // due.
    if (now >= nextSend) {
      const double interval = 1.0 / sendRate;
      nextSend += interval;
      if (nextSend <= now) nextSend = now + interval;
      FlushOutgoing();
    }
  }

  void Service() {
    // A nested call would dispatch the next message while the current one is half applied.
    if (dispatching || pumping) return;  // called from inside a callback
    Scope scope(*this);
    if (offline) return;  // the scope's end pumps the local room
    PollTransport();
    // The end is checked after receiving and again after dispatching, because either can cause it.
    // FinishEnd then runs once, outside any message handler.
    if (!pendingEnd) Timers();
    if (pendingEnd) return FinishEnd();
    DispatchHeld();
    if (pendingEnd) return FinishEnd();
    if (transport) transport->Flush();
  }

  void PumpOffline() {
    if (pumping || dispatching) return;
    pumping = true;
    for (;;) {
      // Goes round until a pass moves nothing: no message queued, no work in the local server, no
      // transport event and nothing to dispatch. While dispatch is paused, held messages do not
      // count, or the loop would never end.
      bool progress = !outgoing.empty();
      FlushOutgoing();
      if (offlineServer) progress |= offlineServer->Service() > 0;
      progress |= PollTransport() > 0;
      if (pendingEnd) {
        FinishEnd();  // a callback may have started a new offline session; keep pumping it
        continue;
      }
      if (running && !held.empty()) {
        // One message per pass, so whatever its callbacks request reaches the local server before
        // the next message is applied.
        DispatchOne();
        progress = true;
      }
      if (!progress) break;
    }
    pumping = false;
  }

  void DispatchHeld() {
    while (running && !held.empty() && !pendingEnd) DispatchOne();
  }

  void DispatchOne() {
    // Taken out of the queue before it is applied, because callbacks can add entries to the queue
    // or clear it.
    Held h = std::move(held.front());
    held.pop_front();
    heldBytes -= h.bytes;
    if (auto* t = std::get_if<msg::TickRelay>(&h.msg); t && t->seq == 0) {
      auto it = heldTicks.find(t->view);
      // The index entry goes only if it still names this tick; a newer one may have replaced it.
      if (it != heldTicks.end() && it->second == h.id) heldTicks.erase(it);
    }
    if (h.dead) return;
    dispatching = true;
    std::visit([&](auto& m) { Apply(m); }, h.msg);
    dispatching = false;
  }

  // ---- players and views ----

  Player* FindPlayerMut(int32_t actor) {
    // The pointer is into the players vector, so an entering or leaving player makes it invalid.
    for (auto& p : players)
      if (p.actorNumber == actor) return &p;
    return nullptr;
  }

  // The owner controls a view while it is in the room; otherwise the master does. Owner 0 means a
  // room object. If actor 3 owns a view and is gone while actor 1 is master, the answer is 1.
  // Outside a room without such an owner it is 0.
  int32_t ControllerOf(const NetView& v) const {
    if (v.owner_ != 0)
      for (const auto& p : players)
        if (p.actorNumber == v.owner_) return v.owner_;
    return room ? room->masterActor : 0;
  }

  struct ControllerChange {
    ViewId id;
    int32_t now, before;
  };

  void SetController(NetView& v, int32_t c) {
    if (c == v.controller_) return;
    v.controller_ = c;
    // The count restarts only on gaining control. Receivers compare tick numbers per sender, so a
    // new controller may start at 1 again.
    if (c == localActor) v.sentTicks_ = 0;  // each controller numbers its ticks afresh
  }

  // Updates every view first and reports the changes afterwards, so no callback sees some views
  // under the new controller and others under the old one.
  std::vector<ControllerChange> RecomputeControllers() {
    std::vector<ControllerChange> changed;
    for (auto& v : views) {
      const int32_t c = ControllerOf(*v);
      if (c != v->controller_) {
        changed.push_back({v->id_, c, v->controller_});
        SetController(*v, c);
      }
    }
    return changed;
  }

  void RaiseControllerChanges(const std::vector<ControllerChange>& changes) {
    // Each view is looked up again by id, because a callback for an earlier change may have
    // destroyed it.
    for (const auto& ch : changes)
      if (NetView* v = Find(ch.id)) Raise([&](ClientCallbacks& t) { t.OnControllerChanged(*v, ch.now, ch.before); });
  }

  NetView* Find(const ViewId& id) const {
    auto it = viewIndex.find(id);
    return it == viewIndex.end() ? nullptr : it->second;
  }

  // The controller is set and the view indexed before the host is asked for its object, so host
  // code can already find the view and ask whether it is its own. Without a host the record is
  // kept on its own. Returns null when the host refuses.
  NetView* AddView(ViewId id, const std::string& templ, Vec3 pos, Quat rot, int32_t owner) {
    auto v = std::make_unique<NetView>(self, id, templ, pos, rot, owner);
    NetView* raw = v.get();
    raw->controller_ = ControllerOf(*raw);
    views.push_back(std::move(v));
    viewIndex[id] = raw;
    if (host && !host->CreateViewObject(*raw)) {
      engine::Log::Warning("Net.View > no template " + templ + "; view " + id.ToString() + " ignored");
      EraseView(id);
      ignoredViews.insert(id);
      return nullptr;
    }
    return raw;
  }

  void EraseView(ViewId id) {
    // The index goes first, since the second line frees the view. Pointers to it are invalid from
    // here on.
    viewIndex.erase(id);
    std::erase_if(views, [&](const std::unique_ptr<NetView>& v) { return v->id_ == id; });
  }

  // Every destruction the library makes: hooks, then the host's object, then the record.
  void DestroyLocal(ViewId id) {
    NetView* v = Find(id);
    // A hook that destroys the same view again ends here instead of recursing.
    if (!v || v->destroying_) return;
    v->destroying_ = true;
    // Copied, because a hook may change the list or forget the view, which frees the original.
    auto hooks = v->preDestroy_;
    for (auto& h : hooks) {
      if (!Find(id)) return;  // a hook forgot the view itself
      h(*v);
    }
    if (!Find(id)) return;
    if (host) host->DestroyViewObject(*v);
    EraseView(id);
  }

  void DestroyAllViewsLocal(int32_t formerActor) {
    teardownActor = formerActor;
    // The ids are copied because each destruction removes an entry from the list being walked.
    std::vector<ViewId> ids;
    for (auto& v : views) ids.push_back(v->id_);
    for (const ViewId& id : ids) DestroyLocal(id);
    ignoredViews.clear();
    teardownActor = 0;
  }

  // Finds handlers, checks declared kinds, runs them in registration order.
  void InvokeRpc(const ViewId& id, const std::string& method, const std::vector<Value>& args, int32_t sender, int64_t time) {
    NetView* v = Find(id);
    if (!v) {
      // Views the host refused were already reported once at creation.
      if (!ignoredViews.count(id))
        Warn("Net.Rpc > " + method + " for unknown view " + id.ToString() + " from actor " + std::to_string(sender) + "; dropped");
      return;
    }
    // The handlers are copied before any runs, so one that registers others or destroys the view
    // does not upset the loop.
    std::vector<NetView::Handler> handlers;
    for (const auto& h : v->handlers_)
      if (h.name == method) handlers.push_back(h);
    if (handlers.empty()) {
      Warn("Net.Rpc > no method " + method + " on view " + id.ToString() + " (" + v->template_ + "); dropped");
      return;
    }
    for (const auto& h : handlers) {
      // A wrong argument count or kind skips only this handler. Another with the same name but a
      // fitting signature still runs.
      if (args.size() != h.kinds.size()) {
        Warn("Net.Rpc > " + method + " on view " + id.ToString() + " got " + std::to_string(args.size()) + " arguments, expects " +
             std::to_string(h.kinds.size()) + "; dropped");
        continue;
      }
      bool ok = true;
      for (size_t k = 0; k < args.size() && ok; ++k) {
        if (!args[k].Is(h.kinds[k])) {
          Warn("Net.Rpc > " + method + " argument " + std::to_string(k) + " is " + ValueKindName(args[k].kind()) + ", expects " +
               ValueKindName(h.kinds[k]) + "; dropped");
          ok = false;
        }
      }
      if (!ok) continue;
      NetView* live = Find(id);
      if (!live) return;  // an earlier handler destroyed it
      RpcInfo info{sender, time, live};
      h.fn(args, info);
    }
  }

  // ---- serialisation ----

  void Tick() {
    // One stamp is shared by all views of this pass.
    const int64_t stamp = ServerTime();
    for (auto& vp : views) {
      NetView& v = *vp;
      // Only the controller sends a view's state; receivers drop ticks from anyone else.
      if (v.controller_ != localActor) continue;
      std::vector<std::vector<Value>> streams;
      streams.reserve(v.observers_.size());
      for (auto& o : v.observers_) {
        NetStream s(true);
        if (o.write) o.write(s);
        if (s.count() > 255) {
          Warn("Net.Tick > a stream of view " + v.id_.ToString() + " holds over 255 values; sent empty");
          // An empty stream keeps its place, because receivers match streams to observers by
          // position and drop a tick whose count differs.
          streams.emplace_back();
        } else {
          streams.push_back(s.TakeValues());
        }
      }
      msg::Tick t;
      t.view = v.id_;
      // The number is spent even if the tick proves too large below. Receivers need rising
      // numbers, not unbroken ones.
      t.tickNo = ++v.sentTicks_;
      t.stamp = stamp;
      t.payload = EncodeStreams(streams);
      const Channel ch = v.mode_ == StreamMode::Unreliable ? Channel::Unreliable : Channel::Reliable;
      std::vector<uint8_t> bytes = Encode(ClientMessage(std::move(t)));
      if (bytes.size() > (ch == Channel::Unreliable ? kMaxUnreliableTick : kMaxReliableMessage)) {
        Warn("Net.Tick > tick of view " + v.id_.ToString() + " too large (" + std::to_string(bytes.size()) + " bytes); not sent");
        continue;
      }
      // Goes around Queue, as the size was checked just above against the bound for its own
      // channel.
      outgoing.emplace_back(ch, std::move(bytes));
    }
  }

  int64_t ServerTime() const {
    // Offline, the local server runs on the same clock, so no offset applies.
    const double ms = Now() * 1000.0 + (offline ? 0.0 : offsetMs);
    return static_cast<int64_t>(std::llround(ms));
  }

  // ---- applying server messages ----

  void Apply(msg::RegionEntered& m) {
    // Only the first entry after connecting counts.
    if (state != ClientState::Connecting) return;
    state = ClientState::Connected;
    regionCode = offline ? "" : m.code;
    playersOnMaster = static_cast<int>(m.playersOnMaster);
    roomCount = static_cast<int>(m.roomCount);
    // Offline the client is in the lobby at once, without a LobbyJoined message.
    lobby = offline;
    Raise([](ClientCallbacks& t) { t.OnConnected(); });
  }

  void Apply(msg::LobbyJoined& m) {
    playersOnMaster = static_cast<int>(m.playersOnMaster);
    roomCount = static_cast<int>(m.roomCount);
    // The counts above are kept even when the join comes too late, for instance after a room
    // operation has begun.
    if (state != ClientState::Connected) return;
    lobby = true;
    Raise([](ClientCallbacks& t) { t.OnJoinedLobby(); });
  }

  void Apply(msg::Counts& m) {
    playersOnMaster = static_cast<int>(m.playersOnMaster);
    roomCount = static_cast<int>(m.roomCount);
  }

  void Apply(msg::RoomList& m) {
    RoomListAnswer a;
    // The id returned by QueryRooms, by which a listener pairs the answer with its question.
    a.requestId = m.requestId;
    a.code = m.code;
    for (auto& r : m.rooms) {
      RoomListEntry e;
      e.name = r.name;
      e.isOpen = r.isOpen;
      e.isVisible = r.isVisible;
      e.playerCount = r.playerCount;
      e.maxPlayers = r.maxPlayers;
      e.properties.Apply(r.listed);
      a.rooms.push_back(std::move(e));
    }
    Raise([&](ClientCallbacks& t) { t.OnRoomList(a); });
  }

  void Apply(msg::OpFailed& m) {
    if (state != ClientState::Joining) return;
    // Back to Connected before the callback, so the listener can try another room from inside it.
    // The lobby flag was left alone by the attempt, so a client that was in the lobby is there
    // again.
    state = ClientState::Connected;
    engine::Log::Info(std::string("Net.Client > room operation failed: ") + ErrorCodeName(m.code) + " " + m.message);
    switch (m.op) {
      case JoinOp::Create: Raise([&](ClientCallbacks& t) { t.OnCreateRoomFailed(m.code, m.message); }); break;
      case JoinOp::Join: Raise([&](ClientCallbacks& t) { t.OnJoinRoomFailed(m.code, m.message); }); break;
      case JoinOp::JoinRandom: Raise([&](ClientCallbacks& t) { t.OnJoinRandomFailed(m.code, m.message); }); break;
    }
  }

  void Apply(msg::RoomJoined& m) {
    if (state != ClientState::Joining) {
      Warn("Net.Client > unexpected room state from the server; dropped");
      return;
    }
    RoomInfo r;
    r.name = m.room.name;
    r.isOpen = m.room.isOpen;
    r.isVisible = m.room.isVisible;
    r.maxPlayers = m.room.maxPlayers;
    r.playerTtl = m.room.playerTtl;
    r.emptyRoomTtl = m.room.emptyRoomTtl;
    r.properties.Apply(m.room.props);
    r.listedKeys = m.room.listedKeys;
    r.lobby = m.room.lobby;
    r.masterActor = m.room.master;
    room = std::move(r);
    players.clear();
    for (auto& p : m.players) {
      Player pl;
      pl.actorNumber = p.actor;
      pl.userId = p.userId;
      pl.properties.Apply(p.props);
      pl.isLocal = p.actor == m.yourActor;
      players.push_back(std::move(pl));
    }
    localActor = m.yourActor;
    // The server's copy of the local properties replaces the local one.
    if (const Player* me = FindPlayerMut(localActor)) localProps = me->properties;
    // View numbers start again in every room; the actor number in the id keeps players apart.
    nextViewCounter = 1;
    state = ClientState::InRoom;
    lobby = false;
    nextTick = Now();
    // A creator gets both callbacks, created first, with the room, players and state already in
    // place.
    if (m.created) Raise([](ClientCallbacks& t) { t.OnCreatedRoom(); });
    Raise([](ClientCallbacks& t) { t.OnJoinedRoom(); });
  }

  void Apply(msg::PlayerEntered& m) {
    if (!room) return;
    Player p;
    p.actorNumber = m.player.actor;
    p.userId = m.player.userId;
    p.properties.Apply(m.player.props);
    players.push_back(p);
    Raise([&](ClientCallbacks& t) { t.OnPlayerEntered(p); });
  }

  // One leave applies completely (player, master, controllers) before any callback, so inside
  // "player left" the master and every isMine are already the new ones.
  void Apply(msg::PlayerLeft& m) {
    if (!room) return;
    Player* p = FindPlayerMut(m.actor);
    if (!p) return;
    // Copied before removal so that OnPlayerLeft can still show the player.
    const Player leaver = *p;
    std::erase_if(players, [&](const Player& x) { return x.actorNumber == m.actor; });
    for (auto& v : views)
      if (v->owner_ == m.actor) v->owner_ = 0;
    const int32_t before = room->masterActor;
    // Zero, or an actor that is not in the room, leaves the master as it was.
    if (m.newMaster != 0 && FindPlayerMut(m.newMaster)) room->masterActor = m.newMaster;
    const auto changes = RecomputeControllers();
    if (room->masterActor != before)
      if (const Player* nm = FindPlayerMut(room->masterActor)) {
        // Listeners get a copy, since a callback could change the vector that the pointer leads
        // into.
        const Player copy = *nm;
        Raise([&](ClientCallbacks& t) { t.OnMasterClientSwitched(copy); });
      }
    RaiseControllerChanges(changes);
    Raise([&](ClientCallbacks& t) { t.OnPlayerLeft(leaver); });
  }

  void Apply(msg::MasterSwitched& m) {
    // A switch to someone unknown is ignored, so the master is never set to a player who is
    // missing from the list.
    if (!room || !FindPlayerMut(m.newMaster)) return;
    room->masterActor = m.newMaster;
    const auto changes = RecomputeControllers();
    const Player copy = *FindPlayerMut(m.newMaster);
    Raise([&](ClientCallbacks& t) { t.OnMasterClientSwitched(copy); });
    RaiseControllerChanges(changes);
  }

  void Apply(msg::RoomPropsChanged& m) {
    if (!room) return;
    // The local copy changes here, also for this client's own writes, so every member applies them
    // in the server's order.
    room->properties.Apply(m.props);
    Raise([&](ClientCallbacks& t) { t.OnRoomPropertiesChanged(m.props, m.writer); });
  }

  void Apply(msg::PlayerPropsChanged& m) {
    if (!room) return;
    Player* p = FindPlayerMut(m.target);
    if (!p) return;
    p->properties.Apply(m.props);
    // Keeps the set that is sent with the next create or join in step.
    if (m.target == localActor) localProps = p->properties;
    const Player copy = *p;
    Raise([&](ClientCallbacks& t) { t.OnPlayerPropertiesChanged(copy, m.props, m.writer); });
  }

  void Apply(msg::OptionsChanged& m) {
    if (!room) return;
    const OptionFields& o = m.options;
    // Absent fields keep their value. No callback is raised for option changes.
    if (o.isOpen) room->isOpen = *o.isOpen;
    if (o.isVisible) room->isVisible = *o.isVisible;
    if (o.maxPlayers) room->maxPlayers = *o.maxPlayers;
    if (o.playerTtl) room->playerTtl = *o.playerTtl;
    if (o.emptyRoomTtl) room->emptyRoomTtl = *o.emptyRoomTtl;
    if (o.listedKeys) room->listedKeys = *o.listedKeys;
  }

  void Apply(msg::Instantiated& m) {
    // A view this client created itself already exists, and one the host refused is not tried
    // again.
    if (!room || Find(m.view) || ignoredViews.count(m.view)) return;
    AddView(m.view, m.templateName, m.position, m.rotation, m.owner);
  }

  void Apply(msg::Destroyed& m) {
    if (!room) return;
    for (const ViewId& id : m.views) {
      // For a view already destroyed locally by Client::Destroy, both steps do nothing.
      ignoredViews.erase(id);
      DestroyLocal(id);
    }
  }

  void Apply(msg::OwnerChanged& m) {
    if (!room) return;
    NetView* v = Find(m.view);
    if (!v) return;
    // The callback is raised even if the controller stays the same, as when a room object is
    // handed to the master.
    v->owner_ = m.owner;
    const int32_t before = v->controller_;
    SetController(*v, ControllerOf(*v));
    Raise([&](ClientCallbacks& t) { t.OnControllerChanged(*v, v->controller_, before); });
  }

  void Apply(msg::RpcCall& m) {
    if (!room) return;
    InvokeRpc(m.view, m.method, m.args, m.sender, m.serverTime);
  }

  void Apply(msg::Event& m) {
    if (!room) return;
    EventData e;
    e.code = m.code;
    e.content = std::move(m.content);
    e.sender = m.sender;
    RaiseEvent(e);
  }

  void Apply(msg::TickRelay& m) {
    if (!room) return;
    NetView* v = Find(m.view);
    if (!v || m.sender != v->controller_ || m.sender == localActor) return;  // stale or not from the controller
    // Zero marks an unreliable tick, which may arrive late or twice. After tick 7, numbers up to 7
    // from the same sender are dropped, while a new sender starts a fresh count.
    if (m.seq == 0) {
      if (m.sender == v->lastTickSender_ && m.tickNo <= v->lastTickNo_) return;
      v->lastTickSender_ = m.sender;
      v->lastTickNo_ = m.tickNo;
    }
    std::string error;
    auto streams = DecodeStreams(m.payload, &error);
    if (!streams || streams->size() != v->observers_.size()) {
      // Warns once per view, or a mismatch would fill the log at the tick rate.
      if (v->tickWarned_) return;
      v->tickWarned_ = true;
      Warn("Net.Tick > tick for view " + m.view.ToString() + " does not match its " + std::to_string(v->observers_.size()) +
           " observed components" + (error.empty() ? "" : ": " + error) + "; dropped");
      return;
    }
    const ViewId id = v->id_;
    TickInfo info{m.sender, m.stamp, v};
    for (size_t k = 0; k < streams->size(); ++k) {
      // An earlier reader may have destroyed the view, so it is looked up again before each
      // stream.
      NetView* live = Find(id);
      if (!live) return;
      info.view = live;
      NetStream s(std::move((*streams)[k]));
      if (live->observers_[k].read) live->observers_[k].read(s, info);
    }
  }

  void Apply(msg::LeftRoom&) {
    if (!room) return;
    // ClearRoom resets the actor number, but the teardown still needs it. OnLeftRoom runs while
    // the views still exist; they are destroyed after it.
    const int32_t formerActor = localActor;
    ClearRoom();
    state = ClientState::Connected;
    lobby = offline;
    Raise([](ClientCallbacks& t) { t.OnLeftRoom(); });
    DestroyAllViewsLocal(formerActor);
  }

  void Apply(msg::Refusal& m) {
    Warn(std::string("Net.Client > server refused ") + MsgKindName(m.op) + ": " + ErrorCodeName(m.code) + " " + m.message);
    // Client::Instantiate creates the view before the server has agreed, so a refusal has to undo
    // it here.
    if (m.op == MsgKind::Instantiate && m.view.valid() && Find(m.view)) {
      Warn("Net.View > instantiation of " + m.view.ToString() + " refused; local copy destroyed");
      DestroyLocal(m.view);
    }
  }

  // Handled on receipt, never queued.
  void Apply(msg::Welcome&) {}
  // These empty overloads exist because the visit in DispatchOne must compile for every kind of
  // message.
  void Apply(msg::Refused&) {}
  void Apply(msg::ProbeReply&) {}
  void Apply(msg::Pong&) {}
  void Apply(msg::RoundTripProbe&) {}
  void Apply(msg::RoundTrips&) {}
  void Apply(msg::Closing&) {}

  // ---- request helpers ----

  bool InRoomState() const { return state == ClientState::InRoom && room.has_value(); }

  // Always false, so a caller can log and return in one statement.
  bool Refuse(const std::string& what) {
    Warn("Net.Client > " + what);
    return false;
  }

  // Puts a made-up answer in the held queue, so the listener hears it at the next dispatch and
  // after the caller has received the id, never from inside the query call. It counts as 0 bytes.
  uint32_t AnswerLocally(ErrorCode code) {
    const uint32_t id = nextRequestId++;
    msg::RoomList l;
    l.requestId = id;
    l.code = code;
    Hold(ServerMessage(std::move(l)), 0);
    return id;
  }

  uint32_t Query(const std::string& lobbyName, WireFilter filter) {
    if (!Connected() || pendingEnd) return AnswerLocally(ErrorCode::NotConnected);
    msg::QueryRooms q;
    q.requestId = nextRequestId++;
    q.lobby = lobbyName.substr(0, kMaxLobbyName);
    q.filter = std::move(filter);
    Queue(q);
    return q.requestId;
  }
};

// ---- public surface ----

Client::Client(Clock clock) : impl_(std::make_unique<Impl>(*this, std::move(clock))) {}

Client::~Client() {
  // Views go without callbacks: nobody is listening any more.
  impl_->targets.clear();
  impl_->eventCallbacks.clear();
  if (impl_->transport && !impl_->offline) {
    // Queued requests are sent before the goodbye, which would otherwise overtake them. Offline,
    // the local server goes away with the client and needs no goodbye.
    impl_->FlushOutgoing();
    impl_->transport->Send(Channel::Reliable, Encode(ClientMessage(msg::Bye{})));
    impl_->transport->Disconnect();
  }
}

void Client::SetTransportFactory(TransportFactory factory) { impl_->factory = std::move(factory); }
void Client::SetViewHost(ViewHost* host) { impl_->host = host; }
void Client::SetRegionStore(RegionStore* store) { impl_->store = store ? store : &impl_->ownStore; }

// True means only that the attempt has started; the outcome comes from later Service calls as
// OnConnected or OnDisconnected. Everything is checked before the client changes, so a refusal
// leaves it as it was.
bool Client::Connect(const ConnectSettings& settings) {
  Impl& i = *impl_;
  if (i.state != ClientState::Disconnected || i.pendingEnd) return i.Refuse("Connect while not disconnected");
  if (!i.factory) return i.Refuse("Connect without a transport");
  if (settings.userId.empty() || settings.userId.size() > kMaxUserId || !IsValidUtf8(settings.userId) ||
      settings.appId.size() > kMaxAppId || settings.appVersion.size() > kMaxAppVersion || settings.token.size() > kMaxToken ||
      settings.region.size() > kMaxRegionCode)
    return i.Refuse("Connect with invalid settings");
  auto t = i.factory();
  if (!t || !t->Connect()) return i.Refuse("Connect: the transport cannot start");
  i.transport = std::move(t);
  i.settings = settings;
  i.offline = false;
  i.state = ClientState::Connecting;
  i.welcomed = i.transportUp = false;
  // The silence timeout counts from here, so a server that never answers ends the attempt after 10
  // s.
  i.lastHeard = i.Now();
  i.nextSend = i.nextTick = i.Now();
  engine::Log::Info(settings.region.empty() ? "Net.Client > connecting, best region" : "Net.Client > connecting to " + settings.region);
  return true;
}

// Runs a real RoomServer inside the process over a simulated link with no latency, so the rest of
// the client follows the same path as online. Unless called from a callback or with dispatch
// paused, the scope's end completes the handshake, and OnConnected is raised before this returns.
bool Client::ConnectOffline(const std::string& userId) {
  Impl& i = *impl_;
  if (i.state != ClientState::Disconnected || i.pendingEnd) return i.Refuse("ConnectOffline while not disconnected");
  Impl::Scope scope(i);
  RoomServerConfig cfg;
  cfg.offline = true;
  cfg.silenceTimeout = 0;
  cfg.countsInterval = 0;
  cfg.applications = {"offline"};
  cfg.regions = {{"offline", 0.0}};
  i.offlineNet = std::make_unique<SimNetwork>(i.clock, 1);
  i.offlineServer = std::make_unique<RoomServer>(cfg, i.clock, i.offlineNet->Listen("local"));
  LinkParams lp;
  lp.latency = 0;
  i.transport = i.offlineNet->Dial("local", lp);
  i.transport->Connect();
  i.settings = ConnectSettings{};
  i.settings.appId = "offline";
  i.settings.userId = userId.empty() ? "offline" : userId;
  // A fixed region skips the stored choice and the probing.
  i.settings.region = "offline";
  i.offline = true;
  i.state = ClientState::Connecting;
  i.welcomed = i.transportUp = false;
  i.lastHeard = i.Now();
  return true;
}

bool Client::Disconnect() {
  Impl& i = *impl_;
  if (i.state == ClientState::Disconnected || i.pendingEnd) return false;
  Impl::Scope scope(i);
  // EndConnection drops the outgoing queue, so pending requests and the goodbye must be sent
  // before it. Online, OnDisconnected follows at the next Service; offline, usually before this
  // returns.
  i.FlushOutgoing();
  if (i.transport) i.transport->Send(Channel::Reliable, Encode(ClientMessage(msg::Bye{})));
  i.EndConnection(DisconnectCause::ClientRequest);
  return true;
}

void Client::Service() { impl_->Service(); }
void Client::ResetBestRegion() { impl_->store->Clear(); }

ClientState Client::state() const { return impl_->state; }
bool Client::isConnected() const { return impl_->Connected(); }
bool Client::inLobby() const { return impl_->lobby && impl_->state == ClientState::Connected; }
bool Client::inRoom() const { return impl_->InRoomState(); }
bool Client::offlineMode() const { return impl_->offline; }
const std::string& Client::region() const { return impl_->regionCode; }
int Client::ping() const { return impl_->offline ? 0 : impl_->pingMs; }
int64_t Client::serverTime() const { return impl_->ServerTime(); }
int Client::playersOnMaster() const { return impl_->playersOnMaster; }
int Client::roomCount() const { return impl_->roomCount; }

// The new rate applies from the next interval; the send already planned keeps its time. An invalid
// rate changes nothing.
bool Client::setSendRate(int perSecond) {
  if (perSecond < 1 || perSecond > 60) return impl_->Refuse("send rate outside 1..60");
  impl_->sendRate = perSecond;
  return true;
}

bool Client::setSerializationRate(int perSecond) {
  if (perSecond < 1 || perSecond > 60) return impl_->Refuse("serialisation rate outside 1..60");
  impl_->serRate = perSecond;
  return true;
}

int Client::sendRate() const { return impl_->sendRate; }
int Client::serializationRate() const { return impl_->serRate; }

// Pausing stops only the held messages: pings, round trips and the end of the connection go on.
// Offline, the scope delivers what was held as soon as dispatch is turned on again.
void Client::setDispatchRunning(bool running) {
  Impl::Scope scope(*impl_);
  impl_->running = running;
}

bool Client::dispatchRunning() const { return impl_->running; }

// inLobby becomes true only when the server confirms.
bool Client::JoinLobby() {
  Impl& i = *impl_;
  if (i.state != ClientState::Connected) return i.Refuse("JoinLobby outside the connected state");
  Impl::Scope scope(i);
  i.Queue(msg::JoinLobby{});
  return true;
}

// Purely local, nothing is sent. The offline lobby cannot be left.
bool Client::LeaveLobby() {
  Impl& i = *impl_;
  if (!inLobby() || i.offline) return false;
  i.lobby = false;
  return true;
}

// The returned id comes back in OnRoomList, also when the client is not connected or the filter is
// bad, so callers can handle failure in one place.
uint32_t Client::QueryRooms(const std::string& lobby, const LobbyFilter& filter) {
  Impl::Scope scope(*impl_);
  WireFilter f;
  std::string error;
  if (filter.Valid(&error)) {
    f.isText = false;
    f.terms = filter;
  } else {
    // Sent as text that cannot parse, so the FilterError comes back in request order.
    Warn("Net.Client > query filter outside the grammar (" + error + "); answered FilterError");
    f.isText = true;
    f.text = "(";
  }
  return impl_->Query(lobby, std::move(f));
}

uint32_t Client::QueryRooms(const std::string& lobby, std::string_view filterText) {
  Impl::Scope scope(*impl_);
  WireFilter f;
  f.isText = true;
  // Longer text cannot parse; the server answers FilterError for it either way.
  f.text = std::string(filterText.substr(0, LobbyFilter::kMaxBytes + 1));
  // The one extra byte kept above shows that the text was too long, even after the cut.
  if (f.text.size() > LobbyFilter::kMaxBytes || !IsValidUtf8(f.text)) f.text = "(";
  return impl_->Query(lobby, std::move(f));
}

// Everything is checked before the state changes. Joining then blocks further room operations
// until RoomJoined or OpFailed arrives.
bool Client::CreateRoom(const std::string& name, const RoomOptions& o) {
  Impl& i = *impl_;
  if (i.state != ClientState::Connected) return i.Refuse("CreateRoom outside the connected state");
  if (name.size() > kMaxRoomName || !IsValidUtf8(name)) return i.Refuse("CreateRoom: bad room name");
  if (auto bad = CheckPropsOut(o.properties)) return i.Refuse("CreateRoom: " + *bad);
  if (o.listedKeys.size() > kMaxListedKeys || o.lobby.size() > kMaxLobbyName) return i.Refuse("CreateRoom: bad options");
  for (const auto& k : o.listedKeys)
    if (k.size() > kMaxPropertyKey || !IsValidUtf8(k)) return i.Refuse("CreateRoom: bad listed key");
  Impl::Scope scope(i);
  msg::CreateRoom m;
  m.name = name;
  m.maxPlayers = o.maxPlayers;
  m.isOpen = o.isOpen;
  m.isVisible = o.isVisible;
  m.publishUserId = true;
  m.cleanupOnLeave = false;
  m.playerTtl = o.playerTtl;
  m.emptyRoomTtl = o.emptyRoomTtl;
  m.props = o.properties;
  m.listedKeys = o.listedKeys;
  m.lobby = o.lobby;
  // Unusable or surplus names are left out without refusing the room, unlike bad listed keys
  // above.
  for (const auto& u : o.expectedUsers)
    if (m.expectedUsers.size() < kMaxPlayersInRoom && u.size() <= kMaxUserId && IsValidUtf8(u)) m.expectedUsers.push_back(u);
  // Properties set before joining travel with the request, so they are not written separately
  // afterwards.
  m.playerProps = i.localProps.ToList();
  i.state = ClientState::Joining;
  i.Queue(m);
  return true;
}

bool Client::JoinRoom(const std::string& name, const std::string& joinCode) {
  Impl& i = *impl_;
  if (i.state != ClientState::Connected) return i.Refuse("JoinRoom outside the connected state");
  if (name.size() > kMaxRoomName || !IsValidUtf8(name)) return i.Refuse("JoinRoom: bad room name");
  if (joinCode.size() > kMaxJoinCode || !IsValidUtf8(joinCode)) return i.Refuse("JoinRoom: bad join code");
  Impl::Scope scope(i);
  msg::JoinRoom m;
  m.name = name;
  m.joinCode = joinCode;
  m.playerProps = i.localProps.ToList();
  i.state = ClientState::Joining;
  i.Queue(m);
  return true;
}

bool Client::JoinRandomRoom(const std::string& lobby) {
  Impl& i = *impl_;
  if (i.state != ClientState::Connected) return i.Refuse("JoinRandomRoom outside the connected state");
  Impl::Scope scope(i);
  msg::JoinRandom m;
  // An overlong lobby name is cut here, where CreateRoom refuses it.
  m.lobby = lobby.substr(0, kMaxLobbyName);
  m.playerProps = i.localProps.ToList();
  i.state = ClientState::Joining;
  i.Queue(m);
  return true;
}

bool Client::LeaveRoom() {
  Impl& i = *impl_;
  if (!i.InRoomState()) return i.Refuse("LeaveRoom outside a room");
  Impl::Scope scope(i);
  // Set at once so that nothing more is sent to the room; the room data and views stay until
  // LeftRoom is applied.
  i.state = ClientState::Leaving;
  i.Queue(msg::LeaveRoom{});
  return true;
}

bool Client::ChangeRoomOptions(const RoomOptionsChange& c) {
  Impl& i = *impl_;
  if (!i.InRoomState() || !isMasterClient()) return i.Refuse("ChangeRoomOptions from a non-master");
  if (auto bad = CheckPropsOut(c.properties)) return i.Refuse("ChangeRoomOptions: " + *bad);
  if (c.listedKeys) {
    if (c.listedKeys->size() > kMaxListedKeys) return i.Refuse("ChangeRoomOptions: too many listed keys");
    for (const auto& k : *c.listedKeys)
      if (k.size() > kMaxPropertyKey || !IsValidUtf8(k)) return i.Refuse("ChangeRoomOptions: bad listed key");
  }
  Impl::Scope scope(i);
  msg::SetOptions m;
  m.options.isOpen = c.isOpen;
  m.options.isVisible = c.isVisible;
  m.options.maxPlayers = c.maxPlayers;
  m.options.playerTtl = c.playerTtl;
  m.options.emptyRoomTtl = c.emptyRoomTtl;
  m.options.listedKeys = c.listedKeys;
  i.Queue(m);
  // Properties travel as a second message after the options, so other members may see the two
  // changes apart.
  if (!c.properties.empty()) {
    msg::SetRoomProps p;
    p.props = c.properties;
    i.Queue(p);
  }
  return true;
}

bool Client::SetRoomProperties(const PropertyList& props) {
  Impl& i = *impl_;
  if (!i.InRoomState()) return i.Refuse("room properties written outside a room; dropped");
  // The write is not visible in room() until the server sends it back.
  if (auto bad = CheckPropsOut(props)) return i.Refuse("SetRoomProperties: " + *bad);
  Impl::Scope scope(i);
  msg::SetRoomProps m;
  m.props = props;
  return i.Queue(m);
}

// Outside a room the write goes straight into the local set and is sent with the next join. Inside
// a room it is only a request, and the properties change when the server's message arrives.
bool Client::SetPlayerProperties(int32_t actor, const PropertyList& props) {
  Impl& i = *impl_;
  if (auto bad = CheckPropsOut(props)) return i.Refuse("SetPlayerProperties: " + *bad);
  if (!i.InRoomState()) {
    if (actor != 0 && actor != i.localActor) return i.Refuse("another player's properties written outside a room");
    i.localProps.Apply(props);
    return true;
  }
  if (!i.FindPlayerMut(actor)) return i.Refuse("SetPlayerProperties for non-member " + std::to_string(actor));
  Impl::Scope scope(i);
  msg::SetPlayerProps m;
  m.target = actor;
  m.props = props;
  return i.Queue(m);
}

// Outside a room the actor number is 0, which SetPlayerProperties takes as the local player.
bool Client::SetLocalPlayerProperties(const PropertyList& props) { return SetPlayerProperties(impl_->localActor, props); }
// Tells the server nothing; members of a current room keep seeing the old values.
void Client::ClearLocalProperties() { impl_->localProps.Clear(); }
const PropertyMap& Client::localProperties() const { return impl_->localProps; }

// Points into live state: null outside a room, and not to be kept beyond the next Service.
const RoomInfo* Client::room() const { return impl_->room ? &*impl_->room : nullptr; }
const std::vector<Player>& Client::players() const { return impl_->players; }

const Player* Client::GetPlayer(int32_t actor) const {
  for (const auto& p : impl_->players)
    if (p.actorNumber == actor) return &p;
  return nullptr;
}

const Player* Client::FindPlayer(std::string_view userId) const {
  for (const auto& p : impl_->players)  // join order is actor order
    if (p.userId == userId) return &p;
  return nullptr;
}

const Player* Client::localPlayer() const { return GetPlayer(impl_->localActor); }
const Player* Client::masterClient() const { return impl_->room ? GetPlayer(impl_->room->masterActor) : nullptr; }
int32_t Client::localActor() const { return impl_->localActor; }
// Still gives the former number while views are destroyed after leaving, when localActor is
// already 0.
int32_t Client::viewActor() const { return impl_->localActor ? impl_->localActor : impl_->teardownActor; }
bool Client::isMasterClient() const { return impl_->room && impl_->localActor != 0 && impl_->room->masterActor == impl_->localActor; }

// Only asks. The master changes for everyone, this client included, when MasterSwitched is
// applied.
bool Client::SetMasterClient(int32_t actor) {
  Impl& i = *impl_;
  if (!i.InRoomState() || !isMasterClient()) return i.Refuse("SetMasterClient from a non-master");
  if (actor == i.localActor || !GetPlayer(actor)) return i.Refuse("SetMasterClient to a non-member");
  Impl::Scope scope(i);
  msg::SetMaster m;
  m.actor = actor;
  i.Queue(m);
  return true;
}

void Client::enableCloseConnection(bool enabled) { impl_->closeConnectionEnabled = enabled; }

// Works only after enableCloseConnection(true), and then only for the master on another member.
bool Client::CloseConnection(int32_t actor) {
  Impl& i = *impl_;
  if (!i.closeConnectionEnabled) return i.Refuse("CloseConnection while disabled");
  if (!i.InRoomState() || !isMasterClient()) return i.Refuse("CloseConnection from a non-master");
  if (actor == i.localActor || !GetPlayer(actor)) return i.Refuse("CloseConnection of a non-member");
  Impl::Scope scope(i);
  msg::Kick m;
  m.actor = actor;
  i.Queue(m);
  return true;
}

// The view is created at once and usable on return, before the server has seen it; a refusal later
// destroys it. Returns null, with nothing sent, when the checks fail or the host has no such
// template.
NetView* Client::Instantiate(const std::string& templateName, Vec3 position, Quat rotation, bool roomObject) {
  Impl& i = *impl_;
  if (!i.InRoomState()) {
    i.Refuse("Instantiate outside a room");
    return nullptr;
  }
  if (roomObject && !isMasterClient()) {
    i.Refuse("room object instantiated by a non-master");
    return nullptr;
  }
  if (templateName.empty() || templateName.size() > kMaxTemplateName || !IsValidUtf8(templateName)) {
    i.Refuse("Instantiate: bad template name");
    return nullptr;
  }
  Impl::Scope scope(i);
  const uint32_t counter = i.nextViewCounter++;
  // For actor 3 the first view in a room is {3, 1}. The number is used up even if the host refuses
  // the view. A room object gets the same kind of id but owner 0.
  const ViewId id{i.localActor, counter};
  NetView* v = i.AddView(id, templateName, position, rotation, roomObject ? 0 : i.localActor);
  if (!v) return nullptr;
  msg::Instantiate m;
  m.counter = counter;
  m.templateName = templateName;
  m.position = position;
  m.rotation = rotation;
  m.roomObject = roomObject;
  // Read only after AddView, when the host has had the chance to set up the view.
  m.fixedOwner = v->ownershipOption() == OwnershipOption::Fixed;
  i.Queue(m);
  return v;
}

bool Client::Destroy(ViewId id) {
  Impl& i = *impl_;
  NetView* v = i.Find(id);
  if (!i.InRoomState() || !v || v->destroying_) return i.Refuse("Destroy of unknown view " + id.ToString());
  if (!v->isMine() && !isMasterClient()) return i.Refuse("Destroy of view " + id.ToString() + " by neither its controller nor the master");
  Impl::Scope scope(i);
  // Local first: RPCs sent by the destroy hooks still find the view, and they are queued ahead of
  // the Destroy message.
  i.DestroyLocal(id);
  msg::Destroy m;
  m.view = id;
  i.Queue(m);
  return true;
}

// Unlike Destroy, nothing is removed here; the views go when the server's Destroyed message names
// them.
bool Client::DestroyPlayerObjects(int32_t actor) {
  Impl& i = *impl_;
  if (!i.InRoomState()) return i.Refuse("DestroyPlayerObjects outside a room");
  if (actor != i.localActor && !isMasterClient()) return i.Refuse("DestroyPlayerObjects of another player by a non-master");
  Impl::Scope scope(i);
  msg::DestroyPlayer m;
  m.actor = actor;
  i.Queue(m);
  return true;
}

bool Client::DestroyAll() {
  Impl& i = *impl_;
  if (!i.InRoomState() || !isMasterClient()) return i.Refuse("DestroyAll by a non-master");
  Impl::Scope scope(i);
  i.Queue(msg::DestroyAll{});
  return true;
}

// Drops the record without hooks, host call or message, for a view whose object is already gone.
// Later RPCs to it are reported as unknown.
void Client::ForgetView(ViewId id) { impl_->EraseView(id); }

bool Client::TransferOwnership(ViewId id, int32_t actor) {
  Impl& i = *impl_;
  NetView* v = i.Find(id);
  if (!i.InRoomState() || !v) return i.Refuse("TransferOwnership of unknown view " + id.ToString());
  // Only the present controller may hand a view over. The owner changes when OwnerChanged arrives.
  if (!v->isMine()) return i.Refuse("TransferOwnership of view " + id.ToString() + " by a non-controller");
  if (!GetPlayer(actor)) return i.Refuse("TransferOwnership to non-member " + std::to_string(actor));
  Impl::Scope scope(i);
  msg::Transfer m;
  m.view = id;
  m.actor = actor;
  i.Queue(m);
  return true;
}

bool Client::RequestOwnership(ViewId id) {
  Impl& i = *impl_;
  if (!i.InRoomState() || !i.Find(id)) return i.Refuse("RequestOwnership of unknown view " + id.ToString());
  Impl::Scope scope(i);
  msg::RequestOwnership m;
  m.view = id;
  i.Queue(m);
  return true;
}

NetView* Client::FindView(ViewId id) const { return impl_->Find(id); }

// The list is a copy, so views may be destroyed while walking it, but the pointers to destroyed
// ones are then invalid.
std::vector<NetView*> Client::views() const {
  std::vector<NetView*> out;
  for (auto& v : impl_->views) out.push_back(v.get());
  return out;
}

bool Client::Rpc(ViewId id, std::string_view method, RpcTarget target, std::vector<Value> args) {
  Impl& i = *impl_;
  if (!i.InRoomState()) return i.Refuse("Rpc outside a room");
  if (!i.Find(id)) return i.Refuse("Rpc " + std::string(method) + " on unknown view " + id.ToString());
  if (method.empty() || method.size() > kMaxMethodName || !IsValidUtf8(method)) return i.Refuse("Rpc: bad method name");
  if (args.size() > kMaxArguments) return i.Refuse("Rpc " + std::string(method) + ": more than 32 arguments");
  for (const Value& a : args)
    if (!ValueSendable(a)) return i.Refuse("Rpc " + std::string(method) + ": an argument is out of bounds");
  if (target == RpcTarget::Player) return i.Refuse("Rpc: use RpcToPlayer for a player target");
  msg::Rpc m;
  m.view = id;
  m.method = std::string(method);
  m.target = target;
  m.args = std::move(args);
  // Encoded once just to measure: the size must be known before any handler runs, or the call
  // could take effect here and never reach the others.
  const size_t size = Encode(ClientMessage(m)).size();
  if (size > kMaxReliableMessage) return i.Refuse("Rpc " + m.method + ": over 64 KiB");
  // Opened before the local handlers run, so that offline their own requests are not delivered in
  // the middle of this call.
  Impl::Scope scope(i);
  if (target == RpcTarget::All || target == RpcTarget::AllCached)
    i.InvokeRpc(id, m.method, m.args, i.localActor, i.ServerTime());  // the direct road
  i.Queue(m);
  return true;
}

// Has no direct local call: even when the target is the local player, the message goes through the
// server.
bool Client::RpcToPlayer(ViewId id, std::string_view method, int32_t actor, std::vector<Value> args) {
  Impl& i = *impl_;
  if (!i.InRoomState()) return i.Refuse("Rpc outside a room");
  if (!i.Find(id)) return i.Refuse("Rpc " + std::string(method) + " on unknown view " + id.ToString());
  if (!GetPlayer(actor)) return i.Refuse("Rpc " + std::string(method) + " to non-member " + std::to_string(actor));
  if (method.empty() || method.size() > kMaxMethodName || !IsValidUtf8(method)) return i.Refuse("Rpc: bad method name");
  if (args.size() > kMaxArguments) return i.Refuse("Rpc " + std::string(method) + ": more than 32 arguments");
  for (const Value& a : args)
    if (!ValueSendable(a)) return i.Refuse("Rpc " + std::string(method) + ": an argument is out of bounds");
  msg::Rpc m;
  m.view = id;
  m.method = std::string(method);
  m.target = RpcTarget::Player;
  m.targetActor = actor;
  m.args = std::move(args);
  if (Encode(ClientMessage(m)).size() > kMaxReliableMessage) return i.Refuse("Rpc " + m.method + ": over 64 KiB");
  Impl::Scope scope(i);
  i.Queue(m);
  return true;
}

// No local callback is run here; callbacks are raised only for events the server delivers.
bool Client::Raise(uint8_t code, Value content, EventReceivers receivers, bool /*reliable: events always go reliably*/) {
  Impl& i = *impl_;
  if (!i.InRoomState()) return i.Refuse("Raise outside a room");
  if (!ValueSendable(content)) return i.Refuse("Raise: content out of bounds");
  msg::Raise m;
  m.code = code;
  m.content = std::move(content);
  m.receivers = receivers;
  if (Encode(ClientMessage(m)).size() > kMaxReliableMessage) return i.Refuse("Raise: over 64 KiB");
  Impl::Scope scope(i);
  i.Queue(m);
  return true;
}

// Tokens start at 1 and are not reused, so an old token cannot remove a newer callback.
int Client::AddEventCallback(std::function<void(const EventData&)> callback) {
  const int token = impl_->nextToken++;
  impl_->eventCallbacks.emplace_back(token, std::move(callback));
  return token;
}

void Client::RemoveEventCallback(int token) {
  for (auto& [t, fn] : impl_->eventCallbacks)
    if (t == token) fn = nullptr;
  if (impl_->iteratingEvents == 0) std::erase_if(impl_->eventCallbacks, [](const auto& p) { return !p.second; });
}

void Client::AddCallbackTarget(ClientCallbacks* target) {
  // Null and duplicates are ignored, so one removal is always enough.
  if (target && std::find(impl_->targets.begin(), impl_->targets.end(), target) == impl_->targets.end())
    impl_->targets.push_back(target);
}

void Client::RemoveCallbackTarget(ClientCallbacks* target) {
  for (auto& t : impl_->targets)
    if (t == target) t = nullptr;
  if (impl_->iteratingTargets == 0) std::erase(impl_->targets, nullptr);
}

// Includes ticks marked dead, which keep their place until they are dispatched.
size_t Client::heldCount() const { return impl_->held.size(); }

}  // namespace svc::net
