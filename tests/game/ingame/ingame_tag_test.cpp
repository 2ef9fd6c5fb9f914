// The tag mode. On one client: a player thrown by a monster fails, a monster lifts only
// players, the nearest monster and the near test (strictly inside). On two clients in a room
// with the monster's copies in both worlds: the bean damage runs on both copies from the
// owner's action, the 20th kills, freezes and fails the monster on its owner, the 21st does
// nothing.
#include <gtest/gtest.h>

#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/actor/actor_sync.h"
#include "game/core/named_object.h"
#include "game/ingame/ingame_tag.h"
#include "tests/game/actor/actor_net_room.h"
#include "tests/game/actor/actor_stage_support.h"

namespace {

using engine::Vector3;

// A player and a monster candidate stand 3 apart on one client. The helper is added here but the
// monster key is not, so tests that depend on the key set it themselves.
class TagTest : public actortest::ActorStage {
 protected:
  ActorController* player = nullptr;
  ActorController* monster = nullptr;
  IngameTagManager* manager = nullptr;

  void SetUp() override {
    ActorStage::SetUp();
    player = Spawn("actors/Player", {0, 0.05f, -4}, true, "player1");
    monster = Spawn("actors/ComputerPlayer", {3, 0.05f, -4}, false, "monster1");
    ASSERT_TRUE(player && monster);
    monster->gameObject()->AddComponent<ActorTagDemonHelper>();
    manager = engine::SceneObject::Create("Tag")->AddComponent<IngameTagManager>();
    // The manager needs frames to run before the tests look at its work: the judging machine on
    // the player is never added by this fixture, yet the first test expects it.
    Frames(2);
  }
};

TEST_F(TagTest, EveryRosterActorIsJudgedAndAPlayerThrownByAMonsterFails) {
  ASSERT_NE(player->GetComponent<IngameTagJudgingMachine>(), nullptr);
  int failed = 0;
  player->onFailure.Add([&](ActorController*, ActorController::FailureType) { ++failed; });
  // Thrown by another player: nothing.
  player->onLiftThrow.Invoke(player->liftAction.get());
  EXPECT_EQ(failed, 0);
  // The key is what makes a thrower count as a monster. The same event raised before it was set
  // caused no failure.
  monster->named->key.Set(ActorController::namedName_monster);
  player->onLiftThrow.Invoke(monster->liftAction.get());
  EXPECT_EQ(failed, 1);
}

TEST_F(TagTest, AMonsterLiftsOnlyPlayers) {
  // The filter is a callable installed on the monster's lift action, so it is checked for being
  // set before it is called.
  ASSERT_TRUE(monster->liftAction->onIsLiftTarget);
  EXPECT_TRUE(monster->liftAction->onIsLiftTarget(player));
  ActorController* other = Spawn("actors/ComputerPlayer", {-3, 0.05f, -4}, false);
  // This actor has no demon helper, so the key alone must be enough to make the filter refuse it.
  other->named->key.Set(ActorController::namedName_monster);
  EXPECT_FALSE(monster->liftAction->onIsLiftTarget(other));
}

TEST_F(TagTest, NearMeansStrictlyInsideTheDistanceAndTheFirstOfEqualMonstersIsTheNearest) {
  ActorController* second = Spawn("actors/ComputerPlayer", {-4.9f, 0.05f, -4}, false);
  second->gameObject()->AddComponent<ActorTagDemonHelper>();
  // Moved 14 away from the player, so that only the first monster decides the near checks that
  // follow.
  second->transform()->position({0, 0.05f, 10});
  monster->transform()->position({5, 0.05f, -4});
  player->transform()->position({0, 0.05f, -4});
  EXPECT_FALSE(manager->IsNearMonsters()) << "exactly at the distance";
  // At x = 5 the gap was exactly the limit and did not count; 4.9 is inside it.
  monster->transform()->position({4.9f, 0.05f, -4});
  EXPECT_TRUE(manager->IsNearMonsters());
  // Both monsters are now 4.9 away on opposite sides, so distance cannot choose and the order of
  // enabling does.
  second->transform()->position({-4.9f, 0.05f, -4});
  EXPECT_EQ(manager->NearbyMonster({0, 0.05f, -4}), monster->transform()) << "equal distance: the first enabled";
}

}  // namespace

namespace netgame {
namespace {

// Client a owns the monster as mine, and client b holds its copy. Each gets its own helper inside
// As, so the component is made in the world of the client it belongs to.
class NetTag : public ActorNetRoom {
 protected:
  NetTag() : ActorNetRoom("tG4mQ9zX") {}
  void SetUp() override {
    ActorNetRoom::SetUp();
    // A failed assertion in the base SetUp only leaves that function, so without this check the
    // lines below would use clients and actors that may not exist.
    if (HasFatalFailure()) return;
    a->As([&] { mineTag = mine->gameObject()->AddComponent<ActorTagDemonHelper>(); });
    b->As([&] { copyTag = copy->gameObject()->AddComponent<ActorTagDemonHelper>(); });
    RunFor(0.5);
  }
  // The hit is requested only on the owner, as a synchronised action under the helper's damage id.
  // The copy's life must fall through the synchronisation, never by a direct call.
  void Hit() {
    a->As([&] {
      mine->sync->RequestSyncAction(mineTag->syncDamageId, {Value(static_cast<int32_t>(mine->syncId())),
                                                             Value(svc::net::Vec3{0, 1, 0}), Value(svc::net::Vec3{0, 1, 0})});
    });
  }
  engine::Ref<ActorTagDemonHelper> mineTag, copyTag;
};

TEST_F(NetTag, BeanDamageCountsOnBothCopiesAndTheTwentiethKills) {
  int failed = 0;
  mine->onFailure.Add([&](ActorController*, ActorController::FailureType) { ++failed; });
  for (int i = 0; i < 19; ++i) Hit();
  // Nineteen hits leave 1 of 20 lives. The wait covers both worlds because the copy gets each hit
  // later than the owner.
  WAIT_FOR(mineTag->life == 1 && copyTag->life == 1);
  EXPECT_EQ(failed, 0);
  EXPECT_GT(mine->mover->paralysisTimer(), 0.0f) << "each hit paralyses the monster on its owner";
  Hit();
  WAIT_FOR(mineTag->life == 0 && copyTag->life == 0);
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(mineTag->IsDead());
  Hit();
  // The extra hit should change nothing, so there is no condition to wait for. The half second
  // gives it time to reach the copy before both lives are checked.
  RunFor(0.5);
  EXPECT_EQ(mineTag->life, 0) << "a dead monster ignores further beans";
  EXPECT_EQ(copyTag->life, 0);
}

}  // namespace
}  // namespace netgame
