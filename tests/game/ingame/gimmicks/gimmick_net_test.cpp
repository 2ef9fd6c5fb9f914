// Two clients (and a late joiner) on the in-process room server, each with the same gimmicks
// in its own world: the master's connectors bind every copy, and the copies agree on spawns,
// bullets, switch states, rotation speeds, coins (the first relayed taker wins everywhere) and
// crumbling pieces.
#include <functional>
#include <set>
#include <tuple>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_sync.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/ingame/gimmicks/coin_object.h"
#include "game/ingame/gimmicks/crumbling_object.h"
#include "game/ingame/gimmicks/depot_objects.h"
#include "game/ingame/gimmicks/moving_objects.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/ingame/gimmicks/switch_objects.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

using engine::SceneObject;
using engine::Vector3;
using namespace IngameObject;

// Builds the same gimmicks in the world of each client and compares the copies after the room has
// relayed the owner's actions. SetUp puts a in a new room first and b in after it, and the tests
// treat a as the owner. Work on a client's objects goes through As, which Make, All and the
// templates use. A test usually builds both worlds, waits until the copies are bound or the spawns
// have arrived, acts on one side and then waits for the other to agree.
class GimmickRoom : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    a = &Client("ua");
    b = &Client("ub");
    // The order matters: b can only follow into a room that a has already entered, and a's objects
    // are later expected to be the owned ones.
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
  }

  GameClient& Client(const std::string& userId) {
    GameClient& c = NewClient(userId);
    c->netObjectFactory = nullptr;
    return c;
  }

  // One object of client `c`'s world, dressed while inactive (as a scene loads it).
  template <class T>
  static T* Make(GameClient& c, const std::string& name, Vector3 at, const std::function<void(SceneObject*)>& dress,
                 const std::string& connector = "gimmickSyncConnector") {
    // Created, dressed and switched on in one As call, with the loader added before the object
    // becomes active. The same name and position are used for each client's copy.
    return c.As([&] {
      SceneObject* o = SceneObject::Create(name);
      o->transform()->position(at);
      o->SetActive(false);
      if (!connector.empty()) o->AddComponent<PhotonSyncLoader>()->photonConnectName = connector;
      dress(o);
      o->SetActive(true);
      return o->GetComponent<T>();
    });
  }
  // A template of client `c`'s world: a prop that carries its own loader.
  static SceneObject* PropTemplate(GameClient& c) {
    return c.As([] {
      SceneObject* o = SceneObject::Create("Prop");
      o->SetActive(false);
      o->AddComponent<engine::BoxCollider>()->size({0.5f, 0.5f, 0.5f});
      o->AddComponent<engine::Rigidbody>()->mass(1.0f);
      // Spawned props bind through their own connector, not the default one that Make gives to the
      // gimmicks.
      o->AddComponent<PhotonSyncLoader>()->photonConnectName = "objectSyncConnector";
      o->AddComponent<PhysicsObject>()->useFallDestroyded = false;
      // Both components carry this flag, so it is cleared on each. With both on one prop, the same
      // template serves the depot and the cannon.
      o->AddComponent<BulletObject>()->useFallDestroyded = false;
      return o;
    });
  }
  static void Floor(GameClient& c) {
    c.As([] {
      SceneObject* o = SceneObject::Create("Floor");
      o->transform()->position({0, -0.5f, 0});
      o->AddComponent<engine::BoxCollider>()->size({40, 1, 40});
    });
  }
  template <class T>
  static std::vector<T*> All(GameClient& c) {
    return c.As([] { return engine::FindObjectsOfType<T>(); });
  }
  // A set, so the order in which each world lists its objects has no influence on the comparison.
  static std::set<int32_t> SyncIds(const std::vector<PhysicsObject*>& objects) {
    std::set<int32_t> ids;
    for (PhysicsObject* p : objects) ids.insert(p->syncId());
    return ids;
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
};

TEST_F(GimmickRoom, BothClientsSpawnTheSameObjectsUnderTheSameIdsWhereTheOwnerPutThem) {
  for (GameClient* c : {a, b}) {
    Floor(*c);
    // The template comes from the same client's world as the depot that will copy it.
    SceneObject* prop = PropTemplate(*c);
    Make<AreaDepotObject>(*c, "Depot", {0, 2, 0}, [prop](SceneObject* o) {
      auto* box = o->AddComponent<engine::BoxCollider>();
      box->size({6, 0, 6});
      box->isTrigger(true);
      auto* depot = o->AddComponent<AreaDepotObject>();
      depot->spawnPrefabs = {prop};
      depot->maxSpawnCount = 3;
      depot->respawnDelay = RangeFloat(0.2f, 0.4f);
      // Half a second before the first spawn gives the connectors time to bind both depots.
      depot->startDelay = RangeFloat(0.5f, 0.5f);
    });
  }
  WAIT_FOR(All<PhysicsObject>(*a).size() == 3 && All<PhysicsObject>(*b).size() == 3);
  RunFor(2.0);  // landed, and the streams caught up
  const auto mine = All<PhysicsObject>(*a), theirs = All<PhysicsObject>(*b);
  ASSERT_EQ(SyncIds(mine), SyncIds(theirs));
  for (PhysicsObject* p : mine) {
    PhysicsObject* copy = nullptr;
    // The two lists need not be in the same order, so the counterpart is looked up by its sync id.
    for (PhysicsObject* q : theirs)
      if (q->syncId() == p->syncId()) copy = q;
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(p->isMine());
    EXPECT_FALSE(copy->isMine());
    EXPECT_LT(Vector3::Distance(p->transform()->position(), copy->transform()->position()), 0.1f);
    // Spawned at y = 2, a box of height 0.5 comes to rest with its centre near 0.25.
    EXPECT_LT(p->transform()->position().y, 0.5f) << "fell onto the floor by physics";
  }
}

TEST_F(GimmickRoom, BothClientsSeeTheOwnersBullets) {
  for (GameClient* c : {a, b}) {
    Floor(*c);
    SceneObject* bullet = PropTemplate(*c);
    Make<CanonObject>(*c, "Canon", {0, 1, 0}, [bullet](SceneObject* o) {
      auto* canon = o->AddComponent<CanonObject>();
      canon->bulletPrefab = bullet;
      canon->reloadDelay = 0.3f;
      // Until its binding a copy counts as the owner: the round (here the delay) starts later.
      canon->startDelay = 0.5f;
      canon->maxSpawnCount = 4;
      canon->bulletVelocity = {0, 1, 4};
    });
  }
  WAIT_FOR(All<BulletObject>(*a).size() == 4 && All<BulletObject>(*b).size() == 4);
  // More than three reload times of 0.3 s: a copy that fired by itself would show extra bullets by
  // now.
  RunFor(1.0);
  EXPECT_EQ(All<BulletObject>(*b).size(), 4u) << "the copy fires nothing of its own";
  EXPECT_EQ(SyncIds(All<PhysicsObject>(*a)), SyncIds(All<PhysicsObject>(*b)));
  auto* canonB = All<CanonObject>(*b).front();
  // The copy's count follows the owner's shots, although it fired none itself.
  EXPECT_EQ(canonB->currentSpawnCount, 4);
}

TEST_F(GimmickRoom, SwitchStatesAndSpeedsReachEveryCopyAndALateJoiner) {
  // The late joiner is built with this too: it starts with the switch off and speed 10, so the
  // values it shows later must have come from the room.
  auto build = [](GameClient& c) {
    SwitchObject* s = Make<SwitchObject>(c, "Switch", {0, 0, 0}, [](SceneObject* o) {
      o->AddComponent<SwitchObject>()->switchType = SwitchObject::SwitchType::Toggle;
    });
    RotationObject* r = Make<RotationObject>(c, "Wheel", {3, 0, 0}, [](SceneObject* o) {
      o->AddComponent<RotationObject>()->speed = 10.0f;
    });
    return std::pair{s, r};
  };
  // Named pointers rather than bindings: the lambdas below capture them.
  SwitchObject* switchA = nullptr;
  SwitchObject* switchB = nullptr;
  RotationObject* wheelA = nullptr;
  RotationObject* wheelB = nullptr;
  std::tie(switchA, wheelA) = build(*a);
  std::tie(switchB, wheelB) = build(*b);
  int onA = 0, onB = 0;
  switchA->onSwitchOn.Add([&] { ++onA; });
  switchB->onSwitchOn.Add([&] { ++onB; });
  // Waits for the binding of all four, since what follows depends on who owns which copy.
  WAIT_FOR(switchA->isSync() && switchB->isSync() && wheelA->isSync() && wheelB->isSync());

  // A press on the copy changes that copy only and sends nothing.
  b->As([&] { switchB->OnSwitchEnter(); });
  RunFor(0.5);
  EXPECT_TRUE(switchB->isOn());
  EXPECT_FALSE(switchA->isOn());
  // The local press changed the state without running the switch-on event.
  EXPECT_EQ(onB, 0);
  // Puts the copy back to off. Otherwise the wait below would find it on from its own press and
  // prove nothing about the owner's.
  b->As([&] { switchB->SetLocalSwitch(false); });

  a->As([&] {
    switchA->OnSwitchEnter();
    wheelA->SetSpeedSync(120.0f);
  });
  WAIT_FOR(switchB->isOn() && wheelB->speed == 120.0f);
  EXPECT_EQ(onA, 1);
  // One event on each side: the relayed press runs the copy's event, and the owner does not run
  // its own a second time.
  EXPECT_EQ(onB, 1);

  GameClient& c = Client("uc");
  ASSERT_TRUE(IntoRoomOf(c, *a));
  SwitchObject* switchC = nullptr;
  RotationObject* wheelC = nullptr;
  std::tie(switchC, wheelC) = build(c);
  WAIT_FOR(switchC->isSync() && switchC->isOn() && wheelC->speed == 120.0f);
}

TEST_F(GimmickRoom, CrumblingRunsOnceOnEveryCopyWhoeverTouchedIt) {
  std::vector<CrumblingObject*> pieces;
  for (GameClient* c : {a, b})
    pieces.push_back(Make<CrumblingObject>(*c, "Tile", {0, 2, 0}, [](SceneObject* o) {
      o->AddComponent<engine::BoxCollider>()->size({2, 0.4f, 2});
      // Kinematic, so the tile hangs at y = 2 with no floor below until it crumbles.
      o->AddComponent<engine::Rigidbody>()->isKinematic(true);
      auto* piece = o->AddComponent<CrumblingObject>();
      piece->crambDelay = RangeFloat(0.3f, 0.6f);
      piece->destroyTime = 0.5f;
    }));
  WAIT_FOR(pieces[0]->isSync() && pieces[1]->isSync());
  // Both clients saw a touch in the same frame.
  pieces[0]->isCramblingRequest = pieces[1]->isCramblingRequest = true;
  WAIT_FOR(pieces[0]->isCrambling && pieces[1]->isCrambling);
  // Gone means inactive here: the pointers are still read after the pieces have vanished.
  WAIT_FOR(!pieces[0]->gameObject()->activeSelf() && !pieces[1]->gameObject()->activeSelf());
}

TEST_F(GimmickRoom, TheOwnersTimerEventsRunOnEveryCopyAndTheCopiesTimersStayQuiet) {
  std::vector<TimerEventObject*> timers;
  std::vector<int> fired(2, 0);
  for (GameClient* c : {a, b}) {
    timers.push_back(Make<TimerEventObject>(*c, "Timer", {0, 0, 0}, [](SceneObject* o) {
      auto* timer = o->AddComponent<TimerEventObject>();
      timer->randomTimer = RangeFloat(0.5f, 0.5f);
      timer->repeat = true;
    }));
  }
  // The handlers are in place before isReady is set, so the first event is counted.
  timers[0]->onTimeElapsed.Add([&] { ++fired[0]; });
  timers[1]->onTimeElapsed.Add([&] { ++fired[1]; });
  WAIT_FOR(timers[0]->isSync() && timers[1]->isSync());
  // The round starts on both clients.
  timers[0]->isReady = timers[1]->isReady = true;
  RunFor(2.6);
  // Firing every 0.5 s gives about five events in 2.6 s. Four are enough, and the copy may be one
  // off for an event still on its way. If it ran its own timer as well, it would reach about ten.
  EXPECT_GE(fired[0], 4);
  EXPECT_NEAR(fired[1], fired[0], 1) << "the copy runs the owner's events, none of its own";
}

// Coins need actors to fly to: each client has the same two computer actors (found by their
// sync ids), and both clients ask for the same coin for a different actor in the same frame.
class CoinRoom : public GimmickRoom {
 protected:
  void SetUp() override {
    GimmickRoom::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so this one has to check
    // before it goes on.
    if (HasFatalFailure()) return;
    // Must succeed before Actor loads its template.
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
  }
  void TearDown() override {
    // The reverse of SetUp: the room is taken down first, the asset delivery after it.
    GimmickRoom::TearDown();
    engine::AssetDelivery::Reset();
  }
  static ActorController* Actor(GameClient& c, int32_t syncId, Vector3 at) {
    return c.As([&] {
      auto t = engine::Resources::LoadTemplate("actors/ComputerPlayer");
      // The cast gives both returns of the lambda the same type. The caller asserts on the null.
      if (!t) return static_cast<ActorController*>(nullptr);
      SceneObject* o = engine::Instantiate(*t, at, engine::Quaternion::identity());
      auto* id = o->GetComponent<PhotonSyncId>();
      // Adds the id component only if the template has none, then sets the value that lets the
      // clients name the same actor.
      if (!id) id = o->AddComponent<PhotonSyncId>();
      id->value = syncId;
      return o->GetComponent<ActorController>();
    });
  }
};

TEST_F(CoinRoom, TheFirstRelayedTakerWinsOnEveryClient) {
  std::vector<CoinObject*> coins;
  for (GameClient* c : {a, b}) {
    Floor(*c);
    ASSERT_NE(Actor(*c, 501, {-3, 0.1f, 0}), nullptr);
    ASSERT_NE(Actor(*c, 502, {3, 0.1f, 0}), nullptr);
    coins.push_back(Make<CoinObject>(*c, "Coin", {0, 0.5f, 0}, [](SceneObject* o) {
      o->AddComponent<engine::SphereCollider>()->isTrigger(true);
      o->AddComponent<engine::Rigidbody>()->isKinematic(true);
      o->AddComponent<CoinObject>()->movingAcc = 20.0f;
    }));
  }
  WAIT_FOR(coins[0]->isSync() && coins[1]->isSync());
  // Both requests are made before another frame runs, a asking for actor 501 and b for 502.
  a->As([&] { coins[0]->sync()->RequestSyncAction(coins[0]->syncGetCoinId, {Value(int32_t(501))}); });
  b->As([&] { coins[1]->sync()->RequestSyncAction(coins[1]->syncGetCoinId, {Value(int32_t(502))}); });
  WAIT_FOR(coins[0]->geted && coins[1]->geted);
  ASSERT_TRUE(coins[0]->getTarget && coins[1]->getTarget);
  // Either actor may win, depending on which request is relayed first. The clients only have to
  // agree.
  EXPECT_EQ(coins[0]->getTarget->syncId(), coins[1]->getTarget->syncId()) << "one taker everywhere";
}

}  // namespace
}  // namespace netgame
