// Coins with an actor on the test stage, offline: the collect radius (exactly on it does not
// count), a busy coin that waits out its time, one count per coin however long it hovers at the
// goal, the flight by physics steps, and the nearest-coin lookup of the computer players.
#include "engine/physics/primitive_colliders.h"
#include "game/ingame/gimmicks/coin_object.h"
#include "tests/game/actor/actor_stage_support.h"

namespace actortest {
namespace {

using IngameObject::CoinObject;

class CoinTest : public ActorStage {
 protected:
  void SetUp() override {
    ActorStage::SetUp();
    actor = Spawn("actors/Player", {0, 0.05f, -4}, true, "player");
    ASSERT_NE(actor, nullptr);
    Frames(30);  // settled on the ground
  }
  CoinObject* Coin(Vector3 at, float busyTime = 0.0f) {
    engine::SceneObject* o = engine::SceneObject::Create("Coin");
    o->transform()->position(at);
    o->SetActive(false);
    o->AddComponent<engine::SphereCollider>()->isTrigger(true);
    o->AddComponent<engine::Rigidbody>()->isKinematic(true);
    auto* coin = o->AddComponent<CoinObject>();
    coin->busyTime = busyTime;
    o->SetActive(true);
    return coin;
  }
  ActorController* actor = nullptr;
};

TEST_F(CoinTest, AnActorInsideTheRadiusTakesTheCoinAndCountsItOnceOnArrival) {
  const Vector3 centre = actor->centerPoint();
  CoinObject* far = Coin(centre + Vector3{1.0f, 0, 0});   // exactly on the radius
  CoinObject* near = Coin(centre + Vector3{0, 0, 0.9f});  // inside it
  int counts = 0;
  actor->onChangeCoin.Add([&](int) { ++counts; });
  Frames(2);
  EXPECT_FALSE(far->geted) << "on the radius is not inside it";
  EXPECT_TRUE(near->geted);
  EXPECT_EQ(near->getTarget.get(), actor);
  ASSERT_TRUE(rt.RunUntil([&] { return !near->gameObject()->activeSelf(); }, 3.0)) << "flew in and was counted";
  Frames(30);
  EXPECT_EQ(actor->coinCount, 1);
  EXPECT_EQ(counts, 1);
  EXPECT_TRUE(far->gameObject()->activeSelf());
}

TEST_F(CoinTest, ABusyCoinIsTakenOnlyOnceItsTimeHasRunOut) {
  CoinObject* coin = Coin(actor->centerPoint(), 1.0f);
  rt.RunFor(0.9);
  EXPECT_FALSE(coin->geted) << "still busy";
  EXPECT_TRUE(coin->isBusy());
  rt.RunFor(0.15);
  EXPECT_FALSE(coin->isBusy());
  EXPECT_TRUE(coin->geted);
}

TEST_F(CoinTest, TheFlightAcceleratesTowardsTheActor) {
  CoinObject* coin = Coin(actor->centerPoint() + Vector3{0, 0, 0.95f});
  coin->movingAcc = 1.0f;
  Frames(1);
  ASSERT_TRUE(coin->geted);
  float last = coin->currentSpeed;
  Frames(10);
  EXPECT_GT(coin->currentSpeed, last) << "speeds up every step";
  EXPECT_LT(Vector3::Distance(coin->transform()->position(), actor->centerPoint()), 0.95f);
}

TEST_F(CoinTest, TheNearestCoinIsTheFirstEnabledOnATieAndNoneWithoutCoins) {
  EXPECT_EQ(CoinObject::FindNearbyCoin({0, 0, 20}), nullptr);
  CoinObject* first = Coin({10, 1, 20});
  CoinObject* second = Coin({-10, 1, 20});
  Coin({0, 1, 40});
  EXPECT_EQ(CoinObject::FindNearbyCoin({0, 1, 20}), first);
  EXPECT_EQ(CoinObject::FindNearbyCoin({-9, 1, 20}), second);
}

}  // namespace
}  // namespace actortest
