// Two game clients on the simulated clock, each a PhotonManager with its own statics in the one
// Runtime the engine allows (a second Runtime cannot exist beside the first), pumped each frame
// against the embedded room server: named actions in the server's order, ownership hand-over,
// a raised event, and the remote-call gate refusing what it must.
#include <gtest/gtest.h>

#include "game/network/photon_event.h"
#include "game/network/photon_sync_checker.h"
#include "game/network/sync_action_id.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

// One client's local object: a registry whose transport is that client's copy of the connector.
struct LocalBox {
  engine::SceneObject* root = nullptr;
  PhotonSyncAction* actions = nullptr;
  SyncActionId id;
  SyncActionId other;
  std::vector<std::string> seen;
};

class TwoClientScenario : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    a = &NewClient("ua");
    b = &NewClient("ub");
    ASSERT_TRUE(IntoNewRoom(*a, PartyOption("aB3dE5gH")));
    // b finds the party by its code, as the matching screen does, then joins it.
    (*b)->Connect("us");
    ASSERT_TRUE(RunUntil([&] { return b->Saw(Status::ConnectedToMaster); }));
    std::string roomName;
    (*b)->FindRoomList(PartyOption("aB3dE5gH"), [&](const PhotonManager::RoomList& l) {
      if (l.size() == 1) roomName = l[0].name;
    });
    ASSERT_TRUE(RunUntil([&] { return !roomName.empty(); }));
    (*b)->JoinRoom(roomName);
    ASSERT_TRUE(RunUntil([&] { return b->Saw(Status::JoinedRoom) && a->Logged("entered ub"); }));

    engine::SceneObject* connector = a->As([] { return PhotonManager::Instantiate("Connector", {}, {}); });
    ASSERT_NE(connector, nullptr);
    ASSERT_TRUE(RunUntil([&] { return b->factory.made == 1; }));
    aNet = connector->GetComponent<TestNetObject>();
    engine::SceneObject* copy = b->As([&] { return PhotonManager::ViewIdToObject(PhotonManager::ObjectToViewId(connector)); });
    ASSERT_NE(copy, nullptr);
    bNet = copy->GetComponent<TestNetObject>();
    Bind(*a, boxA, connector);
    Bind(*b, boxB, copy);
  }

  void Bind(GameClient& c, LocalBox& box, engine::SceneObject* connector) {
    c.As([&] {
      box.root = engine::SceneObject::Create("Box." + c.userId);
      engine::SceneObject* lever = engine::SceneObject::Create("Lever", box.root->transform());
      box.actions = box.root->AddComponent<PhotonSyncAction>();
      auto* messenger = connector->GetComponent<PhotonSyncMessage>();
      messenger->recvTarget(box.actions);
      box.actions->messenger(messenger);
      box.id = SyncActionId(lever->transform(), "switch", box.root->transform());
      box.actions->RegisterAction([&box](const std::vector<Value>& v) { box.seen.push_back(v.empty() ? "-" : v[0].ToString()); },
                                  box.id);
    });
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
  engine::Ref<TestNetObject> aNet, bNet;
  LocalBox boxA, boxB;
};

TEST_F(TwoClientScenario, ActionsThroughTheServerRunInOneOrderEverywhere) {
  ASSERT_EQ(boxA.id, boxB.id) << "the same component and name give the same number on both";
  for (int round = 0; round < 4; ++round) {
    const size_t seenA = boxA.seen.size(), seenB = boxB.seen.size();
    a->As([&] { boxA.actions->RequestAction(boxA.id, true, {Value(int32_t(100 + round))}); });
    b->As([&] { boxB.actions->RequestAction(boxB.id, true, {Value(int32_t(200 + round))}); });
    EXPECT_EQ(boxA.seen.size(), seenA) << "the server road never runs in the call";
    EXPECT_EQ(boxB.seen.size(), seenB);
    rt->Step();
  }
  WAIT_FOR(boxA.seen.size() == 8 && boxB.seen.size() == 8);
  EXPECT_EQ(boxA.seen, boxB.seen);

  // The direct road runs the sender's copy before returning, the others' at dispatch.
  a->As([&] { boxA.actions->RequestAction(boxA.id, false, {Value("now")}); });
  EXPECT_EQ(boxA.seen.back(), "\"now\"");
  WAIT_FOR(boxB.seen.size() == 9);
  EXPECT_EQ(boxB.seen.back(), "\"now\"");

  // A number not registered on the sending side sends nothing.
  b->As([&] {
    boxB.other = SyncActionId(77);
    boxB.actions->RegisterAction([&] { boxB.seen.push_back("other"); }, boxB.other);
  });
  a->As([&] { boxA.actions->RequestAction(SyncActionId(77), true, {}); });
  RunFor(0.5);
  EXPECT_EQ(boxB.seen.size(), 9u);

  // One player only: SendAction reaches b's copy, not a's.
  a->As([&] { boxA.actions->SendAction(PhotonManager::FindPlayer("ub"), boxA.id, {Value(int32_t(5))}); });
  WAIT_FOR(boxB.seen.size() == 10);
  EXPECT_EQ(boxB.seen.back(), "5");
  EXPECT_EQ(boxA.seen.size(), 9u);
}

TEST_F(TwoClientScenario, ThreeValuesTravelAsOneArrayAndResendsReachTheAskedPlayer) {
  std::vector<std::string> shapes;
  SyncActionId allA(boxA.id.id + 1), allB(boxB.id.id + 1);
  a->As([&] { boxA.actions->RegisterAction([] {}, allA); });
  b->As([&] {
    boxB.actions->RegisterAction([&](const Value& v) { shapes.push_back("a1 " + v.ToString()); }, allB);
    boxB.actions->RegisterAction([&](const Value& v, const Value& w) { shapes.push_back("a2 " + v.ToString() + " " + w.ToString()); },
                                 allB);
    boxB.actions->RegisterAction([&](const std::vector<Value>& all) { shapes.push_back("a3 " + std::to_string(all.size())); },
                                 allB);
  });
  a->As([&] { boxA.actions->RequestAction(allA, true, {Value(int32_t(1)), Value("two"), Value(3.0f)}); });
  WAIT_FOR(shapes.size() == 3);
  EXPECT_EQ(shapes, (std::vector<std::string>{"a1 1", "a2 1 \"two\"", "a3 3"}));
  EXPECT_TRUE(b->Logged("datas [1,\"two\",3f]")) << "sent as OnRecvMessageDatas";

  std::vector<int32_t> asked;
  b->As([&] { boxB.actions->onRecvResendAction = [&](SyncActionId& id) { asked.push_back(id.id); }; });
  a->As([&] { boxA.actions->RequestResendAction(PhotonManager::FindPlayer("ub"), boxA.id); });
  WAIT_FOR(asked.size() == 1);
  EXPECT_EQ(asked[0], boxB.id.id);
}

TEST_F(TwoClientScenario, OwnershipMovesAndBothCopiesFollow) {
  PhotonSyncChecker checkA(aNet->photonView()), checkB(bNet->photonView());
  EXPECT_TRUE(checkA.isMine() && checkA.isMasterClient());
  EXPECT_TRUE(checkB.isOther() && checkB.isMasterClient());
  aNet->TransferOwnership(2);
  WAIT_FOR(a->Logged("owner 2<-1 mine=0") && b->Logged("owner 2<-1 mine=1"));
  EXPECT_TRUE(checkA.isOther());
  EXPECT_TRUE(checkB.isMine());
  EXPECT_FALSE(checkB.isMasterClient()) << "b owns it now and is not the master";
  EXPECT_EQ(aNet->currentOwner->userId, "ub");
  // Named actions keep flowing through the transport whoever owns the view.
  b->As([&] { boxB.actions->RequestAction(boxB.id, true, {Value(int32_t(1))}); });
  WAIT_FOR(boxA.seen.size() == 1 && boxB.seen.size() == 1);
  // Now only b destroys it; a's copy goes with b's network destroy.
  aNet->Destroy();
  EXPECT_FALSE(aNet->destoryed);
  bNet->Destroy();
  WAIT_FOR(a->Logged("predestroy 1:1 mine=0"));
  EXPECT_TRUE(b->Logged("predestroy 1:1 mine=1"));
}

TEST_F(TwoClientScenario, ARaisedEventReachesBothInOrder) {
  std::vector<std::string> aSeen, bSeen;
  auto listener = [](std::vector<std::string>& out) {
    return [&out](const EventData& e) {
      if (e.code != static_cast<int>(PhotonEventCode::InGameFinishedNotice)) return;
      const auto* v = e.content.array();
      if (!v || v->size() != 3 || !(*v)[0].AsInt32() || !(*v)[1].AsBool() || !(*v)[2].AsInt64()) {
        out.push_back("malformed");
        return;
      }
      out.push_back(std::to_string(*(*v)[0].AsInt32()) + (*(*v)[1].AsBool() ? " clear " : " fail ") +
                    std::to_string(*(*v)[2].AsInt64()) + " from=" + std::to_string(e.sender));
    };
  };
  a->As([&] { PhotonEvent::AddCallback(listener(aSeen)); });
  b->As([&] { PhotonEvent::AddCallback(listener(bSeen)); });
  b->As([] {
    PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameFinishedNotice,
                                Value(Value::Array{Value(int32_t(11)), Value(true), Value(int64_t(65432))}));
  });
  a->As([] {
    PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameFinishedNotice,
                                Value(Value::Array{Value(int32_t(22)), Value(false), Value(int64_t(70000))}));
  });
  // A peer's content of the wrong shape is recognised by the listener, not trusted.
  b->As([] { PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameFinishedNotice, Value(Value::Array{Value("x")})); });
  WAIT_FOR(aSeen.size() == 3 && bSeen.size() == 3);
  EXPECT_EQ(aSeen, bSeen) << "every client scores from the same events in the same order";
  EXPECT_EQ(aSeen.back(), "malformed");
  EXPECT_EQ(std::count(aSeen.begin(), aSeen.end(), "11 clear 65432 from=2"), 1);
  EXPECT_EQ(std::count(aSeen.begin(), aSeen.end(), "22 fail 70000 from=1"), 1);
}

TEST_F(TwoClientScenario, TheGateRefusesWhileStoppedOrPausedAndHeldMessagesKeepTheirOrder) {
  // A finished match: b's calls stop, both roads, including its own copy.
  b->As([] { PhotonManager::isStopRpcMessages(true); });
  b->As([&] {
    boxB.actions->RequestAction(boxB.id, true, {Value(int32_t(1))});
    boxB.actions->RequestAction(boxB.id, false, {Value(int32_t(2))});
    EXPECT_FALSE(bNet->RPC("OnRpcPing", RpcTarget::All, {Value(int32_t(3))}));
  });
  EXPECT_TRUE(a->As([] { return PhotonManager::CanUseRpc(); })) << "a's gate is its own";
  RunFor(0.5);
  EXPECT_TRUE(boxA.seen.empty());
  EXPECT_TRUE(boxB.seen.empty());
  EXPECT_FALSE(a->Logged("ping 3 from=2"));
  b->As([] { PhotonManager::isMessageQueueRunning(true); });  // the next scene is ready
  b->As([&] { boxB.actions->RequestAction(boxB.id, true, {Value(int32_t(4))}); });
  WAIT_FOR(boxA.seen.size() == 1 && boxB.seen.size() == 1);

  // a pauses around a scene change: its own requests are dropped, b's are held in order.
  a->As([] { PhotonManager::isMessageQueueRunning(false); });
  a->As([&] { boxA.actions->RequestAction(boxA.id, true, {Value(int32_t(5))}); });
  b->As([&] {
    boxB.actions->RequestAction(boxB.id, true, {Value(int32_t(6))});
    boxB.actions->RequestAction(boxB.id, true, {Value(int32_t(7))});
  });
  WAIT_FOR(boxB.seen.size() == 3);
  RunFor(1.0);
  EXPECT_EQ(boxA.seen.size(), 1u) << "nothing applied while paused";
  a->As([] { PhotonManager::isMessageQueueRunning(true); });
  WAIT_FOR(boxA.seen.size() == 3);
  EXPECT_EQ(boxA.seen, boxB.seen);
  EXPECT_EQ(boxA.seen, (std::vector<std::string>{"4", "6", "7"}));
}

}  // namespace
}  // namespace netgame
