/*
 * Sets out what client and server can say to each other: one struct per message, holding its kind
 * and a Fields template that names its fields in wire order, gathered into one variant per
 * direction. The visitor passed to Fields decides whether the fields are written or read, and the
 * bounds given there are applied when reading. To add a message, append its kind at the end of its
 * range, give the struct its kKind and Fields, add it to the variant for its direction and name it
 * in MsgKindName. Left out of the variant, it would be refused as an unknown kind.
 */
#pragma once
// The room service's messages and their one codec. Every message is a kind varint followed by
// its fields in declaration order (see each struct's Fields). Client and server kinds live in
// separate ranges, so a client cannot pass a server message (with its sender stamp) as its own.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "services/net/lobby_filter.h"
#include "services/net/types.h"
#include "services/net/value.h"
#include "services/net/wire.h"

namespace svc::net {

constexpr uint32_t kProtocolMagic = 0x53525050;  // "PPRS" little-endian
// A field added to a message makes the strict decoder of a peer without it fail on trailing bytes,
// so a change to the wire layout needs a new number here.
constexpr uint32_t kProtocolVersion = 2;  // 2: a join by name carries the join code

// Field bounds shared by both sides.
constexpr size_t kMaxAppId = 64;
constexpr size_t kMaxAppVersion = 32;
constexpr size_t kMaxUserId = 64;
constexpr size_t kMaxToken = 4096;
constexpr size_t kMaxRegionCode = 32;
constexpr size_t kMaxRoomName = 128;
constexpr size_t kMaxJoinCode = 64;  // a filter's string literal
constexpr size_t kMaxLobbyName = 64;
// Longer than LobbyFilter::kMaxKey (32), so a property may have a key that is too long for a
// filter to name.
constexpr size_t kMaxPropertyKey = 64;
constexpr size_t kMaxProperties = 4096;
constexpr size_t kMaxListedKeys = 64;
constexpr size_t kMaxTemplateName = 128;
constexpr size_t kMaxMethodName = 64;
constexpr size_t kMaxArguments = 32;
// 65536 bytes for all the streams of one view in one tick, their count bytes included.
constexpr size_t kMaxTickPayload = 64 * 1024;
constexpr size_t kMaxText = 1024;
// The reader refuses a longer list outright, so the sender has to cut its result to 100 rooms
// before encoding.
constexpr size_t kMaxListedRooms = 100;
constexpr size_t kMaxPlayersInRoom = 64;
// Going over costs the whole message and not just the surplus: 8193 ids arrive as a decoding
// failure.
constexpr size_t kMaxDestroyIds = 8192;
constexpr size_t kMaxRegions = 32;
// Bounds the lists of RoundTrips. If it fell below kMaxPlayersInRoom, a full room's measures would
// no longer decode.
constexpr size_t kMaxRoomMembers = 64;
// A lobby filter on the wire; the grammar's own, tighter bounds are the filter's to check.
constexpr size_t kMaxFilterWireBytes = 64 * 1024;

enum class MsgKind : uint8_t {
  // client to server
  Hello = 1,
  // The numbers count up from Hello = 1 and are the wire values. A kind inserted in the middle
  // would renumber those after it, so new ones go at the end of the range, after RoundTripAnswer
  // (26), and must stay below 64.
  EnterRegion,
  RegionProbe,
  Ping,
  JoinLobby,
  QueryRooms,
  CreateRoom,
  JoinRoom,
  JoinRandom,
  LeaveRoom,
  SetRoomProps,
  SetPlayerProps,
  SetOptions,
  SetMaster,
  Kick,
  Instantiate,
  Destroy,
  DestroyPlayer,
  DestroyAll,
  Transfer,
  RequestOwnership,
  Rpc,
  Raise,
  Tick,
  Bye,
  RoundTripAnswer,
  // server to client
  Welcome = 64,
  // Counts on from 64 in the same way, up to RoundTrips at 90; here too the order is part of the
  // wire format.
  Refused,
  RegionEntered,
  ProbeReply,
  Pong,
  LobbyJoined,
  Counts,
  RoomList,
  OpFailed,
  RoomJoined,
  PlayerEntered,
  PlayerLeft,
  MasterSwitched,
  RoomPropsChanged,
  PlayerPropsChanged,
  OptionsChanged,
  Instantiated,
  Destroyed,
  OwnerChanged,
  RpcCall,
  Event,
  TickRelay,
  LeftRoom,
  Refusal,
  Closing,
  RoundTripProbe,
  RoundTrips,
};

// A test of the range only: 63 gives false, 64 true, and 200 also true although no kind has that
// number.
constexpr bool IsServerKind(uint64_t kind) { return kind >= 64; }

// Room option changes; only the present fields change.
struct OptionFields {
  // The codec gives each field one mask bit, in this order: 1, 2, 4, 8, 16, 32. A new field needs
  // a new bit in both Enc and Dec, and Dec's test for unknown bits must let it through.
  std::optional<bool> isOpen;
  std::optional<bool> isVisible;
  std::optional<uint8_t> maxPlayers;
  std::optional<int32_t> playerTtl;
  std::optional<int32_t> emptyRoomTtl;
  // An empty list is not the same as none: it is sent with count 0 and so counts as a change.
  std::optional<std::vector<std::string>> listedKeys;
  friend bool operator==(const OptionFields&, const OptionFields&) = default;
};

// Whether a query's filter travels as text (parsed by the server) or as terms.
struct WireFilter {
  // Only the chosen form is sent. If both members were filled, the decoded copy would have the
  // other one empty and compare unequal to the original.
  bool isText = true;
  std::string text;
  LobbyFilter terms;
  friend bool operator==(const WireFilter&, const WireFilter&) = default;
};

// This struct has no Fields. The visitors list its members themselves, in player(), so a member
// added here stays off the wire until both Enc and Dec handle it. The same holds for RoomSnapshot
// and RoomListing.
struct PlayerSnapshot {
  int32_t actor = 0;
  std::string userId;
  PropertyList props;
};

struct RoomSnapshot {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  uint8_t maxPlayers = 0;
  int32_t playerTtl = 0;
  int32_t emptyRoomTtl = 0;
  PropertyList props;
  std::vector<std::string> listedKeys;
  std::string lobby;
  int32_t master = 0;
};

// Gives the number of players rather than the players, so a page of listings stays far smaller
// than as many RoomSnapshots.
struct RoomListing {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  uint8_t playerCount = 0;
  uint8_t maxPlayers = 0;
  PropertyList listed;
};

// Operations answered by OpFailed.
enum class JoinOp : uint8_t { Create = 0, Join = 1, JoinRandom = 2 };

namespace msg {

// Gives a message struct its kKind, which encoding writes and decoding compares. It is static, so
// it takes no room in the message object.
#define PP_NET_KIND(K) static constexpr MsgKind kKind = MsgKind::K;

// ---- client to server ----
struct Hello {
  PP_NET_KIND(Hello)
  uint32_t magic = kProtocolMagic;
  // The defaults make a fresh Hello announce the sender's own numbers. Decoding overwrites both
  // with what was sent and compares neither, so that check falls to the receiver.
  uint32_t version = kProtocolVersion;
  std::string appId, appVersion, userId, token;
  // The comma operator runs these calls from left to right. As arguments of a single call their
  // order would be unspecified, and the order is the wire format.
  template <class V> void Fields(V& v) {
    v.fixed32(magic), v.uvar(version), v.str(appId, kMaxAppId), v.str(appVersion, kMaxAppVersion),
        v.str(userId, kMaxUserId), v.str(token, kMaxToken);
  }
};
struct EnterRegion {
  PP_NET_KIND(EnterRegion)
  std::string code;
  template <class V> void Fields(V& v) { v.str(code, kMaxRegionCode); }
};
// ProbeReply brings back only the id, so the sender has to remember which region each probeId
// stood for.
struct RegionProbe {
  PP_NET_KIND(RegionProbe)
  uint32_t probeId = 0;
  std::string code;
  template <class V> void Fields(V& v) { v.uvar(probeId), v.str(code, kMaxRegionCode); }
};
// Pong has a clientTime of the same type, so the reply can hand the number back and the round trip
// can be worked out on the sender's clock alone.
struct Ping {
  PP_NET_KIND(Ping)
  double clientTime = 0;
  template <class V> void Fields(V& v) { v.f64(clientTime); }
};
struct JoinLobby {
  PP_NET_KIND(JoinLobby)
  std::string lobby;
  template <class V> void Fields(V& v) { v.str(lobby, kMaxLobbyName); }
};
// RoomList has a requestId too, which lets an answer be matched to its question when several are
// under way.
struct QueryRooms {
  PP_NET_KIND(QueryRooms)
  uint32_t requestId = 0;
  std::string lobby;
  WireFilter filter;
  template <class V> void Fields(V& v) { v.uvar(requestId), v.str(lobby, kMaxLobbyName), v.filter(filter); }
};
// Unlike in OptionFields, nothing here is optional: the fields are all sent, the flags as one byte
// each, so a default costs as much as a chosen value.
struct CreateRoom {
  PP_NET_KIND(CreateRoom)
  std::string name;
  uint8_t maxPlayers = 0;
  bool isOpen = true, isVisible = true, publishUserId = true, cleanupOnLeave = false;
  int32_t playerTtl = 0, emptyRoomTtl = 0;
  PropertyList props;
  std::vector<std::string> listedKeys;
  std::string lobby;
  std::vector<std::string> expectedUsers;
  PropertyList playerProps;
  template <class V> void Fields(V& v) {
    v.str(name, kMaxRoomName), v.u8(maxPlayers), v.boolean(isOpen), v.boolean(isVisible),
        v.boolean(publishUserId), v.boolean(cleanupOnLeave), v.i32(playerTtl), v.i32(emptyRoomTtl),
        v.props(props), v.strList(listedKeys, kMaxListedKeys, kMaxPropertyKey), v.str(lobby, kMaxLobbyName),
        v.strList(expectedUsers, kMaxPlayersInRoom, kMaxUserId), v.props(playerProps);
  }
};
struct JoinRoom {
  PP_NET_KIND(JoinRoom)
  std::string name;
  PropertyList playerProps;
  // The guarded key's value of a room found only by it (the party's join code); "" for others.
  std::string joinCode;
  template <class V> void Fields(V& v) { v.str(name, kMaxRoomName), v.props(playerProps), v.str(joinCode, kMaxJoinCode); }
};
struct JoinRandom {
  PP_NET_KIND(JoinRandom)
  std::string lobby;
  PropertyList playerProps;
  template <class V> void Fields(V& v) { v.str(lobby, kMaxLobbyName), v.props(playerProps); }
};
// With no fields the message is its kind alone, and a single byte after it fails decoding as
// trailing.
struct LeaveRoom {
  PP_NET_KIND(LeaveRoom)
  template <class V> void Fields(V&) {}
};
struct SetRoomProps {
  PP_NET_KIND(SetRoomProps)
  PropertyList props;
  template <class V> void Fields(V& v) { v.props(props); }
};
struct SetPlayerProps {
  PP_NET_KIND(SetPlayerProps)
  int32_t target = 0;
  PropertyList props;
  template <class V> void Fields(V& v) { v.actor(target), v.props(props); }
};
// Shares OptionFields with OptionsChanged, so request and announcement have the same layout. With
// no option set, one mask byte of 0 follows the kind.
struct SetOptions {
  PP_NET_KIND(SetOptions)
  OptionFields options;
  template <class V> void Fields(V& v) { v.options(options); }
};
struct SetMaster {
  PP_NET_KIND(SetMaster)
  int32_t actor = 0;
  template <class V> void Fields(V& v) { v.actor(actor); }
};
struct Kick {
  PP_NET_KIND(Kick)
  int32_t actor = 0;
  template <class V> void Fields(V& v) { v.actor(actor); }
};
// Sends only the counter and not a whole ViewId, so the client does not state the creator half of
// the id. Instantiated carries the complete one.
struct Instantiate {
  PP_NET_KIND(Instantiate)
  uint32_t counter = 0;
  std::string templateName;
  Vec3 position;
  Quat rotation;
  bool roomObject = false;
  bool fixedOwner = false;  // OwnershipOption::Fixed: ownership requests are refused
  template <class V> void Fields(V& v) {
    v.uvar(counter), v.str(templateName, kMaxTemplateName), v.vec3(position), v.quat(rotation),
        v.boolean(roomObject), v.boolean(fixedOwner);
  }
};
// viewId() demands a valid id, so an invalid one fails as a malformed message before the request
// itself is looked at.
struct Destroy {
  PP_NET_KIND(Destroy)
  ViewId view;
  template <class V> void Fields(V& v) { v.viewId(view); }
};
struct DestroyPlayer {
  PP_NET_KIND(DestroyPlayer)
  int32_t actor = 0;
  template <class V> void Fields(V& v) { v.actor(actor); }
};
struct DestroyAll {
  PP_NET_KIND(DestroyAll)
  template <class V> void Fields(V&) {}
};
// actor() accepts 0 to INT32_MAX. Whether the actor is in the room is not something decoding can
// tell.
struct Transfer {
  PP_NET_KIND(Transfer)
  ViewId view;
  int32_t actor = 0;
  template <class V> void Fields(V& v) { v.viewId(view), v.actor(actor); }
};
struct RequestOwnership {
  PP_NET_KIND(RequestOwnership)
  ViewId view;
  template <class V> void Fields(V& v) { v.viewId(view); }
};
// Has no sender field; the number that receivers see is in RpcCall, which a client cannot send.
struct Rpc {
  PP_NET_KIND(Rpc)
  ViewId view;
  std::string method;
  RpcTarget target = RpcTarget::All;
  int32_t targetActor = 0;
  std::vector<Value> args;
  template <class V> void Fields(V& v) {
    // 5 is the largest RpcTarget the reader accepts. A target added beyond it would be refused
    // until this number is raised. targetActor is sent whatever the target is.
    v.viewId(view), v.str(method, kMaxMethodName), v.enumU8(target, 5), v.actor(targetActor),
        v.values(args, kMaxArguments);
  }
};
struct Raise {
  PP_NET_KIND(Raise)
  uint8_t code = 0;
  Value content;
  EventReceivers receivers = EventReceivers::All;
  // Here 2 is the largest receivers value accepted, while code may be any byte. Event carries code
  // and content on but not receivers.
  template <class V> void Fields(V& v) { v.u8(code), v.value(content), v.enumU8(receivers, 2); }
};
struct Tick {
  PP_NET_KIND(Tick)
  ViewId view;
  uint32_t tickNo = 0;
  int64_t stamp = 0;
  std::vector<uint8_t> payload;
  // The payload is opaque at this level: only its length is checked here, and a fault inside it
  // first shows when DecodeStreams reads it.
  template <class V> void Fields(V& v) { v.viewId(view), v.uvar(tickNo), v.svar(stamp), v.bytes(payload, kMaxTickPayload); }
};
struct Bye {
  PP_NET_KIND(Bye)
  template <class V> void Fields(V&) {}
};

// ---- server to client ----
struct Welcome {
  PP_NET_KIND(Welcome)
  uint32_t version = kProtocolVersion;
  std::vector<std::string> regions;
  int64_t serverTime = 0;
  template <class V> void Fields(V& v) { v.uvar(version), v.strList(regions, kMaxRegions, kMaxRegionCode), v.svar(serverTime); }
};
struct Refused {
  PP_NET_KIND(Refused)
  DisconnectCause cause = DisconnectCause::None;
  std::string message;
  // The bound of 11 on the cause is repeated in Closing, so a cause added beyond it needs both
  // raised.
  template <class V> void Fields(V& v) { v.enumU8(cause, 11), v.str(message, kMaxText); }
};
struct RegionEntered {
  PP_NET_KIND(RegionEntered)
  std::string code;
  uint32_t playersOnMaster = 0, roomCount = 0;
  template <class V> void Fields(V& v) { v.str(code, kMaxRegionCode), v.uvar(playersOnMaster), v.uvar(roomCount); }
};
struct ProbeReply {
  PP_NET_KIND(ProbeReply)
  uint32_t probeId = 0;
  template <class V> void Fields(V& v) { v.uvar(probeId); }
};
struct Pong {
  PP_NET_KIND(Pong)
  double clientTime = 0;
  int64_t serverTime = 0;
  template <class V> void Fields(V& v) { v.f64(clientTime), v.svar(serverTime); }
};
struct LobbyJoined {
  PP_NET_KIND(LobbyJoined)
  std::string lobby;
  uint32_t playersOnMaster = 0, roomCount = 0;
  template <class V> void Fields(V& v) { v.str(lobby, kMaxLobbyName), v.uvar(playersOnMaster), v.uvar(roomCount); }
};
// The same pair of numbers also ends RegionEntered and LobbyJoined; this message brings them
// without a change of region or lobby.
struct Counts {
  PP_NET_KIND(Counts)
  uint32_t playersOnMaster = 0, roomCount = 0;
  template <class V> void Fields(V& v) { v.uvar(playersOnMaster), v.uvar(roomCount); }
};
// code and rooms are both sent in each case, so it is the code, not an empty list, that tells a
// failed query from one that matched no room.
struct RoomList {
  PP_NET_KIND(RoomList)
  uint32_t requestId = 0;
  ErrorCode code = ErrorCode::Ok;
  std::vector<RoomListing> rooms;
  template <class V> void Fields(V& v) { v.uvar(requestId), v.code(code), v.listings(rooms); }
};
struct OpFailed {
  PP_NET_KIND(OpFailed)
  JoinOp op = JoinOp::Create;
  ErrorCode code = ErrorCode::Ok;
  std::string message;
  // 2 is JoinOp::JoinRandom, the last operation; one added after it needs a higher bound.
  template <class V> void Fields(V& v) { v.enumU8(op, 2), v.code(code), v.str(message, kMaxText); }
};
// Brings a joining client up to date in one message: its own actor number, the room's state and
// the players. The list of players is bounded at 64, and one more would fail the message.
struct RoomJoined {
  PP_NET_KIND(RoomJoined)
  bool created = false;
  // A uint64_t like the seq of the other room messages, so uvar accepts its whole range.
  uint64_t seq = 0;
  int32_t yourActor = 0;
  RoomSnapshot room;
  std::vector<PlayerSnapshot> players;
  template <class V> void Fields(V& v) { v.boolean(created), v.uvar(seq), v.actor(yourActor), v.room(room), v.players(players); }
};
struct PlayerEntered {
  PP_NET_KIND(PlayerEntered)
  uint64_t seq = 0;
  PlayerSnapshot player;
  template <class V> void Fields(V& v) { v.uvar(seq), v.player(player); }
};
// Carries a change of master along with the departure, so a receiver can apply both in one step.
struct PlayerLeft {
  PP_NET_KIND(PlayerLeft)
  uint64_t seq = 0;
  int32_t actor = 0;
  int32_t newMaster = 0;  // 0: the master did not change
  template <class V> void Fields(V& v) { v.uvar(seq), v.actor(actor), v.actor(newMaster); }
};
struct MasterSwitched {
  PP_NET_KIND(MasterSwitched)
  uint64_t seq = 0;
  int32_t newMaster = 0;
  int32_t by = 0;
  template <class V> void Fields(V& v) { v.uvar(seq), v.actor(newMaster), v.actor(by); }
};
struct RoomPropsChanged {
  PP_NET_KIND(RoomPropsChanged)
  uint64_t seq = 0;
  int32_t writer = 0;
  PropertyList props;
  template <class V> void Fields(V& v) { v.uvar(seq), v.actor(writer), v.props(props); }
};
// writer and target are separate because SetPlayerProps names its target, which need not be the
// actor who sent it.
struct PlayerPropsChanged {
  PP_NET_KIND(PlayerPropsChanged)
  uint64_t seq = 0;
  int32_t writer = 0;
  int32_t target = 0;
  PropertyList props;
  template <class V> void Fields(V& v) { v.uvar(seq), v.actor(writer), v.actor(target), v.props(props); }
};
struct OptionsChanged {
  PP_NET_KIND(OptionsChanged)
  uint64_t seq = 0;
  int32_t writer = 0;
  OptionFields options;
  template <class V> void Fields(V& v) { v.uvar(seq), v.actor(writer), v.options(options); }
};
// The owner travels beside the view because it is not the same as the creator inside the id:
// NetView keeps the two apart, and a room object has owner 0.
struct Instantiated {
  PP_NET_KIND(Instantiated)
  uint64_t seq = 0;
  ViewId view;
  std::string templateName;
  int32_t owner = 0;  // 0: a room object
  Vec3 position;
  Quat rotation;
  template <class V> void Fields(V& v) {
    v.uvar(seq), v.viewId(view), v.str(templateName, kMaxTemplateName), v.actor(owner), v.vec3(position),
        v.quat(rotation);
  }
};
// Takes many views in one message. Each id must be valid, so one bad id fails the whole list.
struct Destroyed {
  PP_NET_KIND(Destroyed)
  uint64_t seq = 0;
  int32_t by = 0;
  std::vector<ViewId> views;
  template <class V> void Fields(V& v) { v.uvar(seq), v.actor(by), v.viewIds(views); }
};
struct OwnerChanged {
  PP_NET_KIND(OwnerChanged)
  uint64_t seq = 0;
  int32_t by = 0;
  ViewId view;
  int32_t owner = 0;
  // An owner of 0 decodes like the others, and is what NetView::isRoomObject tests for.
  template <class V> void Fields(V& v) { v.uvar(seq), v.actor(by), v.viewId(view), v.actor(owner); }
};
// target and targetActor from Rpc are gone; sender and serverTime take their place, the same two
// facts that RpcInfo holds for a handler.
struct RpcCall {
  PP_NET_KIND(RpcCall)
  uint64_t seq = 0;
  int32_t sender = 0;
  ViewId view;
  std::string method;
  std::vector<Value> args;
  int64_t serverTime = 0;
  template <class V> void Fields(V& v) {
    v.uvar(seq), v.actor(sender), v.viewId(view), v.str(method, kMaxMethodName), v.values(args, kMaxArguments),
        v.svar(serverTime);
  }
};
struct Event {
  PP_NET_KIND(Event)
  uint64_t seq = 0;
  int32_t sender = 0;
  uint8_t code = 0;
  Value content;
  template <class V> void Fields(V& v) { v.uvar(seq), v.actor(sender), v.u8(code), v.value(content); }
};
// Tick's four fields in the same order, after seq and sender. tickNo is still needed beside seq:
// on the unreliable channel seq is 0 and gives no order, so a view's newest applied tick is told
// by tickNo.
struct TickRelay {
  PP_NET_KIND(TickRelay)
  uint64_t seq = 0;  // 0 on the unreliable channel
  int32_t sender = 0;
  ViewId view;
  uint32_t tickNo = 0;
  int64_t stamp = 0;
  std::vector<uint8_t> payload;
  template <class V> void Fields(V& v) {
    v.uvar(seq), v.actor(sender), v.viewId(view), v.uvar(tickNo), v.svar(stamp), v.bytes(payload, kMaxTickPayload);
  }
};
struct LeftRoom {
  PP_NET_KIND(LeftRoom)
  template <class V> void Fields(V&) {}
};
struct Refusal {
  PP_NET_KIND(Refusal)
  MsgKind op = MsgKind::Hello;  // the refused request's kind
  ErrorCode code = ErrorCode::Ok;
  ViewId view;                  // the view concerned, if any
  std::string message;
  // 63 admits the whole client range, so an op may also be a number without an enumerator, such as
  // 40. viewIdOrNone is needed because viewId would fail a refusal that concerns no view.
  template <class V> void Fields(V& v) { v.enumU8(op, 63), v.code(code), v.viewIdOrNone(view), v.str(message, kMaxText); }
};
struct Closing {
  PP_NET_KIND(Closing)
  DisconnectCause cause = DisconnectCause::None;
  template <class V> void Fields(V& v) { v.enumU8(cause, 11); }
};

// The server measures each connection's round trip itself: it probes with an id the client
// cannot know beforehand, the client answers at once, and the room hears the measures, so no
// member's standing rests on a number it reports.
struct RoundTripAnswer {
  PP_NET_KIND(RoundTripAnswer)
  uint32_t probeId = 0;
  template <class V> void Fields(V& v) { v.uvar(probeId); }
};
// Runs from server to client, the opposite way to RegionProbe. The id has to come back in
// RoundTripAnswer for the two to be paired.
struct RoundTripProbe {
  PP_NET_KIND(RoundTripProbe)
  uint32_t probeId = 0;
  template <class V> void Fields(V& v) { v.uvar(probeId); }
};
// The lists are paired by index but sent one after the other, each with its own count: actors 1
// and 4 at 35 and 80 ms go as 2, 1, 4, 2, 35, 80. Decoding does not compare the two counts.
struct RoundTrips {
  PP_NET_KIND(RoundTrips)
  std::vector<int32_t> actors;
  std::vector<int32_t> ms;  // one per actor
  template <class V> void Fields(V& v) { v.i32s(actors, kMaxRoomMembers), v.i32s(ms, kMaxRoomMembers); }
};

#undef PP_NET_KIND

}  // namespace msg

using ClientMessage =
    std::variant<msg::Hello, msg::EnterRegion, msg::RegionProbe, msg::Ping, msg::JoinLobby, msg::QueryRooms,
                 msg::CreateRoom, msg::JoinRoom, msg::JoinRandom, msg::LeaveRoom, msg::SetRoomProps,
                 msg::SetPlayerProps, msg::SetOptions, msg::SetMaster, msg::Kick, msg::Instantiate, msg::Destroy,
                 msg::DestroyPlayer, msg::DestroyAll, msg::Transfer, msg::RequestOwnership, msg::Rpc, msg::Raise,
                 msg::Tick, msg::Bye, msg::RoundTripAnswer>;

using ServerMessage =
    std::variant<msg::Welcome, msg::Refused, msg::RegionEntered, msg::ProbeReply, msg::Pong, msg::LobbyJoined,
                 msg::Counts, msg::RoomList, msg::OpFailed, msg::RoomJoined, msg::PlayerEntered, msg::PlayerLeft,
                 msg::MasterSwitched, msg::RoomPropsChanged, msg::PlayerPropsChanged, msg::OptionsChanged,
                 msg::Instantiated, msg::Destroyed, msg::OwnerChanged, msg::RpcCall, msg::Event, msg::TickRelay,
                 msg::LeftRoom, msg::Refusal, msg::Closing, msg::RoundTripProbe, msg::RoundTrips>;

std::vector<uint8_t> Encode(const ClientMessage& m);
std::vector<uint8_t> Encode(const ServerMessage& m);
// Replaces the contents of `out` and does not append to them, so several messages cannot be
// gathered in one buffer this way.
void EncodeInto(const ServerMessage& m, std::vector<uint8_t>& out);

// Strict decoding: unknown kinds, truncation, trailing bytes, out-of-range fields and bad UTF-8
// all fail, with a reason in `error`.
std::optional<ClientMessage> DecodeClientMessage(std::span<const uint8_t> bytes, std::string* error = nullptr);
// The two decoders refuse each other's kinds, however well formed the rest of the message is.
std::optional<ServerMessage> DecodeServerMessage(std::span<const uint8_t> bytes, std::string* error = nullptr);

// The leading kind of an encoded message, if it has one.
std::optional<uint64_t> PeekKind(std::span<const uint8_t> bytes);
// Returns a string literal, so the pointer stays good and is not the caller's to free.
const char* MsgKindName(MsgKind kind);

// A tick's payload: one stream per observed component, each a count byte then its values.
std::vector<uint8_t> EncodeStreams(const std::vector<std::vector<Value>>& streams);
// Gives the streams in the order they were written. An empty payload gives an empty list, not
// nullopt, and `error` is written only on failure.
std::optional<std::vector<std::vector<Value>>> DecodeStreams(std::span<const uint8_t> payload,
                                                             std::string* error = nullptr);

}  // namespace svc::net
