// Synchronised object ids (derived from the scene, fresh ones, the registry) and the ownership
// checker.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/math/random.h"
#include "engine/platform/clock.h"
#include "game/core/string_hash.h"
#include "game/network/photon_sync_checker.h"
#include "game/network/photon_sync_id.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

class PhotonSyncIdTest : public NetTest {
 protected:
  // Stage (root) / Gimmicks at index 3 / Seesaw at index 1.
  static engine::SceneObject* BuildStage() {
    // Creation order matters because the sibling index is part of the id: three fillers take 0 to
    // 2 so that Gimmicks lands at 3, and one more puts Seesaw at 1. The caller adds PhotonSyncId
    // afterwards, when the whole path exists.
    engine::SceneObject* stage = engine::SceneObject::Create("Stage");
    for (int i = 0; i < 3; ++i) engine::SceneObject::Create("Filler", stage->transform());
    engine::SceneObject* gimmicks = engine::SceneObject::Create("Gimmicks", stage->transform());
    engine::SceneObject::Create("Filler", gimmicks->transform());
    return engine::SceneObject::Create("Seesaw", gimmicks->transform());
  }
};

// An empty component that gives the typed Find something to look for next to an id.
class Marker : public engine::Behaviour {};

TEST_F(PhotonSyncIdTest, SceneObjectsDeriveTheSameIdFromTheSamePlace) {
  engine::SceneObject* first = BuildStage();
  engine::SceneObject* second = BuildStage();  // another root, also counted as index 0
  auto* a = first->AddComponent<PhotonSyncId>();
  auto* b = second->AddComponent<PhotonSyncId>();
  // The id hashes the name and index of each level from the root down, so two clients that build
  // the same scene agree on it without exchanging a message.
  EXPECT_EQ(a->value, StringHash::GetHash("Stage#0/Gimmicks#3/Seesaw#1"));
  EXPECT_EQ(a->value, b->value);
  EXPECT_TRUE(a->isAdded && b->isAdded);
  EXPECT_EQ(PhotonSyncId::Find(a->value), a) << "the first registered wins";
  // Marker goes on the second object first. Both share the id, so a Find that went on past the
  // first match would return this one.
  second->AddComponent<Marker>();
  EXPECT_EQ(PhotonSyncId::Find<Marker>(a->value), nullptr) << "a later one with the same id is not tried";
  first->AddComponent<Marker>();
  EXPECT_NE(PhotonSyncId::Find<Marker>(a->value), nullptr);
}

TEST_F(PhotonSyncIdTest, AnIdSetInTheSceneIsKept) {
  // Coin brings its own id and Box has none. Box is the second root in the list, yet its path is
  // "Box#0", not "Box#1".
  auto scene = engine::SceneManager::LoadSceneFromText(
      "ids", R"({"objects": [{"name": "Coin", "components": [{"type": "PhotonSyncId", "value": 12345}]},
                            {"name": "Box", "components": [{"type": "PhotonSyncId"}]}]})");
  ASSERT_TRUE(scene.ok()) << scene.error();
  PhotonSyncId* coin = PhotonSyncId::Find(12345);
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->gameObject()->name(), "Coin");
  EXPECT_NE(PhotonSyncId::Find(StringHash::GetHash("Box#0")), nullptr) << "0 is replaced by the path hash (a root counts as index 0)";
}

TEST_F(PhotonSyncIdTest, ZeroNamesNothing) {
  auto* s = engine::SceneObject::Create("Zero")->AddComponent<PhotonSyncId>();
  // Adding the component derives an id from the path, so 0 has to be put back by hand. Find then
  // answers null although a component with that value exists.
  s->value = 0;
  EXPECT_EQ(PhotonSyncId::Find(0), nullptr);
  EXPECT_EQ(PhotonSyncId::Find<Marker>(0), nullptr);
}

TEST_F(PhotonSyncIdTest, RemoveListFreesTheId) {
  auto* s = engine::SceneObject::Create("Actor")->AddComponent<PhotonSyncId>();
  s->value = 77;
  // The component registered itself when it was added, before 77 was assigned, so the lookup goes
  // by the current id and not the one held at registration.
  ASSERT_EQ(PhotonSyncId::Find(77), s);
  s->RemoveList();
  EXPECT_FALSE(s->isAdded);
  EXPECT_EQ(PhotonSyncId::Find(77), nullptr);
  auto* t = engine::SceneObject::Create("Next")->AddComponent<PhotonSyncId>();
  t->value = 77;
  EXPECT_EQ(PhotonSyncId::Find(77), t);
  s->RemoveList();  // twice: nothing
  // Destroyed ones leave the registry too.
  engine::DestroyImmediate(t->gameObject());
  EXPECT_EQ(PhotonSyncId::Find(77), nullptr);
  // The empty list shows that neither way out, RemoveList or destruction, leaves an entry behind.
  EXPECT_EQ(PhotonSyncId::objectList().size(), 0u);
}

TEST_F(PhotonSyncIdTest, NewIdsAreFreshAndNeverZero) {
  // A fixed seed makes the draws repeatable. Each id is registered before the next is made, so
  // NewId has a growing set to avoid.
  engine::Random::InitState(3);
  std::vector<int32_t> made;
  for (int i = 0; i < 200; ++i) {
    const int32_t id = PhotonSyncId::NewId();
    ASSERT_NE(id, 0);
    ASSERT_EQ(PhotonSyncId::Find(id), nullptr);
    auto* s = engine::SceneObject::Create("Spawned")->AddComponent<PhotonSyncId>();
    s->value = id;
    made.push_back(id);
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end());
  // At 2000-01-01 00:00 local time the generator's value is 0 whatever the draw.
  engine::Clock::SetUtcOffsetMinutes(0);
  // This is that moment in milliseconds since 1970 UTC, and the zero offset makes it local time
  // too. With the raw value stuck at 0, NewId has to move off 0 at first, and off both 0 and
  // `first` once that one is registered.
  engine::Clock::SetFixed(946684800000LL);
  const int32_t first = PhotonSyncId::NewId();
  EXPECT_NE(first, 0);
  engine::SceneObject::Create("Taken")->AddComponent<PhotonSyncId>()->value = first;
  const int32_t next = PhotonSyncId::NewId();
  EXPECT_NE(next, 0);
  EXPECT_NE(next, first);
}

TEST_F(PhotonSyncIdTest, EachClientHasItsOwnRegistry) {
  auto other = NetworkClientContext::Create();
  auto* mine = engine::SceneObject::Create("A")->AddComponent<PhotonSyncId>();
  mine->value = 5;
  PhotonSyncId* theirs = nullptr;
  {
    NetworkClientContext::Scope scope(other);
    theirs = engine::SceneObject::Create("B")->AddComponent<PhotonSyncId>();
    theirs->value = 5;
    EXPECT_EQ(PhotonSyncId::Find(5), theirs);
  }
  EXPECT_EQ(PhotonSyncId::Find(5), mine);
  // This runs outside the scope, where 5 belongs to `mine`. The component has to leave the
  // registry it joined, not the current one, or `theirs` would stay listed in the other context.
  engine::DestroyImmediate(theirs->gameObject());  // removed from its own registry
  EXPECT_EQ(other->syncIds.size(), 0u);
  EXPECT_EQ(PhotonSyncId::Find(5), mine);
}

TEST_F(PhotonSyncIdTest, CheckerWithoutABoundViewDrivesTheObject) {
  PhotonSyncChecker none;
  engine::SceneObject* o = engine::SceneObject::Create("Unbound");
  PhotonSyncChecker unbound(o->AddComponent<NetworkView>());
  // Without a bound view there is no remote controller to follow, so isMine answers true and local
  // code goes on running the object.
  for (PhotonSyncChecker* c : {&none, &unbound}) {
    EXPECT_FALSE(c->isSync());
    EXPECT_TRUE(c->isMine());
    EXPECT_FALSE(c->isOther());
    EXPECT_FALSE(c->isMasterClient());
  }
  // The client is alone in its room and so is the master. The false isMasterClient below therefore
  // comes from the unbound view, not from the client's role.
  GameClient& a = NewClient("ua");
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  EXPECT_TRUE(PhotonManager::isMaster());
  EXPECT_FALSE(unbound.isSync()) << "in a room, but the view is not bound";
  EXPECT_TRUE(unbound.isMine());
  EXPECT_FALSE(unbound.isMasterClient()) << "false for an unbound checker even on the master";
  // Both forms carry the view over: this one makes a new checker, the other overwrites `none`,
  // which had no view before.
  PhotonSyncChecker copy = unbound.Clone();
  EXPECT_EQ(copy.photonView(), unbound.photonView());
  none.Clone(unbound);
  EXPECT_EQ(none.photonView(), unbound.photonView());
}

}  // namespace
}  // namespace netgame
