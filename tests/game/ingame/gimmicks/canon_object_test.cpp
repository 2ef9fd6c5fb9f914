// Cannons and bullets: the live-bullet cap and the reload timer, the lifetime, the single
// disappearance per life, and a bullet that does not vanish on hitting its own thrower.
#include "game/core/pool_manger.h"
#include "game/ingame/gimmicks/bullet_object.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "tests/game/ingame/gimmicks/gimmick_fixture.h"

namespace gimmicktest {
namespace {

using IngameObject::BulletObject;
using IngameObject::CanonObject;

// Fires bullets copied from an inactive template and checks the cannon's own count against the
// bullets found in the world. BulletTemplate fixes the lifetime and Canon the firing values, both
// before the first frame. Time then moves in frames of 0.02 s, so the waits are chosen to end
// shortly before or after a shot is due.
class CanonTest : public GimmickTest {
 protected:
  SceneObject* BulletTemplate(float lifeTime) {
    return Template("Bullet", [lifeTime](SceneObject* o) {
      o->AddComponent<engine::SphereCollider>()->radius(0.2f);
      Body(o, 1.0f);
      o->AddComponent<IngameObject::PhysicsObject>()->useFallDestroyded = false;
      o->AddComponent<BulletObject>()->lifeTime = lifeTime;
    });
  }
  CanonObject* Canon(SceneObject* bullet, float reload, int maxCount, float startDelay = 0.0f) {
    SceneObject* o = Make("Canon", {0, 1, 0}, [&](SceneObject* c) {
      auto* canon = c->AddComponent<CanonObject>();
      canon->bulletPrefab = bullet;
      canon->reloadDelay = reload;
      canon->maxSpawnCount = maxCount;
      canon->startDelay = startDelay;
      canon->bulletVelocity = {0, 0, 3};
    });
    return o->GetComponent<CanonObject>();
  }
  std::vector<BulletObject*> LiveBullets() {
    std::vector<BulletObject*> out;
    for (BulletObject* b : engine::FindObjectsOfType<BulletObject>()) out.push_back(b);
    return out;
  }
};

TEST_F(CanonTest, AtTheCapTheCannonWaitsAndFiresAgainOnceABulletIsGone) {
  Floor();
  CanonObject* canon = Canon(BulletTemplate(0.0f), 0.1f, 3);
  // Three shots 0.1 s apart need about 0.3 s, so the cannon spends the rest of the second at its
  // cap.
  Seconds(1.0);
  EXPECT_EQ(canon->currentSpawnCount, 3);
  EXPECT_EQ(LiveBullets().size(), 3u) << "bullets without a lifetime stay";
  LiveBullets().front()->Destroy();
  // No frame has run since Destroy: the count must drop within that call.
  EXPECT_EQ(canon->currentSpawnCount, 2);
  Steps(2);
  EXPECT_EQ(canon->currentSpawnCount, 3) << "the timer had long run out: the next bullet follows at once";
}

TEST_F(CanonTest, TheReloadDelaySpacesTheShotsAndEachFireAddsIt) {
  CanonObject* canon = Canon(BulletTemplate(0.0f), 0.25f, 20, 0.5f);
  Seconds(0.48);
  EXPECT_EQ(canon->currentSpawnCount, 0) << "still in its start delay";
  // Ends at 1.48 s, just before a fifth shot would be due at 1.5.
  Seconds(1.0);  // shots at 0.5, 0.75, 1.0, 1.25 s
  EXPECT_EQ(canon->currentSpawnCount, 4);
  canon->autoFire = false;
  const float before = canon->timer;
  // Fire does not wait for the timer: both shots leave at once, and the timer grows by 0.25 twice.
  canon->Fire({0, 0, 1});
  canon->Fire({0, 0, 1});
  EXPECT_NEAR(canon->timer, before + 0.5f, 1e-5f) << "two shots in one frame add two reload delays";
  EXPECT_EQ(canon->currentSpawnCount, 6);
}

TEST_F(CanonTest, ABulletDisappearsOnceWhenItsLifetimeRunsOut) {
  // The reload of 10 s keeps a second bullet away, so the count can fall to 0 at the end.
  CanonObject* canon = Canon(BulletTemplate(0.5f), 10.0f, 20);
  Steps(2);
  ASSERT_EQ(LiveBullets().size(), 1u);
  BulletObject* bullet = LiveBullets().front();
  int destroyed = 0;
  bullet->onDestroy.Add([&](IngameObject::BaseObject*) { ++destroyed; });
  bullet->Disappearance();  // a second cause in the same life changes nothing
  // The lifetime of 0.5 s also runs out in this span, after the direct call above.
  Seconds(0.7);
  EXPECT_FALSE(bullet->gameObject()->activeSelf());
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(canon->currentSpawnCount, 0);
}

TEST_F(CanonTest, TheBulletFliesWithTheCannonsVelocityInTheFireNodesFrame) {
  SceneObject* bullet = BulletTemplate(0.0f);
  CanonObject* canon = Canon(bullet, 10.0f, 20);
  // Turned before the first frame, so the first shot already uses it. A yaw of 90 degrees takes
  // the local velocity (0, 0, 3) to (3, 0, 0) in the world.
  canon->transform()->rotation(Quaternion::Euler(0, 90, 0));
  Steps(2);
  ASSERT_EQ(LiveBullets().size(), 1u);
  const Vector3 v = LiveBullets().front()->GetComponent<engine::Rigidbody>()->velocity();
  EXPECT_NEAR(v.x, 3.0f, 0.2f) << v.ToString();
  EXPECT_NEAR(v.z, 0.0f, 0.2f);
}

}  // namespace
}  // namespace gimmicktest
