// The sync connector and loader pair with the content's network templates, on the in-process
// room server: the master makes connectors, every copy binds its local object by sync id,
// pending connectors wait for their object and give up after 10 s, late joiners get one start
// call per owned connector, owners are handed over, and idle connectors are reused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "game/actor/actor_sync.h"
#include "game/network/photon_sync_animator.h"
#include "game/network/photon_sync_connector.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "game/network/sync_loader_callback.h"
#include "game/presentation/scene_loader_hooks.h"
#include "game/presentation/scene_loading_manager.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

// Records what a local object hears from its loader.
class SyncProbe : public engine::Behaviour, public ISyncLoaderCallback {
 public:
  int starts = 0, ends = 0, switches = 0;
  std::vector<std::string> entered;
  void OnSyncStart(NetworkView*) override { ++starts; }
  void OnSyncEnd() override { ++ends; }
  void OnSyncSwitchOwner(NetworkView*) override { ++switches; }
  void OnSyncPlayerEntered(const Player& player) override { entered.push_back(player.userId); }
};

// One client's copy of a stage gimmick.
struct Gimmick {
  engine::Ref<engine::SceneObject> object;
  engine::Ref<PhotonSyncLoader> loader;
  engine::Ref<SyncProbe> probe;

  ActorSync* facade() const { return object->GetComponent<ActorSync>(); }
  PhotonSyncConnector* connector() const {
    NetworkView* v = loader->photonView();
    return v ? v->GetComponent<PhotonSyncConnector>() : nullptr;
  }
};

class SyncConnectorTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    a = &Client("ua");
    b = &Client("ub");
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
  }

  // A client that makes its views from the content's templates.
  GameClient& Client(const std::string& userId) {
    GameClient& c = NewClient(userId);
    c->netObjectFactory = nullptr;
    return c;
  }

  // A local object with a sync id and a loader, made as `c` (a scene object of that client).
  static Gimmick Make(GameClient& c, int32_t syncId, int32_t ownerId = 0) {
    return c.As([&] {
      engine::SceneObject* o = engine::SceneObject::Create("Gimmick." + c.userId + "." + std::to_string(syncId));
      o->SetActive(false);
      o->AddComponent<PhotonSyncId>()->value = syncId;
      PhotonSyncLoader* loader = o->AddComponent<PhotonSyncLoader>();
      loader->photonConnectName = "gimmickSyncConnector";
      loader->ownerId = ownerId;
      SyncProbe* probe = o->AddComponent<SyncProbe>();
      o->SetActive(true);
      return Gimmick{o, loader, probe};
    });
  }

  // The connectors whose views this client made (in its own world).
  static std::vector<PhotonSyncConnector*> ConnectorsOf(GameClient& c) {
    std::vector<PhotonSyncConnector*> out;
    for (PhotonSyncConnector* x : c.As([] { return engine::FindObjectsOfType<PhotonSyncConnector>(); })) {
      NetworkView* v = x->photonView();
      if (v && v->manager() == c.get()) out.push_back(x);
    }
    return out;
  }

  static PhotonSyncConnector* ConnectorFor(GameClient& c, int32_t syncId) {
    for (PhotonSyncConnector* x : ConnectorsOf(c))
      if (x->currentSyncId == syncId) return x;
    return nullptr;
  }

  static int32_t ActorOf(GameClient& c) {
    return c.As([] { return PhotonManager::actorNumber(); });
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
};

TEST_F(SyncConnectorTest, TheMasterMakesTheConnectorAndEveryCopyBindsItsObject) {
  Gimmick ga = Make(*a, 1001);
  Gimmick gb = Make(*b, 1001);
  WAIT_FOR(ga.loader->isReady() && gb.loader->isReady());
  ASSERT_EQ(ConnectorsOf(*a).size(), 1u);
  ASSERT_EQ(ConnectorsOf(*b).size(), 1u) << "b's loader made nothing; it bound the master's";
  EXPECT_EQ(ga.probe->starts, 1);
  EXPECT_EQ(gb.probe->starts, 1);
  EXPECT_FALSE(ga.loader->connectRequest());
  EXPECT_TRUE(gb.loader->isSynced());

  // The facade was added and bound: the master's copy drives the room object.
  ASSERT_NE(ga.facade(), nullptr);
  ASSERT_NE(gb.facade(), nullptr);
  EXPECT_TRUE(ga.facade()->isMine());
  EXPECT_TRUE(gb.facade()->isOther());

  // Named actions reach both local objects through the connector's transport.
  std::vector<std::string> seenA, seenB;
  engine::SceneObject* leverA = engine::SceneObject::Create("Lever", ga.object->transform());
  engine::SceneObject* leverB = engine::SceneObject::Create("Lever", gb.object->transform());
  SyncActionId idA(leverA->transform(), "switch", ga.object->transform());
  SyncActionId idB(leverB->transform(), "switch", gb.object->transform());
  ga.facade()->RegisterSyncAction([&](const Value& v) { seenA.push_back(v.ToString()); }, idA);
  gb.facade()->RegisterSyncAction([&](const Value& v) { seenB.push_back(v.ToString()); }, idB);
  gb.facade()->RequestSyncAction(idB, {Value(int32_t(7))});
  WAIT_FOR(seenA.size() == 1 && seenB.size() == 1);
  EXPECT_EQ(seenA, seenB);
}

TEST_F(SyncConnectorTest, OnlyTheMasterMakesConnectorsAndANewMasterTakesOverWaitingLoaders) {
  Gimmick gb = Make(*b, 2002);
  RunFor(1.0);
  EXPECT_TRUE(ConnectorsOf(*a).empty());
  EXPECT_TRUE(ConnectorsOf(*b).empty());
  EXPECT_TRUE(gb.loader->connectRequest());
  EXPECT_FALSE(gb.loader->isSynced());

  a->As([] { PhotonManager::SetMasterClient(PhotonManager::FindPlayer("ub")); });
  WAIT_FOR(gb.loader->isReady());
  EXPECT_EQ(ConnectorsOf(*b).size(), 1u);
  EXPECT_TRUE(gb.facade()->isMine());
  WAIT_FOR(ConnectorsOf(*a).size() == 1);
}

TEST_F(SyncConnectorTest, AStartBeforeTheObjectBindsWhenItAppearsAndGivesUpAfterTenSeconds) {
  engine::LogCapture log;
  Gimmick ga = Make(*a, 3003);
  WAIT_FOR(ga.loader->isReady() && ConnectorFor(*b, 3003) != nullptr);
  PhotonSyncConnector* pending = ConnectorFor(*b, 3003);
  RunFor(3.0);
  EXPECT_FALSE(pending->isSynced());
  EXPECT_EQ(pending->currentSyncId, 3003);
  Gimmick gb = Make(*b, 3003);
  WAIT_FOR(gb.loader->isReady());
  EXPECT_EQ(pending->currentSyncLoader.get(), gb.loader.get());
  EXPECT_EQ(gb.probe->starts, 1);

  // An object that never appears: the connector gives up after 10 s and becomes empty.
  Gimmick lonely = Make(*a, 3004);
  WAIT_FOR(lonely.loader->isReady() && ConnectorFor(*b, 3004) != nullptr);
  engine::Ref<PhotonSyncConnector> waiting(ConnectorFor(*b, 3004));
  RunFor(9.0);
  EXPECT_EQ(waiting->currentSyncId, 3004);
  EXPECT_FALSE(log.Contains("Sync Connect Timeout."));
  RunFor(1.5);
  EXPECT_TRUE(waiting->IsEmpty());
  EXPECT_EQ(log.Count("Sync Connect Timeout. > 3004, name:"), 1u) << log.Dump();
  // Too late now: the object stays local here until a new start arrives.
  Gimmick late = Make(*b, 3004);
  RunFor(0.5);
  EXPECT_FALSE(late.loader->isReady());
  EXPECT_TRUE(late.facade() == nullptr || late.facade()->isMine());
}

TEST_F(SyncConnectorTest, AnEndForAPendingConnectorDoesNotStopItsLaterBinding) {
  Gimmick ga = Make(*a, 4004);
  WAIT_FOR(ga.loader->isReady() && ConnectorFor(*b, 4004) != nullptr);
  engine::Ref<PhotonSyncConnector> aConnector(ga.connector());
  engine::Ref<PhotonSyncConnector> bConnector(ConnectorFor(*b, 4004));
  ga.loader->enabled(false);  // the gimmick gives its pooled connector back
  EXPECT_TRUE(aConnector->IsEmpty());
  EXPECT_FALSE(ga.loader->isSynced());
  EXPECT_EQ(ga.probe->ends, 1);
  RunFor(0.5);
  EXPECT_EQ(bConnector->currentSyncId, 4004) << "still waiting for its object";
  Gimmick gb = Make(*b, 4004);
  WAIT_FOR(gb.loader->isReady());
  EXPECT_EQ(bConnector->currentSyncLoader.get(), gb.loader.get());
}

TEST_F(SyncConnectorTest, ALateJoinerGetsOneStartPerOwnedConnectorWithAnId) {
  engine::LogCapture log;
  Gimmick a1 = Make(*a, 5001), a2 = Make(*a, 5002), a3 = Make(*a, 5003);
  Gimmick b1 = Make(*b, 5001);
  WAIT_FOR(a1.loader->isReady() && a2.loader->isReady() && a3.loader->isReady() && b1.loader->isReady());
  a3.loader->enabled(false);  // its connector is empty now
  RunFor(0.5);

  GameClient& c = Client("uc");
  Gimmick c1 = Make(c, 5001), c2 = Make(c, 5002), c3 = Make(c, 5003);
  ASSERT_TRUE(IntoRoomOf(c, *a));
  WAIT_FOR(c1.loader->isReady() && c2.loader->isReady());
  RunFor(2.0);
  EXPECT_EQ(ConnectorsOf(c).size(), 3u) << "every connector is replayed to the joiner";
  EXPECT_EQ(c1.probe->starts, 1);
  EXPECT_EQ(c2.probe->starts, 1);
  EXPECT_EQ(c1.probe->ends + c2.probe->ends, 0) << "a second start would have rebound them";
  EXPECT_EQ(c3.probe->starts, 0) << "an empty connector announces nothing";
  // Bound copies hear of the newcomer, whoever owns them.
  EXPECT_EQ(a1.probe->entered, std::vector<std::string>{"uc"});
  EXPECT_EQ(b1.probe->entered, std::vector<std::string>{"uc"});
  EXPECT_TRUE(a3.probe->entered.empty());
  EXPECT_FALSE(log.Contains("refused from")) << "only the connectors' owners sent anything";
}

// A bound connector points its streams at the local object: its placement follows the owner's
// copy, its animator (on a child) is the one the animator stream plays; unbinding lets go.
TEST_F(SyncConnectorTest, TheStreamsFollowTheBoundObjectAndLetGoWhenUnbound) {
  auto withModel = [](GameClient& c, Gimmick& g) {
    return c.As([&] {
      engine::SceneObject* model = engine::SceneObject::Create("Model");
      model->transform()->SetParent(g.object->transform(), false);
      return model->AddComponent<engine::Animator>();
    });
  };
  Gimmick ga = Make(*a, 5201), gb = Make(*b, 5201);
  engine::Animator* animA = withModel(*a, ga);
  engine::Animator* animB = withModel(*b, gb);
  WAIT_FOR(ga.loader->isReady() && gb.loader->isReady());
  ASSERT_NE(ga.connector()->GetComponent<PhotonSyncAnimator>(), nullptr);
  EXPECT_EQ(ga.connector()->GetComponent<PhotonSyncAnimator>()->target(), animA);
  EXPECT_EQ(gb.connector()->GetComponent<PhotonSyncAnimator>()->target(), animB);

  // The master's client controls the room object: b's copy follows a's.
  const engine::Vector3 far(9.0f, 0.0f, 4.0f);
  ga.object->transform()->position(far);
  WAIT_FOR(engine::Vector3::Distance(gb.object->transform()->position(), far) < 0.01f);

  engine::Ref<PhotonSyncConnector> onB(gb.connector());
  ga.loader->enabled(false);
  WAIT_FOR(!onB->isSynced());
  EXPECT_EQ(onB->GetComponent<PhotonSyncAnimator>()->target(), nullptr);
  ga.object->transform()->position(engine::Vector3(-9.0f, 0.0f, 0.0f));
  RunFor(1.0);
  EXPECT_LT(engine::Vector3::Distance(gb.object->transform()->position(), far), 0.01f) << "no longer followed";
}

// A preload hook that keeps the loading screen in its tear-down phase while `hold` is set.
class HoldTearDown : public engine::Behaviour, public ILoadingScenePreload {
 public:
  bool hold = true;
  bool OnLoadingScenePreload() override { return hold; }
};

// While the loading screen tears the old scene down, connectors neither announce themselves to a
// newcomer nor tell their objects about it: those objects are on their way out.
TEST_F(SyncConnectorTest, WhileTheOldSceneIsTornDownConnectorsIgnoreRoomEvents) {
  Gimmick a1 = Make(*a, 5101);
  Gimmick b1 = Make(*b, 5101);
  WAIT_FOR(a1.loader->isReady() && b1.loader->isReady());

  engine::SceneObject* screen = engine::SceneObject::Create("LoadingScreen");
  screen->SetActive(false);
  HoldTearDown* hook = screen->AddComponent<HoldTearDown>();
  SceneLoadingManager* loading = screen->AddComponent<SceneLoadingManager>();
  loading->isViaDummy = false;
  screen->SetActive(true);
  SceneLoadingManager::_instance = loading;
  loading->LoadScene({"nowhere"}, 0.0f, nullptr);
  ASSERT_TRUE(SceneLoadingManager::isDeleting());

  GameClient& c = Client("uc");
  Gimmick c1 = Make(c, 5101);
  ASSERT_TRUE(IntoRoomOf(c, *a));
  RunFor(1.0);
  EXPECT_TRUE(SceneLoadingManager::isDeleting());
  EXPECT_TRUE(a1.probe->entered.empty());
  EXPECT_TRUE(b1.probe->entered.empty());
  EXPECT_FALSE(c1.loader->isReady()) << "no connector announced itself during the tear-down";

  hook->hold = false;
  engine::DestroyImmediate(screen);
  EXPECT_FALSE(SceneLoadingManager::hasInstance());
}

TEST_F(SyncConnectorTest, ANamedOwnerGetsTheConnectorAndTheLoaderForgetsIt) {
  const int32_t bActor = ActorOf(*b);
  Gimmick ga = Make(*a, 6006, bActor);
  Gimmick gb = Make(*b, 6006);
  WAIT_FOR(ga.loader->isReady() && gb.loader->isReady());
  EXPECT_EQ(ga.loader->ownerId, 0);
  WAIT_FOR(gb.facade()->isMine() && ga.facade()->isOther());
  EXPECT_GE(ga.probe->switches, 1) << "a's copy was bound when the owner changed";

  // Ownership moves back through the facade; both bound copies follow.
  const int switchesB = gb.probe->switches;
  ga.facade()->RequestOwnership();
  WAIT_FOR(ga.facade()->isMine() && gb.facade()->isOther());
  EXPECT_EQ(gb.probe->switches, switchesB + 1);
}

TEST_F(SyncConnectorTest, AnIdleConnectorIsReusedAndABusyOneIsNot) {
  Gimmick g1 = Make(*a, 7001);
  WAIT_FOR(g1.loader->isReady());
  engine::Ref<PhotonSyncConnector> first(g1.connector());
  EXPECT_TRUE(first->isPooled);
  EXPECT_EQ(a->As([] { return PhotonSyncConnector::GetCashedEmptyConnector("gimmickSyncConnector"); }), nullptr);
  g1.loader->enabled(false);
  EXPECT_EQ(a->As([] { return PhotonSyncConnector::GetCashedEmptyConnector("gimmickSyncConnector"); }), first.get());
  EXPECT_EQ(b->As([] { return PhotonSyncConnector::GetCashedEmptyConnector("gimmickSyncConnector"); }), nullptr)
      << "another client's connectors are not this client's to hand out";

  Gimmick g2 = Make(*a, 7002);
  WAIT_FOR(g2.loader->isReady());
  EXPECT_EQ(g2.connector(), first.get());
  Gimmick g3 = Make(*a, 7003);
  WAIT_FOR(g3.loader->isReady());
  EXPECT_NE(g3.connector(), first.get());
  EXPECT_EQ(ConnectorsOf(*a).size(), 2u);
  WAIT_FOR(ConnectorsOf(*b).size() == 2);
}

TEST_F(SyncConnectorTest, WithoutPoolingTheConnectorGoesWithTheBinding) {
  Gimmick ga = Make(*a, 8008);
  ga.loader->pooing = false;
  Gimmick gb = Make(*b, 8008);
  WAIT_FOR(ga.loader->isReady() && gb.loader->isReady());
  ga.loader->enabled(false);
  WAIT_FOR(ConnectorsOf(*a).empty() && ConnectorsOf(*b).empty());
  EXPECT_EQ(gb.probe->ends, 1) << "the view's destruction ends the binding on every copy";
  EXPECT_FALSE(gb.loader->isReady());
  EXPECT_TRUE(gb.facade()->isMine());
}

TEST_F(SyncConnectorTest, CallsAboutTheBindingFromAPeerOutOfTurnAreRefused) {
  engine::LogCapture log;
  Gimmick ga = Make(*a, 9009);
  Gimmick gb = Make(*b, 9009);
  WAIT_FOR(ga.loader->isReady() && gb.loader->isReady());
  PhotonSyncConnector* bCopy = ConnectorFor(*b, 9009);
  // b neither controls the room object nor is the master.
  b->As([&] {
    bCopy->RPC(PhotonSyncConnector::kSyncStart, RpcTarget::All, {Value(int32_t(4242))});
    bCopy->RPC(PhotonSyncConnector::kSyncEnd, RpcTarget::All);
    bCopy->RPC(PhotonSyncConnector::kSpawnObject, RpcTarget::All, {Value(int32_t(3)), Value("Ty1bLl2a"), Value(int32_t(77))});
  });
  RunFor(1.0);
  EXPECT_EQ(ga.connector()->currentSyncId, 9009);
  EXPECT_EQ(bCopy->currentSyncId, 9009);
  EXPECT_TRUE(ga.loader->isReady() && gb.loader->isReady());
  EXPECT_FALSE(ga.connector()->isSpaned);
  EXPECT_EQ(log.Count("refused from " + std::to_string(ActorOf(*b))), 6u) << log.Dump();
}

}  // namespace
}  // namespace netgame
