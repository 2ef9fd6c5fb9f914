// The networked component base: ownership tests, the gated remote calls, ownership hand-over,
// destroying once and the right way, owner-change and pre-destroy hooks; raised events.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "game/network/photon_event.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

// Two clients in one process meet in a room and each holds its own copy of the same networked
// object, reached through aObj and bObj. The fixture's SetUp makes the clients but joins nothing,
// so a test that needs a room calls SetUpRoom first, which fills both references. Tests then act
// on one copy, let the network run with WAIT_FOR or RunFor, and read the effect on the other from
// its client's log. Since a is first in the room it has actor number 1 and is the master, while b
// is number 2, and the expected log texts rest on that.
class PhotonObjectTest : public NetTest {
 protected:
  // a hosts, b joins; a instantiates one connector and b has its copy.
  void SetUpRoom(bool roomObject = false) {
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
    engine::SceneObject* o = a->As([&] {
      return roomObject ? PhotonManager::InstantiateRoomObject("Connector", {1, 2, 3}, {})
                        : PhotonManager::Instantiate("Connector", {1, 2, 3}, {});
    });
    ASSERT_NE(o, nullptr);
    aObj = o->GetComponent<TestNetObject>();
    // The copy reaches b over the network, so the lookup by view id below has to wait until b's
    // factory has made it.
    ASSERT_TRUE(RunUntil([&] { return b->factory.made == 1; }));
    // The view id is the same number on both clients, which is how an id read from a's object
    // finds b's copy.
    const auto id = PhotonManager::ObjectToViewId(o);
    engine::SceneObject* copy = b->As([&] { return PhotonManager::ViewIdToObject(id); });
    ASSERT_NE(copy, nullptr);
    bObj = copy->GetComponent<TestNetObject>();
  }

  void SetUp() override {
    NetTest::SetUp();
    a = &NewClient("ua");
    b = &NewClient("ub");
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
  // Empty until SetUpRoom has run.
  engine::Ref<TestNetObject> aObj, bObj;
};

TEST_F(PhotonObjectTest, WithoutANetworkTheCopyIsSelfButNeitherMineNorOther) {
  engine::SceneObject* o = engine::SceneObject::Create("Loose");
  o->AddComponent<NetworkView>();
  auto* c = o->AddComponent<TestNetObject>();
  engine::Ref<engine::SceneObject> ref(o);
  EXPECT_FALSE(c->isSync());
  EXPECT_FALSE(c->isMine());
  EXPECT_FALSE(c->isOther());
  // isSelf is the looser test: it also holds with no network, where isMine and isOther are both
  // false.
  EXPECT_TRUE(c->isSelf());
  EXPECT_EQ(c->ownerUserId(), "");
  EXPECT_FALSE(c->RPC("OnRpcPing", RpcTarget::All, {Value(int32_t(1))})) << "no view: dropped";
  c->Destroy();
  // Destroy marks the component at once, but the object is gone after the next Step. From there c
  // must not be read, so the test asks the Ref instead.
  EXPECT_TRUE(c->destoryed);
  rt->Step();
  EXPECT_FALSE(ref) << "destroyed locally";
}

TEST_F(PhotonObjectTest, OwnershipAsEachClientSeesIt) {
  SetUpRoom();
  EXPECT_TRUE(aObj->isSync() && aObj->isMine() && aObj->isSelf() && !aObj->isOther());
  EXPECT_TRUE(bObj->isSync() && !bObj->isMine() && !bObj->isSelf() && bObj->isOther());
  EXPECT_EQ(aObj->ownerUserId(), "ua");
  EXPECT_EQ(bObj->ownerUserId(), "ua");
  ASSERT_TRUE(aObj->currentOwner && bObj->currentOwner);
  EXPECT_EQ(aObj->currentOwner->actorNumber, 1);
  EXPECT_EQ(bObj->currentOwner->actorNumber, 1) << "set when the view was bound";
  // The queries are those of the client that made the view, whatever the current statics.
  EXPECT_TRUE(aObj->isMaster());
  EXPECT_FALSE(bObj->isMaster());
  // The x of 1 comes from the {1, 2, 3} given when a made the object, so the spawn position
  // travelled with it.
  EXPECT_EQ(bObj->photonView()->transform()->position().x, 1.0f);
}

TEST_F(PhotonObjectTest, ARoomObjectReportsTheMastersUserId) {
  SetUpRoom(true);
  EXPECT_TRUE(aObj->photonView()->isRoomObject());
  // With no owner to ask, the id falls back to that of the master, here a.
  EXPECT_EQ(bObj->ownerUserId(), "ua");
  EXPECT_FALSE(bObj->currentOwner) << "a room object has no owner";
  EXPECT_TRUE(aObj->isMine()) << "the master controls it";
}

TEST_F(PhotonObjectTest, RemoteCallsGoOutOnlyThroughTheGate) {
  SetUpRoom();
  ASSERT_TRUE(aObj->RPC("OnRpcPing", RpcTarget::Others, {Value(int32_t(1))}));
  WAIT_FOR(b->Logged("ping 1 from=1"));

  a->As([] { PhotonManager::isStopRpcMessages(true); });
  EXPECT_FALSE(aObj->CanUseRpc());
  EXPECT_FALSE(aObj->RPC("OnRpcPing", RpcTarget::Others, {Value(int32_t(2))}));
  // The same value goes through the overload that takes a player, so both ways of sending are held
  // to the gate.
  EXPECT_FALSE(aObj->RPC("OnRpcPing", b->As([] { return PhotonManager::localPlayer(); }), {Value(int32_t(2))}));
  EXPECT_TRUE(bObj->CanUseRpc()) << "b's own gate is open";
  // With the stop flag cleared by this call, the refusal of ping 3 below is due to the pause
  // alone.
  a->As([] { PhotonManager::isMessageQueueRunning(false); });  // clears the stop flag, pauses dispatch
  EXPECT_FALSE(aObj->RPC("OnRpcPing", RpcTarget::Others, {Value(int32_t(3))}));
  a->As([] { PhotonManager::isMessageQueueRunning(true); });
  ASSERT_TRUE(aObj->RPC("OnRpcPing", RpcTarget::Others, {Value(int32_t(4))}));
  WAIT_FOR(b->Logged("ping 4 from=1"));
  // Pings 2 and 3 would have gone out before 4, so they are looked for after 4 has arrived.
  EXPECT_FALSE(b->Logged("ping 2 from=1"));
  EXPECT_FALSE(b->Logged("ping 3 from=1"));

  // A peer's wrong kinds never reach the handler.
  engine::LogCapture logs;
  // The sender does not check kinds, so this call succeeds and it is the receiving side that drops
  // the string.
  ASSERT_TRUE(aObj->RPC("OnRpcPing", RpcTarget::Others, {Value("five")}));
  RunFor(0.5);
  EXPECT_TRUE(logs.Contains("Net.Rpc > OnRpcPing argument 0 is string, expects int32; dropped"));
  // The two are pings 1 and 4.
  EXPECT_EQ(b->Count("ping"), 2u);
}

TEST_F(PhotonObjectTest, TransferAndTakeOverRaiseTheOwnerHookEverywhere) {
  SetUpRoom();
  // To the current owner: nothing goes out (a transfer that did would raise the hook on
  // every client, changed or not).
  aObj->TransferOwnership(1);
  // There is no event to wait for when nothing should happen, so time is simply allowed to pass.
  RunFor(0.5);
  EXPECT_EQ(a->Count("owner"), 0u);
  EXPECT_EQ(b->Count("owner"), 0u);

  aObj->TransferOwnership(2);
  // The text reads new owner, then old owner, then whether the logging copy is now its client's
  // own.
  WAIT_FOR(a->Logged("owner 2<-1 mine=0") && b->Logged("owner 2<-1 mine=1"));
  EXPECT_EQ(aObj->currentOwner->actorNumber, 2);
  EXPECT_EQ(bObj->currentOwner->actorNumber, 2);
  EXPECT_TRUE(bObj->isMine());
  EXPECT_TRUE(aObj->isOther());
  EXPECT_EQ(aObj->ownerUserId(), "ub");

  bObj->RequestOwnership();  // b already controls it: nothing
  aObj->RequestOwnership();  // a takes it back
  WAIT_FOR(a->Logged("owner 1<-2 mine=1") && b->Logged("owner 1<-2 mine=0"));
  // One for 2<-1 and one for 1<-2. A third would mean that b's needless request had gone out after
  // all.
  EXPECT_EQ(b->Count("owner"), 2u);
}

TEST_F(PhotonObjectTest, DestroyGoesOverTheNetworkOnceWithTheHookEverywhere) {
  SetUpRoom();
  // Taken before the destroy, so that the test can still ask afterwards whether the objects exist.
  engine::Ref<engine::SceneObject> aGo(aObj->gameObject()), bGo(bObj->gameObject());
  bObj->Destroy();  // another client's copy: nothing
  EXPECT_FALSE(bObj->destoryed);
  aObj->Destroy();
  EXPECT_TRUE(aObj->destoryed);
  // Tested before the network has run again, which shows that the hook runs inside Destroy.
  EXPECT_TRUE(a->Logged("predestroy 1:1 mine=1")) << "the caller's copy goes in the call";
  engine::LogCapture logs;
  aObj->Destroy();  // once
  WAIT_FOR(b->Logged("predestroy 1:1 mine=0"));
  EXPECT_EQ(a->Count("predestroy"), 1u);
  // A second destroy sent over the network would name a view already gone and leave this line in
  // the log.
  EXPECT_FALSE(logs.Contains("Destroy of unknown view"));
  rt->Step();
  EXPECT_FALSE(aGo);
  EXPECT_FALSE(bGo);
}

TEST_F(PhotonObjectTest, DestroyWhileTheDispatchIsPausedIsLocalOnly) {
  SetUpRoom();
  engine::Ref<engine::SceneObject> aGo(aObj->gameObject()), bGo(bObj->gameObject());
  a->As([] { PhotonManager::isMessageQueueRunning(false); });
  aObj->Destroy();
  EXPECT_TRUE(aObj->destoryed);
  // Dispatch is resumed so that a destroy merely queued during the pause would still get through
  // and fail the checks below.
  a->As([] { PhotonManager::isMessageQueueRunning(true); });
  RunFor(0.5);
  EXPECT_FALSE(aGo);
  EXPECT_TRUE(bGo) << "the others keep their copies";
  EXPECT_FALSE(a->Logged("predestroy 1:1 mine=1")) << "the engine's own destroy runs no network hook";
  EXPECT_FALSE(b->Logged("predestroy 1:1 mine=0"));
}

TEST_F(PhotonObjectTest, AnInactiveObjectIsNotNetworkDestroyed) {
  SetUpRoom();
  aObj->photonView()->gameObject()->SetActive(false);
  aObj->Destroy();
  // The mark stays unset, so the refused call does not count as the one destroy.
  EXPECT_FALSE(aObj->destoryed);
  RunFor(0.3);
  EXPECT_FALSE(b->Logged("predestroy 1:1 mine=0"));
}

TEST_F(PhotonObjectTest, RoomCallbacksReachEnabledComponentsOfTheirClient) {
  SetUpRoom();
  GameClient& c = NewClient("uc");
  ASSERT_TRUE(IntoRoomOf(c, *a));
  WAIT_FOR(a->Logged("object saw entered uc") && b->Logged("object saw entered uc"));
  EXPECT_EQ(a->Count("object saw entered uc"), 1u) << "only the client that made the view";
  bObj->enabled(false);
  GameClient& d = NewClient("ud");
  ASSERT_TRUE(IntoRoomOf(d, *a));
  WAIT_FOR(a->Logged("object saw entered ud"));
  // a has heard of the join by now; b gets a little longer before its silence is taken as proof.
  RunFor(0.2);
  EXPECT_FALSE(b->Logged("object saw entered ud")) << "disabled components hear nothing";
  // The object still belongs to a; what is cleared is the disabled copy's own record of the owner.
  EXPECT_FALSE(bObj->currentOwner) << "cleared on disable";
}

TEST_F(PhotonObjectTest, RaisedEventsReachListenersInOrderOnlyWhileConnected) {
  std::vector<std::string> aSeen, bSeen;
  EXPECT_FALSE(PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameSendChat, Value())) << "not connected";
  a->As([&] { PhotonEvent::AddCallback([&](const EventData& e) { aSeen.push_back("1:" + std::to_string(e.code)); }); });
  // Kept so that this one listener can be removed later while the first stays.
  engine::EventToken second;
  b->As([&] {
    PhotonEvent::AddCallback([&](const EventData& e) {
      // Check the content's kinds: it comes from a peer.
      const auto* arr = e.content.array();
      // The order of the tests matters: the size is known to be 3 before element 1 is read, and
      // that element is known to be a string before it is dereferenced.
      if (!arr || arr->size() != 3 || !(*arr)[1].string()) return bSeen.push_back("bad");
      bSeen.push_back("first " + std::to_string(e.code) + " " + *(*arr)[1].string() + " from=" + std::to_string(e.sender));
    });
    second = PhotonEvent::AddCallback([&](const EventData&) { bSeen.push_back("second"); });
  });
  SetUpRoom();
  const Value chat(Value::Array{Value(int32_t(42)), Value("hi"), Value(int32_t(7))});
  ASSERT_TRUE(b->As([&] { return PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameSendChat, chat); }));
  // One entry for a's single listener and two for b's pair, since b also receives what it sends.
  WAIT_FOR(aSeen.size() == 1 && bSeen.size() == 2);
  // The 1 is the prefix this listener writes, and the 3 is the event code.
  EXPECT_EQ(aSeen[0], "1:3");
  EXPECT_EQ(bSeen, (std::vector<std::string>{"first 3 hi from=2", "second"})) << "the sender's own echo, in order";
  b->As([&] { EXPECT_TRUE(PhotonEvent::RemoveCallback(second)); });
  ASSERT_TRUE(b->As([&] { return PhotonEvent::SendRaiseEvent(PhotonEventCode::InGameSendChat, Value(int32_t(1))); }));
  WAIT_FOR(aSeen.size() == 2 && bSeen.size() == 3);
  // A bare int32 is no array, so the first listener records "bad". Had the second still been
  // registered, "second" would be the last entry.
  EXPECT_EQ(bSeen.back(), "bad");
}

}  // namespace
}  // namespace netgame
