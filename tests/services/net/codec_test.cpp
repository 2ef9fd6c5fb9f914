// The wire codec: canonical forms, strict decoding, and every message round-tripping.
#include <gtest/gtest.h>

#include "services/net/protocol.h"
#include "services/net/wire.h"

namespace svc::net {
namespace {

// Each int is cut to its low eight bits, so an entry outside 0 to 255 would wrap silently instead
// of failing to compile.
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> out;
  for (int x : b) out.push_back(static_cast<uint8_t>(x));
  return out;
}

// A varint holds seven bits per byte, lowest group first, with the high bit set on each byte but
// the last. For 300 the low seven bits are 0x2c, which becomes 0xac with the continue bit, and 300
// >> 7 leaves 0x02. UINT64_MAX fills nine bytes with 63 bits, so the tenth can only be 0x01.
TEST(NetWire, VarintsAreCanonical) {
  struct Case {
    uint64_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, Bytes({0})}, {127, Bytes({0x7f})}, {128, Bytes({0x80, 0x01})}, {300, Bytes({0xac, 0x02})},
               {UINT64_MAX, Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})}};
  for (const auto& c : cases) {
    WireWriter w;
    w.UVar(c.value);
    EXPECT_EQ(w.buf(), c.bytes) << c.value;
    WireReader r(c.bytes);
    uint64_t v = 0;
    EXPECT_TRUE(r.UVar(v));
    EXPECT_EQ(v, c.value);
  }
  // In order: zero spelled in two bytes where one is enough, input that ends while a further byte
  // is promised, a tenth byte carrying bit 64, and eleven bytes. Accepting the first would give
  // one value two encodings.
  for (auto bad : {Bytes({0x80, 0x00}), Bytes({0x80}), Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02}),
                   Bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})}) {
    WireReader r(bad);
    uint64_t v = 0;
    EXPECT_FALSE(r.UVar(v));
  }
  for (int64_t s : {int64_t(0), int64_t(-1), int64_t(1), INT64_MIN, INT64_MAX}) {
    WireWriter w;
    w.SVar(s);
    WireReader r(w.buf());
    // Starts at 1 so that a reader returning true without storing anything fails on the first
    // case, where s is 0.
    int64_t v = 1;
    EXPECT_TRUE(r.SVar(v));
    EXPECT_EQ(v, s);
  }
}

TEST(NetWire, Utf8IsValidated) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  // One three-byte and one four-byte character, U+3042 and U+1F600.
  EXPECT_TRUE(IsValidUtf8("\xe3\x81\x82\xf0\x9f\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xe3\x81"));          // truncated
  WireWriter w;
  // 0xff occurs in no valid UTF-8 sequence, so the reader has to refuse the byte itself, whatever
  // the writer let through.
  w.Str("\xff");
  WireReader r(w.buf());
  std::string s;
  EXPECT_FALSE(r.Str(s, 10));
}

TEST(NetWire, EveryValueKindRoundTrips) {
  // Four arrays around an int have to decode. StrictValueDecoding wraps five and expects a
  // refusal, so the two tests together fix the nesting limit at four.
  Value nested = Value(Value::Array{Value(Value::Array{Value(Value::Array{Value(Value::Array{Value(int32_t(1))})})})});
  const std::vector<Value> values = {
      Value(), Value(true), Value(uint8_t(200)), Value(int16_t(-300)), Value(int32_t(-70000)), Value(int64_t(1) << 40),
      Value(1.5f), Value(-2.25), Value("héllo"), Value(Vec3{1, 2, 3}), Value(Quat{0, 0, 0, 1}),
      Value(std::vector<int32_t>{1, -2, 3}), Value(std::vector<float>{0.5f, 1.5f}), nested};
  for (const Value& v : values) {
    WireWriter w;
    w.Val(v);
    WireReader r(w.buf());
    Value back;
    ASSERT_TRUE(r.Val(back)) << v.ToString() << ": " << r.error();
    // A reader that consumed fewer bytes than the writer produced would still return a plausible
    // value; in a longer message the next field would then start in the wrong place.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back, v) << v.ToString();
    // Checked apart from equality, so the test does not depend on whether Value's comparison tells
    // an int32 from an int64.
    EXPECT_EQ(back.kind(), v.kind());
  }
}

TEST(NetWire, StrictValueDecoding) {
  Value tooDeep = Value(int32_t(0));
  for (int i = 0; i < 5; ++i) tooDeep = Value(Value::Array{tooDeep});
  WireWriter w;
  w.Val(tooDeep);
  // The first byte is the value's kind. Read as a varint, 0x80 0x80 0x04 is 4 << 14 = 65536, too
  // large for an int16. The two array cases claim more than the input can hold: 127 elements with
  // one byte left, and three floats with only the four bytes of one.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"nested five deep", w.buf()},
      {"unknown kind", Bytes({42})},
      {"bool 2", Bytes({1, 2})},
      {"int16 out of range", Bytes({3, 0x80, 0x80, 0x04})},
      {"truncated float", Bytes({6, 0, 0})},
      {"array count past end", Bytes({13, 0x7f, 0})},
      {"float array count past end", Bytes({12, 3, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    WireReader r(c.bytes);
    Value v;
    EXPECT_FALSE(r.Val(v)) << c.what;
  }
}

// Shared by the round-trip and the truncation tests. One player has a property and the other none,
// so both filled and empty property lists are covered.
ServerMessage SampleRoomJoined() {
  msg::RoomJoined j;
  j.created = true;
  j.seq = 9;
  j.yourActor = 2;
  j.room.name = "R";
  j.room.maxPlayers = 6;
  j.room.props = {{"C0", Value("Party")}, {"n", Value(int64_t(5))}};
  j.room.listedKeys = {"C0"};
  j.room.master = 1;
  j.players = {{1, "a", {{"idx", Value(int32_t(0))}}}, {2, "b", {}}};
  return j;
}

// Compares encodings rather than structs: encode, decode and encode again must give the same
// bytes. For client messages the variant index is compared too, so a message cannot come back as
// another type.
TEST(NetProtocol, MessagesRoundTripIdentically) {
  msg::QueryRooms q;
  q.requestId = 3;
  q.lobby = "inGameLobby";
  q.filter.isText = false;
  q.filter.terms.Equals("C2", std::string("aB3dE5gH")).Between("C3", 0, 2).Equals("C9", 7);
  msg::SetOptions so;
  so.options.isOpen = false;
  so.options.listedKeys = std::vector<std::string>{"C0", "C1"};
  msg::Rpc rpc;
  rpc.view = {2, 7};
  rpc.method = "OnRpcSyncValues";
  rpc.target = RpcTarget::Controller;
  rpc.args = {Value(int32_t(1)), Value(Vec3{1, 2, 3})};
  msg::Tick t;
  t.view = {1, 1};
  t.tickNo = 12;
  t.stamp = -5;
  t.payload = EncodeStreams({{Value(1.0f)}, {}});
  const std::vector<ClientMessage> clientMsgs = {msg::Hello{}, q, so, rpc, t, msg::Bye{}, msg::DestroyAll{}};
  for (const auto& m : clientMsgs) {
    const auto bytes = Encode(m);
    std::string error;
    auto back = DecodeClientMessage(bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(Encode(*back), bytes);
    EXPECT_EQ(back->index(), m.index());
  }
  msg::Destroyed d;
  d.views = {{1, 1}, {2, 3}};
  const std::vector<ServerMessage> serverMsgs = {SampleRoomJoined(), d, msg::Closing{DisconnectCause::ClosedByMaster}};
  for (const auto& m : serverMsgs) {
    const auto bytes = Encode(m);
    auto back = DecodeServerMessage(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(Encode(*back), bytes);
  }
}

TEST(NetProtocol, DecodingRejectsWhatDoesNotParseExactly) {
  auto good = Encode(ServerMessage(SampleRoomJoined()));
  auto trailing = good;
  trailing.push_back(0);
  std::string error;
  EXPECT_FALSE(DecodeServerMessage(trailing, &error));
  EXPECT_NE(error.find("trailing"), std::string::npos);
  // Tries each strict prefix, the empty one included. None may decode, so a message can never be
  // mistaken for a shorter one.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_FALSE(DecodeServerMessage(part)) << "cut at " << cut;
  }
  // A server kind is not a client message, and the other way round.
  EXPECT_FALSE(DecodeClientMessage(good));
  EXPECT_FALSE(DecodeServerMessage(Encode(ClientMessage(msg::Bye{}))));
  // A view id of 0:0 is not a view.
  msg::Destroy d;
  d.view = {0, 0};
  EXPECT_FALSE(DecodeClientMessage(Encode(ClientMessage(d))));
  // Enumerations out of range.
  msg::Rpc r;
  r.view = {1, 1};
  r.method = "m";
  auto bytes = Encode(ClientMessage(r));
  // The offset counts from the end and holds only while Encode writes two bytes after the target.
  // A change to the Rpc layout has to change it too.
  bytes[bytes.size() - 3] = 9;  // the target byte
  EXPECT_FALSE(DecodeClientMessage(bytes));
}

TEST(NetProtocol, TickStreamsKeepOneStreamPerComponent) {
  // The empty stream in the middle matters: if it were dropped, the Quat would slide from the
  // third component to the second.
  const std::vector<std::vector<Value>> streams = {{Value(int32_t(1)), Value("x")}, {}, {Value(Quat{})}};
  auto payload = EncodeStreams(streams);
  auto back = DecodeStreams(payload);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, streams);
  payload.pop_back();
  EXPECT_FALSE(DecodeStreams(payload));
  // An empty payload is a valid list of no streams, not a decoding failure.
  EXPECT_EQ(DecodeStreams({})->size(), 0u);
}

}  // namespace
}  // namespace svc::net
