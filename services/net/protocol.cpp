/*
 * Turns messages into bytes and back by walking each message's Fields with one of two visitors:
 * Enc writes the fields it is handed, Dec reads them back in the same order. Encoding puts the
 * kind first; decoding reads the kind, picks the variant alternative whose kKind equals it, and
 * yields a message only if the reader is still ok and has reached the end. Failures gather in the
 * WireReader, so field readers return nothing and their callers check ok() afterwards. Enc and Dec
 * must change together, since a difference in order or width shifts what follows.
 */
#include "services/net/protocol.h"

#include <algorithm>
#include <limits>

namespace svc::net {

namespace {

// Writes fields. Takes the message by non-const reference only to share Fields() with the
// reader; it never changes anything.
struct Enc {
  WireWriter& w;

  void fixed32(uint32_t& x) { w.Fixed32(x); }
  template <class T> void uvar(T& x) { w.UVar(static_cast<uint64_t>(x)); }
  void svar(int64_t& x) { w.SVar(x); }
  void i32(int32_t& x) { w.SVar(x); }
  void u8(uint8_t& x) { w.U8(x); }
  void boolean(bool& x) { w.U8(x ? 1 : 0); }
  void f64(double& x) { w.F64(x); }
  // The bound is the reader's concern. Enc takes it here, and in str, bytes and the lists, so that
  // one Fields call fits both visitors.
  template <class E> void enumU8(E& e, uint8_t) { w.U8(static_cast<uint8_t>(e)); }
  void code(ErrorCode& c) { w.UVar(static_cast<uint16_t>(c)); }
  // Actors travel unsigned. A negative one would go out as a number above INT32_MAX (-1 as
  // 4294967295), which Dec::actor refuses.
  void actor(int32_t& a) { w.UVar(static_cast<uint32_t>(a)); }
  void str(std::string& s, size_t) { w.Str(s); }
  void bytes(std::vector<uint8_t>& b, size_t) { w.Bytes(b); }
  void value(Value& v) { w.Val(v); }
  void vec3(Vec3& p) { w.F32(p.x), w.F32(p.y), w.F32(p.z); }
  void quat(Quat& q) { w.F32(q.x), w.F32(q.y), w.F32(q.z), w.F32(q.w); }
  void viewId(ViewId& id) { w.UVar(static_cast<uint32_t>(id.creator)), w.UVar(id.counter); }
  // Same bytes as viewId; the two differ only in Dec, where viewId also demands a valid id.
  void viewIdOrNone(ViewId& id) { viewId(id); }
  void viewIds(std::vector<ViewId>& ids) {
    w.UVar(ids.size());
    for (auto& id : ids) viewId(id);
  }
  void i32s(std::vector<int32_t>& l, size_t) {
    w.UVar(l.size());
    for (int32_t x : l) w.SVar(x);
  }
  void strList(std::vector<std::string>& l, size_t, size_t) {
    w.UVar(l.size());
    for (auto& s : l) w.Str(s);
  }
  void values(std::vector<Value>& l, size_t) {
    w.UVar(l.size());
    for (auto& v : l) w.Val(v);
  }
  void props(PropertyList& p) {
    w.UVar(p.size());
    for (auto& [k, v] : p) w.Str(k), w.Val(v);
  }
  void options(OptionFields& o) {
    // One bit per present field, then those fields in bit order. With isOpen = false and playerTtl
    // = 5000 the mask is 1 + 8 = 9, followed by a 0 byte and 5000: the bit says the field is
    // there, the byte gives its value.
    uint8_t mask = (o.isOpen ? 1 : 0) | (o.isVisible ? 2 : 0) | (o.maxPlayers ? 4 : 0) | (o.playerTtl ? 8 : 0) |
                   (o.emptyRoomTtl ? 16 : 0) | (o.listedKeys ? 32 : 0);
    w.U8(mask);
    if (o.isOpen) w.U8(*o.isOpen ? 1 : 0);
    if (o.isVisible) w.U8(*o.isVisible ? 1 : 0);
    if (o.maxPlayers) w.U8(*o.maxPlayers);
    if (o.playerTtl) w.SVar(*o.playerTtl);
    if (o.emptyRoomTtl) w.SVar(*o.emptyRoomTtl);
    if (o.listedKeys) strList(*o.listedKeys, 0, 0);
  }
  void filter(WireFilter& f) {
    w.U8(f.isText ? 0 : 1);
    if (f.isText) {
      w.Str(f.text);
      return;
    }
    w.UVar(f.terms.terms().size());
    for (const FilterTerm& t : f.terms.terms()) {
      w.U8(static_cast<uint8_t>(t.op));
      w.Str(t.key);
      if (t.op == FilterTerm::Op::EqString) {
        w.Str(t.text);
      } else {
        // lo serves both integer forms and hi follows only for Between: k=5 goes as 1, k, 5 and k
        // BETWEEN 0 AND 2 as 2, k, 0, 2.
        w.SVar(t.lo);
        if (t.op == FilterTerm::Op::Between) w.SVar(t.hi);
      }
    }
  }
  void player(PlayerSnapshot& p) { actor(p.actor), w.Str(p.userId), props(p.props); }
  void players(std::vector<PlayerSnapshot>& l) {
    w.UVar(l.size());
    for (auto& p : l) player(p);
  }
  void room(RoomSnapshot& r) {
    w.Str(r.name), boolean(r.isOpen), boolean(r.isVisible), w.U8(r.maxPlayers), w.SVar(r.playerTtl),
        w.SVar(r.emptyRoomTtl), props(r.props), strList(r.listedKeys, 0, 0), w.Str(r.lobby), actor(r.master);
  }
  void listings(std::vector<RoomListing>& l) {
    w.UVar(l.size());
    for (auto& r : l) w.Str(r.name), boolean(r.isOpen), boolean(r.isVisible), w.U8(r.playerCount), w.U8(r.maxPlayers), props(r.listed);
  }
};

struct Dec {
  WireReader& r;

  void fixed32(uint32_t& x) { r.Fixed32(x); }
  template <class T> void uvar(T& x) {
    uint64_t v = 0;
    // The limit is the target type's own maximum, so a number too large for the field fails the
    // message instead of being cut down by the cast.
    if (r.UVar(v, std::numeric_limits<T>::max())) x = static_cast<T>(v);
  }
  void svar(int64_t& x) { r.SVar(x); }
  void i32(int32_t& x) {
    int64_t v = 0;
    if (r.SVar(v, INT32_MIN, INT32_MAX)) x = static_cast<int32_t>(v);
  }
  void u8(uint8_t& x) { r.U8(x); }
  void boolean(bool& x) { r.Bool(x); }
  void f64(double& x) { r.F64(x); }
  template <class E> void enumU8(E& e, uint8_t max) {
    uint8_t b = 0;
    if (!r.U8(b)) return;
    // Tested before the cast, so nothing past the bound reaches the enum. Gaps below the bound are
    // not looked for.
    if (b > max) {
      r.Fail("enumeration out of range");
      return;
    }
    e = static_cast<E>(b);
  }
  void code(ErrorCode& c) {
    uint64_t v = 0;
    if (r.UVar(v, UINT16_MAX)) c = static_cast<ErrorCode>(v);
  }
  void actor(int32_t& a) {
    uint64_t v = 0;
    if (r.UVar(v, INT32_MAX)) a = static_cast<int32_t>(v);
  }
  void str(std::string& s, size_t max) { r.Str(s, max); }
  void bytes(std::vector<uint8_t>& b, size_t max) { r.Bytes(b, max); }
  void value(Value& v) { r.Val(v); }
  void vec3(Vec3& p) { r.F32(p.x), r.F32(p.y), r.F32(p.z); }
  void quat(Quat& q) { r.F32(q.x), r.F32(q.y), r.F32(q.z), r.F32(q.w); }
  void viewIdOrNone(ViewId& id) {
    actor(id.creator);
    uint64_t c = 0;
    if (r.UVar(c, UINT32_MAX)) id.counter = static_cast<uint32_t>(c);
  }
  void viewId(ViewId& id) {
    viewIdOrNone(id);
    // ok() comes first, so an id left half-read by an earlier failure is not judged as well.
    if (r.ok() && !id.valid()) r.Fail("invalid view id");
  }
  void viewIds(std::vector<ViewId>& ids) {
    size_t n = 0;
    // The last argument matches the fewest bytes one item takes on the wire, here two varints. The
    // resize waits until the count has been accepted.
    if (!r.Count(n, kMaxDestroyIds, 2)) return;
    ids.resize(n);
    for (auto& id : ids) viewId(id);
  }
  void i32s(std::vector<int32_t>& l, size_t maxItems) {
    size_t n = 0;
    if (!r.Count(n, maxItems, 1)) return;
    l.resize(n);
    for (auto& x : l) i32(x);
  }
  void strList(std::vector<std::string>& l, size_t maxItems, size_t maxLen) {
    size_t n = 0;
    if (!r.Count(n, maxItems, 1)) return;
    l.resize(n);
    for (auto& s : l) r.Str(s, maxLen);
  }
  void values(std::vector<Value>& l, size_t maxItems) {
    size_t n = 0;
    if (!r.Count(n, maxItems, 1)) return;
    l.resize(n);
    for (auto& v : l) r.Val(v);
  }
  void props(PropertyList& p) {
    size_t n = 0;
    if (!r.Count(n, kMaxProperties, 2)) return;
    p.resize(n);
    for (auto& [k, v] : p) r.Str(k, kMaxPropertyKey), r.Val(v);
  }
  void options(OptionFields& o) {
    uint8_t mask = 0;
    if (!r.U8(mask)) return;
    // ~63u leaves bits 64 and 128. No field belongs to them, so the reader could not know how many
    // bytes to step over.
    if (mask & ~63u) {
      r.Fail("unknown option bits");
      return;
    }
    auto flag = [&](std::optional<bool>& f) {
      bool b = false;
      if (r.Bool(b)) f = b;
    };
    if (mask & 1) flag(o.isOpen);
    if (mask & 2) flag(o.isVisible);
    if (mask & 4) {
      uint8_t m = 0;
      if (r.U8(m)) o.maxPlayers = m;
    }
    // emplace() makes the field present before its value is read. If the read fails, DecodeAlt
    // drops the whole message, so the placeholder 0 is not seen.
    if (mask & 8) i32(o.playerTtl.emplace());
    if (mask & 16) i32(o.emptyRoomTtl.emplace());
    if (mask & 32) strList(o.listedKeys.emplace(), kMaxListedKeys, kMaxPropertyKey);
  }
  void filter(WireFilter& f) {
    uint8_t form = 0;
    if (!r.U8(form)) return;
    if (form > 1) {
      r.Fail("unknown filter form");
      return;
    }
    f.isText = form == 0;
    // Only the message's own size bounds a filter here: one past the grammar's bounds is a bad
    // filter, which the server answers FilterError, not a malformed message.
    if (f.isText) {
      r.Str(f.text, kMaxFilterWireBytes);
      return;
    }
    size_t n = 0;
    // A term takes at least 3 bytes: the op, the key, and the text or lo. Terms are added one by
    // one, and the loop stops at the first that fails to read.
    if (!r.Count(n, kMaxFilterWireBytes, 3)) return;
    for (size_t i = 0; i < n && r.ok(); ++i) {
      FilterTerm t;
      enumU8(t.op, 2);
      r.Str(t.key, kMaxFilterWireBytes);
      if (t.op == FilterTerm::Op::EqString) {
        r.Str(t.text, kMaxFilterWireBytes);
      } else {
        i32(t.lo);
        if (t.op == FilterTerm::Op::Between) i32(t.hi);
      }
      // Add checks nothing, so a decoded filter may still break the grammar's limits until
      // LobbyFilter::Valid is asked.
      f.terms.Add(std::move(t));
    }
  }
  void player(PlayerSnapshot& p) { actor(p.actor), r.Str(p.userId, kMaxUserId), props(p.props); }
  void players(std::vector<PlayerSnapshot>& l) {
    size_t n = 0;
    if (!r.Count(n, kMaxPlayersInRoom, 3)) return;
    l.resize(n);
    for (auto& p : l) player(p);
  }
  void room(RoomSnapshot& s) {
    r.Str(s.name, kMaxRoomName), boolean(s.isOpen), boolean(s.isVisible), r.U8(s.maxPlayers), i32(s.playerTtl),
        i32(s.emptyRoomTtl), props(s.props), strList(s.listedKeys, kMaxListedKeys, kMaxPropertyKey),
        r.Str(s.lobby, kMaxLobbyName), actor(s.master);
  }
  void listings(std::vector<RoomListing>& l) {
    size_t n = 0;
    // The least a listing takes is 6 bytes: name, two flags, two player numbers and a property
    // count. By the same sum a player takes 3: actor, user id and property count.
    if (!r.Count(n, kMaxListedRooms, 6)) return;
    l.resize(n);
    for (auto& x : l)
      r.Str(x.name, kMaxRoomName), boolean(x.isOpen), boolean(x.isVisible), r.U8(x.playerCount), r.U8(x.maxPlayers),
          props(x.listed);
  }
};

template <class Variant>
void EncodeVariant(const Variant& m, std::vector<uint8_t>& out) {
  WireWriter w(out);
  std::visit(
      [&](const auto& alt) {
        using T = std::decay_t<decltype(alt)>;
        // The kind comes from the type, not from the variant's index, so reordering the
        // alternatives leaves the bytes unchanged.
        w.UVar(static_cast<uint64_t>(T::kKind));
        Enc e{w};
        const_cast<T&>(alt).Fields(e);
      },
      m);
}

// Tries the alternatives one index at a time until a kKind matches. It knows only its own variant,
// so 64 (Welcome) offered as a ClientMessage ends as an unknown kind. `out` is filled only once
// the fields have read well.
template <class Variant, size_t I = 0>
bool DecodeAlt(uint64_t kind, WireReader& r, std::optional<Variant>& out) {
  if constexpr (I < std::variant_size_v<Variant>) {
    using T = std::variant_alternative_t<I, Variant>;
    if (kind == static_cast<uint64_t>(T::kKind)) {
      T m;
      Dec d{r};
      m.Fields(d);
      if (!r.ok()) return false;
      out.emplace(std::in_place_index<I>, std::move(m));
      return true;
    }
    return DecodeAlt<Variant, I + 1>(kind, r, out);
  } else {
    r.Fail("unknown message kind " + std::to_string(kind));
    return false;
  }
}

template <class Variant>
std::optional<Variant> DecodeVariant(std::span<const uint8_t> bytes, std::string* error) {
  WireReader r(bytes);
  std::optional<Variant> out;
  uint64_t kind = 0;
  // The chain stops at the first failure, so trailing bytes are reported only for a message that
  // otherwise read whole, and an earlier reason is not replaced.
  if (r.UVar(kind, 255) && DecodeAlt<Variant>(kind, r, out) && !r.AtEnd()) r.Fail("trailing bytes");
  if (!r.ok()) {
    if (error) *error = r.error();
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::vector<uint8_t> Encode(const ClientMessage& m) {
  std::vector<uint8_t> out;
  EncodeVariant(m, out);
  return out;
}

std::vector<uint8_t> Encode(const ServerMessage& m) {
  std::vector<uint8_t> out;
  EncodeVariant(m, out);
  return out;
}

// clear() keeps the vector's capacity, so one buffer reused for many messages need not be
// allocated afresh for each.
void EncodeInto(const ServerMessage& m, std::vector<uint8_t>& out) {
  out.clear();
  EncodeVariant(m, out);
}

std::optional<ClientMessage> DecodeClientMessage(std::span<const uint8_t> bytes, std::string* error) {
  return DecodeVariant<ClientMessage>(bytes, error);
}

std::optional<ServerMessage> DecodeServerMessage(std::span<const uint8_t> bytes, std::string* error) {
  return DecodeVariant<ServerMessage>(bytes, error);
}

// Reads the number alone. It may belong to no message, and the fields after it are not looked at.
std::optional<uint64_t> PeekKind(std::span<const uint8_t> bytes) {
  WireReader r(bytes);
  uint64_t k = 0;
  if (!r.UVar(k)) return std::nullopt;
  return k;
}

const char* MsgKindName(MsgKind kind) {
  switch (kind) {
// Each K entry turns an enumerator into its own name as text. A kind without an entry, or a number
// with no enumerator such as 40, falls through to "Unknown".
#define K(x) \
  case MsgKind::x: return #x;
    K(Hello) K(EnterRegion) K(RegionProbe) K(Ping) K(JoinLobby) K(QueryRooms) K(CreateRoom) K(JoinRoom)
    K(JoinRandom) K(LeaveRoom) K(SetRoomProps) K(SetPlayerProps) K(SetOptions) K(SetMaster) K(Kick)
    K(Instantiate) K(Destroy) K(DestroyPlayer) K(DestroyAll) K(Transfer) K(RequestOwnership) K(Rpc) K(Raise)
    K(Tick) K(Bye) K(Welcome) K(Refused) K(RegionEntered) K(ProbeReply) K(Pong) K(LobbyJoined) K(Counts)
    K(RoomList) K(OpFailed) K(RoomJoined) K(PlayerEntered) K(PlayerLeft) K(MasterSwitched) K(RoomPropsChanged)
    K(PlayerPropsChanged) K(OptionsChanged) K(Instantiated) K(Destroyed) K(OwnerChanged) K(RpcCall) K(Event)
    K(TickRelay) K(LeftRoom) K(Refusal) K(Closing) K(RoundTripAnswer) K(RoundTripProbe) K(RoundTrips)
#undef K
  }
  return "Unknown";
}

std::vector<uint8_t> EncodeStreams(const std::vector<std::vector<Value>>& streams) {
  std::vector<uint8_t> out;
  WireWriter w(out);
  for (const auto& s : streams) {
    // The count is one byte, so it and the loop both stop at 255: a stream of 300 values goes out
    // as 255 and its first 255 values.
    w.U8(static_cast<uint8_t>(std::min<size_t>(s.size(), 255)));
    for (size_t i = 0; i < s.size() && i < 255; ++i) w.Val(s[i]);
  }
  return out;
}

std::optional<std::vector<std::vector<Value>>> DecodeStreams(std::span<const uint8_t> payload, std::string* error) {
  WireReader r(payload);
  std::vector<std::vector<Value>> streams;
  // The payload has no total count of streams; they follow one another until the bytes run out.
  while (r.ok() && !r.AtEnd()) {
    uint8_t n = 0;
    if (!r.U8(n)) break;
    // A value takes at least one byte, so a count of 5 with 3 bytes left cannot be true and is
    // refused before the vector is made.
    if (n > r.remaining()) {
      r.Fail("stream count past end");
      break;
    }
    auto& s = streams.emplace_back(n);
    // The break leaves only this inner loop; the failed reader then ends the outer one.
    for (auto& v : s)
      if (!r.Val(v)) break;
    if (streams.size() > 255) r.Fail("too many streams");
  }
  if (!r.ok()) {
    if (error) *error = r.error();
    return std::nullopt;
  }
  return streams;
}

}  // namespace svc::net
