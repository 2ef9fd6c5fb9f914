// The loading screen's network hook: in a room, on the master it clears the room's networked
// objects on every client and pauses this client's incoming messages; elsewhere it only pauses;
// it holds the switch while the manager disconnects to destroy itself. Without a manager it
// does nothing.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "game/network/scene_loader_photon_unload.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

class SceneSwitchInRoom : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    a = &NewClient("ua");
    b = &NewClient("ub");
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
    hook = engine::SceneObject::Create("LoadingHooks")->AddComponent<SceneLoaderPhotonUnload>();
  }
  // The networked objects this client holds (in its own world).
  static size_t ViewsOf(GameClient& c) {
    size_t n = 0;
    for (NetworkView* v : c.As([] { return engine::FindObjectsOfType<NetworkView>(); }))
      if (v->isBound() && v->manager() == c.get()) ++n;
    return n;
  }
  GameClient* a = nullptr;
  GameClient* b = nullptr;
  SceneLoaderPhotonUnload* hook = nullptr;
};

TEST_F(SceneSwitchInRoom, TheMastersHookClearsTheRoomsObjectsForEveryoneAndPausesItsQueue) {
  a->As([] { PhotonManager::Instantiate("Connector", {}, {}); });
  b->As([] { PhotonManager::Instantiate("Connector", {}, {}); });
  WAIT_FOR(ViewsOf(*a) == 2 && ViewsOf(*b) == 2);

  // Not the master: nothing is destroyed, only this client's dispatch stops.
  EXPECT_FALSE(b->As([&] { return hook->OnLoadingScenePreload(); }));
  EXPECT_FALSE(b->As([] { return PhotonManager::isMessageQueueRunning(); }));
  EXPECT_TRUE(a->As([] { return PhotonManager::isMessageQueueRunning(); }));
  RunFor(0.5);
  EXPECT_EQ(ViewsOf(*a), 2u);

  // The master: every networked object of the room goes, on both clients (b's dispatch resumes,
  // as the new scene's screen does once it is set up).
  EXPECT_FALSE(a->As([&] { return hook->OnLoadingScenePreload(); }));
  EXPECT_FALSE(a->As([] { return PhotonManager::isMessageQueueRunning(); }));
  a->As([] { PhotonManager::isMessageQueueRunning(true); });
  b->As([] { PhotonManager::isMessageQueueRunning(true); });
  WAIT_FOR(ViewsOf(*a) == 0 && ViewsOf(*b) == 0);
}

TEST_F(SceneSwitchInRoom, TheHookWaitsWhileTheManagerDisconnectsToDestroyItself) {
  bool disconnected = false;
  a->As([&] { a->get()->DisconnectAndDestroy(true, [&] { disconnected = true; }); });
  ASSERT_TRUE(a->get()->isDisconnectDestroy());
  EXPECT_TRUE(a->As([&] { return hook->OnLoadingScenePreload(); })) << "still disconnecting";
  WAIT_FOR(disconnected);
  RunFor(0.1);
  EXPECT_FALSE(a->As([] { return PhotonManager::hasInstance(); }));
  EXPECT_FALSE(a->As([&] { return hook->OnLoadingScenePreload(); })) << "no manager left: nothing to wait for";
}

// Outside a room: nothing to clear, and nothing to pause before a manager exists.
TEST(SceneSwitchHook, TheNetworkHookPausesTheMessageQueue) {
  engine::Runtime rt;
  auto* hook = engine::SceneObject::Create("Hooks")->AddComponent<SceneLoaderPhotonUnload>();
  NetworkClientContext::Scope scope(NetworkClientContext::Create());
  EXPECT_FALSE(PhotonManager::hasInstance());
  EXPECT_FALSE(hook->OnLoadingScenePreload());
  EXPECT_TRUE(PhotonManager::isMessageQueueRunning());  // nothing to pause without a manager

  engine::SceneObject::Create("Network")->AddComponent<PhotonManager>();
  ASSERT_TRUE(PhotonManager::hasInstance());
  EXPECT_FALSE(hook->OnLoadingScenePreload());
  EXPECT_FALSE(PhotonManager::isMessageQueueRunning());
}

}  // namespace
}  // namespace netgame
