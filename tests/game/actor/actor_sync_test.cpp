// The actor's network facade: ownership answers and named actions offline and in a room of two
// clients on the in-process room server, rebinding, and ownership requests before and after the
// binding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "game/actor/actor_sync.h"
#include "game/network/photon_sync_message.h"
#include "game/network/sync_action_id.h"
#include "tests/game/network/net_test_support.h"

namespace {

using namespace netgame;

// One client's copy of an actor: its facade and a "punch" action that records what it ran.
struct ActorCopy {
  engine::Ref<engine::SceneObject> root;
  engine::Ref<ActorSync> sync;
  SyncActionId punch;
  std::vector<std::string> ran;

  void Make(const std::string& name) {
    engine::SceneObject* o = engine::SceneObject::Create(name);
    engine::SceneObject* hand = engine::SceneObject::Create("Hand", o->transform());
    root = o;
    sync = o->AddComponent<ActorSync>();
    punch = SyncActionId(hand->transform(), "SyncBeginAction.punch", o->transform());
    sync->RegisterSyncAction([this](const Value& v) { ran.push_back(v.ToString()); }, punch);
  }
  // What the sync connector does when it binds the copy to its view.
  void Bind(engine::SceneObject* connector) {
    sync->ConnectNetwork(connector->GetComponent<NetworkView>());
    connector->GetComponent<PhotonSyncMessage>()->recvTarget(sync->syncAction());
  }
};

class ActorSyncOffline : public NetTest {};

TEST_F(ActorSyncOffline, TheLocalCopyOwnsAndRunsRequestsAtOnceExactlyOnce) {
  ActorCopy actor;
  actor.Make("Actor");
  EXPECT_FALSE(actor.sync->isConnected());
  EXPECT_FALSE(actor.sync->isSync());
  EXPECT_TRUE(actor.sync->isMine());
  EXPECT_FALSE(actor.sync->isOther());
  EXPECT_TRUE(actor.sync->ContainsSyncAction(actor.punch));

  actor.sync->RequestSyncAction(actor.punch, {Value(int32_t(1))});
  EXPECT_EQ(actor.ran, std::vector<std::string>{"1"}) << "no server to wait for";
  actor.sync->RequestFastSyncAction(actor.punch, {Value(int32_t(2))});
  rt->RunFrames(3);
  EXPECT_EQ(actor.ran, (std::vector<std::string>{"1", "2"}));

  // Without a network: nothing to send to and no one to ask.
  actor.sync->SendSyncAction(nullptr, actor.punch, {Value(int32_t(3))});
  actor.sync->RequestResendAction(actor.punch);
  actor.sync->RequestOwnership();
  rt->RunFrames(3);
  EXPECT_EQ(actor.ran.size(), 2u);

  // An id that is not registered here is dropped.
  SyncActionId stranger(actor.punch.id + 1);
  actor.sync->RequestSyncAction(stranger, {});
  EXPECT_EQ(actor.ran.size(), 2u);
  actor.sync->UnregisterSyncAction(actor.punch);
  EXPECT_FALSE(actor.sync->ContainsSyncAction(actor.punch));
  actor.sync->RequestSyncAction(actor.punch, {Value(int32_t(4))});
  EXPECT_EQ(actor.ran.size(), 2u);
}

// Two clients; a owns the connector (a's view), each has its copy of the actor.
class ActorSyncInRoom : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    a = &NewClient("ua");
    b = &NewClient("ub");
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
    aConnector = a->As([] { return PhotonManager::Instantiate("Connector", {}, {}); });
    ASSERT_NE(aConnector.get(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return b->factory.made == 1; }));
    bConnector = b->As([&] { return PhotonManager::ViewIdToObject(PhotonManager::ObjectToViewId(aConnector.get())); });
    ASSERT_NE(bConnector.get(), nullptr);
    a->As([&] { actorA.Make("Actor.ua"); });
    b->As([&] { actorB.Make("Actor.ub"); });
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
  engine::Ref<engine::SceneObject> aConnector, bConnector;
  ActorCopy actorA, actorB;
};

TEST_F(ActorSyncInRoom, TheServerRoadRunsTheRequesterAtTheEchoTheFastRoadAtOnce) {
  actorA.Bind(aConnector.get());
  actorB.Bind(bConnector.get());
  EXPECT_TRUE(actorA.sync->isSync() && actorA.sync->isMine() && !actorA.sync->isOther());
  EXPECT_TRUE(actorB.sync->isSync() && !actorB.sync->isMine() && actorB.sync->isOther());

  a->As([&] { actorA.sync->RequestSyncAction(actorA.punch, {Value(int32_t(1))}); });
  EXPECT_TRUE(actorA.ran.empty()) << "the requester waits for the server's order like everyone";
  WAIT_FOR(actorA.ran.size() == 1 && actorB.ran.size() == 1);

  a->As([&] { actorA.sync->RequestFastSyncAction(actorA.punch, {Value(int32_t(2))}); });
  EXPECT_EQ(actorA.ran.size(), 2u) << "the fast road runs the requester in the call";
  EXPECT_EQ(actorB.ran.size(), 1u);
  WAIT_FOR(actorB.ran.size() == 2);

  // Any copy may request; every copy runs the same steps in the same order.
  b->As([&] { actorB.sync->RequestSyncAction(actorB.punch, {Value(int32_t(3))}); });
  a->As([&] { actorA.sync->RequestSyncAction(actorA.punch, {Value(int32_t(4))}); });
  WAIT_FOR(actorA.ran.size() == 4 && actorB.ran.size() == 4);
  EXPECT_EQ(actorA.ran, actorB.ran);

  // One player's copy only; and a resend asked by the copy that does not own the actor.
  a->As([&] { actorA.sync->SendSyncAction(PhotonManager::FindPlayer("ub"), actorA.punch, {Value(int32_t(5))}); });
  WAIT_FOR(actorB.ran.size() == 5);
  EXPECT_EQ(actorA.ran.size(), 4u);
  std::vector<int32_t> resends;
  actorA.sync->syncAction()->onRecvResendAction = [&](SyncActionId& id) { resends.push_back(id.id); };
  actorB.sync->syncAction()->onRecvResendAction = [&](SyncActionId& id) { resends.push_back(-id.id); };
  b->As([&] { actorB.sync->RequestResendAction(actorB.punch); });
  a->As([&] { actorA.sync->RequestResendAction(actorA.punch); });  // the owner asks no one
  WAIT_FOR(!resends.empty());
  RunFor(0.5);
  EXPECT_EQ(resends, std::vector<int32_t>{actorA.punch.id});
}

TEST_F(ActorSyncInRoom, RebindingTheSameViewKeepsTheActionsAndANewViewRepointsThem) {
  actorA.Bind(aConnector.get());
  PhotonSyncAction* actions = actorA.sync->syncAction();
  PhotonSyncMessage* messenger = aConnector->GetComponent<PhotonSyncMessage>();
  EXPECT_EQ(actions->messenger(), messenger);

  // Something re-routed the registry meanwhile: the same view again must not undo it.
  actions->messenger(nullptr);
  actorA.sync->ConnectNetwork(aConnector->GetComponent<NetworkView>());
  EXPECT_EQ(actions->messenger(), nullptr);

  actorA.sync->ConnectNetwork(nullptr);
  EXPECT_FALSE(actorA.sync->isSync());
  EXPECT_TRUE(actorA.sync->isMine()) << "unbound counts as owned";
  actorA.sync->ConnectNetwork(aConnector->GetComponent<NetworkView>());
  EXPECT_EQ(actorA.sync->syncAction(), actions) << "one registry for the object's whole life";
  EXPECT_EQ(actions->messenger(), messenger);
  EXPECT_TRUE(actorA.sync->ContainsSyncAction(actorA.punch)) << "registrations survive rebinding";

  // The loader's callbacks are the same three bindings.
  actorA.sync->OnSyncEnd();
  EXPECT_EQ(actions->messenger(), nullptr);
  actorA.sync->OnSyncSwitchOwner(aConnector->GetComponent<NetworkView>());
  EXPECT_EQ(actions->messenger(), messenger);
}

TEST_F(ActorSyncInRoom, OwnershipAskedBeforeTheBindingIsRequestedOnceBound) {
  b->As([&] { actorB.sync->RequestOwnership(); });
  RunFor(0.5);
  EXPECT_FALSE(a->Logged("owner 2<-1 mine=0")) << "nothing to ask for before the binding";
  actorB.Bind(bConnector.get());
  EXPECT_TRUE(actorB.sync->isOther());
  WAIT_FOR(a->Logged("owner 2<-1 mine=0") && b->Logged("owner 2<-1 mine=1"));
  EXPECT_TRUE(actorB.sync->isMine());

  // Bound and another's: asked at once. Already the owner: nothing.
  actorA.Bind(aConnector.get());
  EXPECT_TRUE(actorA.sync->isOther());
  a->As([&] { actorA.sync->RequestOwnership(); });
  WAIT_FOR(a->Logged("owner 1<-2 mine=1"));
  const size_t changes = a->Count("owner ");
  a->As([&] { actorA.sync->RequestOwnership(); });
  RunFor(0.5);
  EXPECT_EQ(a->Count("owner "), changes);
}

}  // namespace
