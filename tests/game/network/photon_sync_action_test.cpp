// Named actions: ids and their hash, the registry, requests with and without a transport, held
// messages, pausing, and the simple value stream.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "game/network/photon_simple_stream.h"
#include "game/network/photon_sync_action.h"
#include "game/network/photon_sync_message.h"
#include "game/network/sync_action_id.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

// Actions registered under a number are run by local requests or incoming messages, and a small
// value stream is written and read back. The fixture puts a registry on Box, with Lever as its
// first child, and handlers append text to seen, where Join turns a value list into one
// comma-separated string. An id hashes the object's path below a root together with a name, so
// matching copies agree on the number. A message whose number has no handler yet is held, and
// later frames run or drop it, so those tests must step the runtime. The stream tests pass values
// from a writing NetStream to a reading one.
std::string Join(const std::vector<Value>& values) {
  std::string s;
  for (const Value& v : values) s += (s.empty() ? "" : ",") + v.ToString();
  return s;
}

class SyncActionTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    box = engine::SceneObject::Create("Box");
    // Made right after Box, so Lever has child index 0, which the expected paths and ids depend
    // on.
    lever = engine::SceneObject::Create("Lever", box->transform());
    actions = box->AddComponent<PhotonSyncAction>();
  }
  // Registers all four shapes under `id`, each writing into `seen`.
  void RegisterAll(SyncActionId& id) {
    // The four shapes live side by side under one id, and they run in the order registered here,
    // a0 to a3.
    actions->RegisterAction([this] { seen.push_back("a0"); }, id);
    actions->RegisterAction([this](const Value& v) { seen.push_back("a1 " + v.ToString()); }, id);
    actions->RegisterAction([this](const Value& v, const Value& w) { seen.push_back("a2 " + v.ToString() + " " + w.ToString()); }, id);
    actions->RegisterAction([this](const std::vector<Value>& all) { seen.push_back("a3 " + Join(all)); }, id);
  }

  engine::SceneObject* box = nullptr;
  engine::SceneObject* lever = nullptr;
  PhotonSyncAction* actions = nullptr;
  std::vector<std::string> seen;
};

TEST_F(SyncActionTest, StringHashMatchesTheSharedVectors) {
  // Fixed numbers catch a change in the hash, which would give different ids from those of peers
  // using the old one.
  EXPECT_EQ(SyncActionId::GetStringHash("abc"), 1099313834);
  EXPECT_EQ(SyncActionId::GetStringHash(""), 371857150);
  // The length is passed because a plain literal would already be cut at the 0 when the string is
  // built.
  EXPECT_EQ(SyncActionId::GetStringHash(std::string("ab\0cd", 5)), SyncActionId::GetStringHash("ab")) << "stops at a 0 unit";
  // Counted in UTF-16 units: one unit for a CJK character, two for one outside the BMP.
  EXPECT_NE(SyncActionId::GetStringHash("\xE3\x81\x82"), SyncActionId::GetStringHash("\xF0\x9F\x98\x80"));
}

TEST_F(SyncActionTest, IdsComeFromTheNumberedPathBelowTheRoot) {
  // Takes index 1, which pushes Arm to 2.
  engine::SceneObject::Create("Other", box->transform());
  engine::SceneObject* arm = engine::SceneObject::Create("Arm", box->transform());
  engine::SceneObject::Create("Pad", arm->transform());
  engine::SceneObject::Create("Pad", arm->transform());
  engine::SceneObject* deep = engine::SceneObject::Create("Lever", arm->transform());
  // Lever is at index 0 of Box, Arm at 2, the inner Lever at 2 of Arm.
  EXPECT_EQ(SyncActionId::PathText(lever->transform(), "switch", box->transform()), "Lever#0/switch");
  // The index counts all siblings and not just those of the same name: this is the sole Lever
  // under Arm, yet the two Pads before it make it #2.
  EXPECT_EQ(SyncActionId::PathText(deep->transform(), "switch", box->transform()), "Arm#2/Lever#2/switch");
  // The root is normally left out of the path; asked about itself, it gives its own name and index
  // so that the path is not empty.
  EXPECT_EQ(SyncActionId::PathText(box->transform(), "switch", box->transform()), "Box#0/switch");
  SyncActionId a(deep->transform(), "switch", box->transform());
  EXPECT_EQ(a.id, SyncActionId::GetStringHash("Arm#2/Lever#2/switch"));
  // The same place and name on another copy gives the same number.
  engine::SceneObject* copy = engine::Instantiate(box);
  engine::Transform* copyDeep = copy->transform()->Find("Arm/Lever");
  ASSERT_NE(copyDeep, nullptr);
  // The root must be the copy's own transform. Both paths then read Arm#2/Lever#2/switch, and the
  // name of the copied root plays no part.
  SyncActionId b(copyDeep, "switch", copy->transform());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.GetHashCode(), a.id);
  EXPECT_NE(a, SyncActionId(deep->transform(), "other", box->transform()));
}

TEST_F(SyncActionTest, WithoutATransportTheActionRunsAtOnceWithItsValuesSplit) {
  SyncActionId id(lever->transform(), "switch", box->transform());
  RegisterAll(id);
  // A fresh id with the same number is found, so the lookup goes by number and not by the
  // registered object.
  EXPECT_TRUE(actions->ContainsAction(SyncActionId(id.id)));
  actions->RequestAction(id, true, {Value(int32_t(1)), Value("two"), Value(3.0f)});
  // Each shape takes what it has room for: none, the first value, the first two, or the whole
  // list. The quotes and the f come from ToString.
  EXPECT_EQ(seen, (std::vector<std::string>{"a0", "a1 1", "a2 1 \"two\"", "a3 1,\"two\",3f"}));
  seen.clear();
  actions->RequestAction(id, false, {});
  // Missing values are handed over as null, while the list shape gets an empty list, which leaves
  // just "a3 " with its trailing space.
  EXPECT_EQ(seen, (std::vector<std::string>{"a0", "a1 null", "a2 null null", "a3 "}));
  // Not registered here: nothing. Gate closed: nothing.
  seen.clear();
  actions->RequestAction(SyncActionId(id.id + 1), false, {});
  // The gate counts even when there is no transport and the action would run locally.
  PhotonManager::isStopRpcMessages(true);
  actions->RequestAction(id, false, {});
  EXPECT_TRUE(seen.empty());
}

TEST_F(SyncActionTest, ALaterHandlerOfTheSameShapeReplacesTheEarlier) {
  SyncActionId id(1);
  actions->RegisterAction([this](const Value&) { seen.push_back("old"); }, id);
  actions->RegisterAction([this](const Value&) { seen.push_back("new"); }, id);
  EXPECT_EQ(actions->registActions().size(), 2u) << "duplicates are appended";
  // Both handlers are still in the list, but the later one alone runs.
  actions->OnRecvMessage(1, {Value(true)});
  EXPECT_EQ(seen, (std::vector<std::string>{"new"}));
}

TEST_F(SyncActionTest, UnregisteringAndReleasing) {
  SyncActionId id(7);
  RegisterAll(id);
  PhotonSyncAction* other = engine::SceneObject::Create("Other")->AddComponent<PhotonSyncAction>();
  // The same number as id but registered elsewhere, so removal by number alone would wrongly take
  // out id's handlers.
  SyncActionId foreign(7);
  other->RegisterAction([] {}, foreign);
  actions->UnregisterAction(foreign);  // owned by the other registry: nothing
  EXPECT_TRUE(actions->ContainsAction(id));
  EXPECT_EQ(foreign.registOwner, other);
  actions->UnregisterAction(id);
  // One call removes the four shapes together.
  EXPECT_FALSE(actions->ContainsAction(id));
  EXPECT_EQ(id.registOwner, nullptr);

  {
    SyncActionId scoped(8);
    actions->RegisterAction([] {}, scoped);
    EXPECT_TRUE(actions->ContainsAction(SyncActionId(8)));
  }
  EXPECT_FALSE(actions->ContainsAction(SyncActionId(8))) << "released ids unregister themselves";

  // Ids kept in a growing list carry their registration along.
  std::vector<SyncActionId> many;
  // Twenty additions make the vector reallocate, so ids registered earlier move to new addresses
  // and the registry has to follow them.
  for (int i = 0; i < 20; ++i) {
    many.emplace_back(100 + i);
    actions->RegisterAction([this, i] { seen.push_back(std::to_string(i)); }, many.back());
  }
  actions->OnRecvMessage(100, {});
  actions->OnRecvMessage(119, {});
  // Number 100 was moved by later growth and 119 was added last; both still reach their own
  // handler, 0 and 19.
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "19"}));
  // Destroying the ids is enough to empty the registry, with no explicit unregistering.
  many.clear();
  EXPECT_TRUE(actions->registActions().empty());

  // A registry that goes first leaves its ids unregistered, not dangling.
  SyncActionId survivor(9);
  other->RegisterAction([] {}, survivor);
  engine::DestroyImmediate(other->gameObject());
  EXPECT_EQ(survivor.registOwner, nullptr);
  // Still registered with other since the start of the test, so it is released along with
  // survivor.
  EXPECT_EQ(foreign.registOwner, nullptr);
}

TEST_F(SyncActionTest, AMessageForALaterNumberIsHeldThenRunOrDropped) {
  actions->OnRecvMessage(5, {Value(int32_t(1))});
  actions->OnRecvMessage(6, {Value(int32_t(2))});
  ASSERT_EQ(actions->stackActions().size(), 2u);
  // A frame without a handler must leave both messages held.
  rt->Step();
  SyncActionId five(5);
  actions->RegisterAction([this](const Value& v) { seen.push_back("five " + v.ToString()); }, five);
  EXPECT_TRUE(seen.empty()) << "runs at the next frame's pass";
  rt->Step();
  EXPECT_EQ(seen, (std::vector<std::string>{"five 1"}));
  // Message 6 is still waiting; running 5 does not disturb it.
  EXPECT_EQ(actions->stackActions().size(), 1u);
  engine::LogCapture logs;
  // Long enough for the hold on message 6 to run out, after which it is dropped and logged.
  RunFor(1.1);
  EXPECT_TRUE(actions->stackActions().empty());
  EXPECT_TRUE(logs.Contains("Not Found Action > registId:6, path:Box#0"));
  // Registering now comes too late, as the message is no longer there to be run.
  SyncActionId six(6);
  actions->RegisterAction([this](const Value&) { seen.push_back("six"); }, six);
  rt->Step();
  EXPECT_EQ(seen.size(), 1u) << "dropped for good";
}

TEST_F(SyncActionTest, ResendRequestsReachTheRegisteredHandler) {
  SyncActionId id(3);
  actions->RegisterAction([] {}, id);
  std::vector<int32_t> asked;
  actions->OnRecvResend(3);  // no handler set: nothing
  actions->onRecvResendAction = [&](SyncActionId& which) { asked.push_back(which.id); };
  actions->OnRecvResend(3);
  actions->OnRecvResend(4);  // not registered
  // A single 3: the first request came before a handler was set, and 4 has no registered id to
  // pass on.
  EXPECT_EQ(asked, (std::vector<int32_t>{3}));
  // Set by hand to put the registry in its destroyed state while the test can still call it.
  actions->destroyded = true;
  actions->OnRecvResend(3);
  actions->OnRecvMessage(3, {});
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(actions->stackActions().empty()) << "a destroyed registry holds nothing";
}

TEST_F(SyncActionTest, OutsideARoomTheTransportDeliversAtOnceAsIfReceived) {
  engine::SceneObject* connector = engine::SceneObject::Create("Connector");
  connector->AddComponent<NetworkView>();
  auto* messenger = connector->AddComponent<PhotonSyncMessage>();
  // The link is made in both directions: the messenger learns where to deliver, and the registry
  // learns what to send through.
  messenger->recvTarget(actions);
  actions->messenger(messenger);
  EXPECT_FALSE(messenger->IsPause());
  SyncActionId id(lever->transform(), "switch", box->transform());
  RegisterAll(id);
  actions->RequestAction(id, true, {Value(int32_t(1)), Value(int32_t(2)), Value(int32_t(3))});
  EXPECT_EQ(seen, (std::vector<std::string>{"a0", "a1 1", "a2 1 2", "a3 1,2,3"}));
  seen.clear();
  // Player sends need a room.
  actions->SendAction(nullptr, id, {});
  EXPECT_TRUE(seen.empty());

  // Disabling the registry pauses its transport; paused, nothing is delivered or held.
  actions->enabled(false);
  EXPECT_TRUE(messenger->IsPause());
  // The refusal shows in the return value, and the checks below confirm that the message was not
  // kept for later either.
  EXPECT_FALSE(messenger->SendMessage(id.id, RpcTarget::All, {}));
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(actions->stackActions().empty());
  actions->enabled(true);
  EXPECT_FALSE(messenger->IsPause());
  // Setting a messenger on an inactive object pauses it.
  box->SetActive(false);
  actions->messenger(messenger);
  EXPECT_TRUE(actions->IsPause());
}

TEST_F(SyncActionTest, SimpleStreamFramesItsValuesWithACountByte) {
  PhotonSimpleStream empty;
  svc::net::NetStream out(true);
  empty.Serialize(out);
  // An empty stream still writes its count byte, so the reader always has a count to read first.
  ASSERT_EQ(out.count(), 1u);
  EXPECT_EQ(out.values()[0], Value(uint8_t(0)));
  PhotonSimpleStream readBack;
  // A leftover value, to show that reading a count of 0 clears what was queued before.
  readBack.SendNext(Value(true));
  svc::net::NetStream in(out.values());
  readBack.Serialize(in);
  EXPECT_FALSE(readBack.HasQueuedObjects());

  PhotonSimpleStream w;
  w.SendNext(Value(1.5f));
  w.SendNext(Value(int32_t(7)));
  w.SendNext(Value(true));
  w.SendNext(Value("s"));
  svc::net::NetStream tick(true);
  w.Serialize(tick);
  EXPECT_EQ(w.count(), 0) << "written and reset";
  PhotonSimpleStream r;
  svc::net::NetStream recv(tick.values());
  // The wire holds five values: the count 4, then the four sent above.
  r.Serialize(recv);
  EXPECT_EQ(r.count(), 4);
  EXPECT_EQ(r.ReceiveFloat(), 1.5f);
  EXPECT_EQ(r.ReceiveInt(), 7);
  EXPECT_EQ(r.ReceiveBool(), true);
  EXPECT_EQ(r.ReceiveString(), "s");
  EXPECT_FALSE(r.ReceiveNext()) << "past the end";
  EXPECT_EQ(r.index, 4) << "and the index stays";
  // From index 4 back to 2, which is the bool true, the third value sent.
  r.Seek(-2);
  engine::LogCapture logs;
  EXPECT_FALSE(r.ReceiveFloat()) << "a bool is not read as a float";
  EXPECT_TRUE(logs.Contains("PhotonSimpleStream.ReceiveFloat > got bool; ignored"));
  r.Seek(-100);
  // Seeking stops at the start and does not go negative.
  EXPECT_EQ(r.index, 0);
}

TEST_F(SyncActionTest, SimpleStreamNeverMisalignsOnBadInput) {
  // More values than a count byte and one tick stream can hold: the count matches what is sent.
  PhotonSimpleStream big;
  for (int i = 0; i < 300; ++i) big.SendNext(Value(int32_t(i)));
  svc::net::NetStream tick(true);
  big.Serialize(tick);
  // The extra one is the count byte. Values beyond the limit are left out of both the count and
  // the data.
  EXPECT_EQ(tick.count(), PhotonSimpleStream::kMaxValues + 1);
  EXPECT_EQ(tick.values()[0], Value(uint8_t(PhotonSimpleStream::kMaxValues)));
  PhotonSimpleStream r;
  svc::net::NetStream in(tick.values());
  r.Serialize(in);
  EXPECT_EQ(r.count(), static_cast<int>(PhotonSimpleStream::kMaxValues));
  // The reader takes exactly what the writer put in, so whatever is read next from the same tick
  // stream starts at the right place.
  EXPECT_EQ(in.remaining(), 0u);

  struct Case {
    const char* name;
    std::vector<Value> wire;
    int queued;
  };
  // In the first case the count says 5 but two values follow, so two are queued. In the second the
  // leading 2 is an int32 and not a uint8, so it is not accepted as a count and nothing is queued.
  const Case cases[] = {
      {"announces more than it has", {Value(uint8_t(5)), Value(int32_t(1)), Value(int32_t(2))}, 2},
      {"count of another kind", {Value(int32_t(2)), Value(int32_t(1)), Value(int32_t(2))}, 0},
      {"nothing at all", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhotonSimpleStream s;
    // Without this leftover, the two cases that expect 0 would pass even if bad input left the old
    // queue in place.
    s.SendNext(Value("stale"));
    svc::net::NetStream peer(c.wire);
    s.Serialize(peer);
    EXPECT_EQ(s.count(), c.queued);
  }
}

}  // namespace
}  // namespace netgame
