#pragma once
// Shared set-up for the networking tests: one Runtime per test on the simulated clock, a fresh
// data folder, the embedded room server, and game clients. Several game clients run in the one
// Runtime (the engine allows one at a time): each client is a PhotonManager with its own
// statics context, pumped inside that context; test code acts as a client inside As().
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "game/network/network_view.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_object.h"
#include "game/network/photon_sync_action.h"
#include "game/network/photon_sync_message.h"
#include "services/net/room_server.h"

namespace netgame {

using namespace Project::Networking;
using Status = PhotonManager::ConnectStatus;

// A networked component that writes what happens to it into its client's log.
class TestNetObject : public PhotonObject {
 public:
  std::vector<std::string>* log = nullptr;
  void OnViewPreDestroy(NetworkView& rootView) override;
  void OnViewOwnerChanged(const Player* newOwner, const Player* previousOwner) override;
  void RegisterRpcs(RpcMethods& methods) override;
  void OnPlayerEntered(const Player& player) override;

 private:
  void Add(const std::string& line) {
    if (log) log->push_back(line);
  }
};

// Builds the objects of views in code: "Connector" (NetworkView, PhotonSyncMessage,
// TestNetObject); any other template is unknown here.
class TestFactory : public INetObjectFactory {
 public:
  std::vector<std::string>* log = nullptr;
  std::string prefix;
  engine::SceneObject* Create(const std::string& templateName, engine::Vector3 position,
                              engine::Quaternion rotation) override;
  int made = 0;
};

class GameClient {
 public:
  GameClient(std::string userId, std::shared_ptr<NetworkClientContext> context);
  ~GameClient();
  GameClient(const GameClient&) = delete;
  GameClient& operator=(const GameClient&) = delete;

  template <class F>
  decltype(auto) As(F&& f) {
    NetworkClientContext::Scope scope(context);
    return f();
  }
  PhotonManager* operator->() const { return pm.get(); }
  PhotonManager* get() const { return pm.get(); }
  bool Saw(Status s) const;
  bool Logged(const std::string& line) const;
  size_t Count(const std::string& prefix) const;

  std::string userId;
  std::shared_ptr<NetworkClientContext> context;
  engine::Ref<PhotonManager> pm;
  engine::Ref<engine::SceneObject> object;
  std::vector<Status> statuses;
  std::vector<std::string> log;  // player changes, property changes, hooks, calls
  std::vector<std::string> displayLog;
  TestFactory factory;
};

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool RunUntil(const std::function<bool()>& pred, double seconds = 10.0) { return rt->RunUntil(pred, seconds); }
  void RunFor(double seconds) { rt->RunFor(seconds); }
  // A new client with its own statics context (the first one uses the test's main context).
  // The fixture owns it until the test ends.
  GameClient& NewClient(const std::string& userId);
  // Connect, lobby and a fresh room.
  bool IntoNewRoom(GameClient& c, const PhotonManager::RoomOption& option);
  // Connect, lobby and the room `host` is in, found with `host`'s room option (or the option the
  // room was made with, when `host` joined it rather than made it: a joiner's option has no code).
  bool IntoRoomOf(GameClient& c, GameClient& host);
  bool IntoRoomOf(GameClient& c, GameClient& host, const PhotonManager::RoomOption& option);
  // A room server over ENet on 127.0.0.1 on the wall clock, pumped every frame, with the game
  // pointed at it (the main job's --net); none when no loopback port can be bound here.
  std::unique_ptr<svc::net::RoomServer> StartEnetServer();

  static PhotonManager::RoomOption MatchOption();
  static PhotonManager::RoomOption PartyOption(const std::string& code);

  std::unique_ptr<engine::Runtime> rt;
  std::shared_ptr<NetworkClientContext> mainContext;
  std::optional<NetworkClientContext::Scope> mainScope;
  bool mainUsed = false;
  std::vector<std::unique_ptr<GameClient>> clients;
};

#define WAIT_FOR(cond) ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(cond); })) << "timed out waiting for " #cond

}  // namespace netgame
