#pragma once
// NetworkClientContext: the state the networking classes keep as statics (the manager and room
// hub instances, the user id, the remote-call stop flag, the dispatch switch, event listeners,
// the sync-id registry). A game process has one client and never looks at this: every static reads the
// default context. Scenario tests that run several game clients in one process give each
// client its own context and act as that client inside a Scope; each manager pumps and
// dispatches inside its own context, and networked components resolve the context of the
// manager that made their view. Each context also owns an engine world (its scenes, physics
// world and navigation) that a Scope makes current with it, so one client's objects never meet
// another's; the default context's world is the Runtime's main world. While the engine runs a
// client's world (its frame calls, routines and scene loads), that client is current, so code of
// its scenes needs no Scope of its own.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "engine/time/runtime.h"
#include "services/net/room_types.h"

namespace Project::Networking {

class LobbyMainConnect;
class MatchTimer;
class PhotonManager;
class PhotonSyncId;

class NetworkClientContext : public std::enable_shared_from_this<NetworkClientContext> {
 public:
  static std::shared_ptr<NetworkClientContext> Create();
  NetworkClientContext() = default;
  // Destroys the context's world (a client gone takes its objects with it).
  ~NetworkClientContext();
  NetworkClientContext(const NetworkClientContext&) = delete;
  NetworkClientContext& operator=(const NetworkClientContext&) = delete;

  // This client's world in the current Runtime, made on first use (0 without a Runtime).
  engine::WorldId world();
  // The context the statics read now: the client whose world the engine runs, else the one a
  // Scope made current, else the default one.
  static NetworkClientContext& Current();
  static std::shared_ptr<NetworkClientContext> CurrentShared();

  // Makes `context` current until the scope ends (nesting restores the previous one).
  class Scope {
   public:
    explicit Scope(std::shared_ptr<NetworkClientContext> context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<NetworkClientContext> saved_;
    std::optional<engine::WorldScope> world_;
  };

  engine::Ref<PhotonManager> instance;
  // The room hub registered for this client (LobbyMainConnect::instance, game/room_hub: the slot
  // is kept here, the hub above fills it).
  engine::Ref<LobbyMainConnect> roomHub;
  // The gathering room's countdown of this client (MatchTimer::instance, game/room_hub).
  engine::Ref<MatchTimer> matchTimer;
  std::string currentUserId;
  bool isStopRpcMessages = false;
  bool isMessageQueueRunning = true;
  bool enableCloseConnection = false;
  std::string nickName;
  // Event listeners added through PhotonEvent, in registration order.
  engine::Event<const svc::net::EventData&> eventCallbacks;
  // Registered sync ids, in registration order (PhotonSyncId::objectList).
  std::vector<engine::Ref<PhotonSyncId>> syncIds;
  // The room screens' managers of this client (MatchMaking, RoomChecker, TeamMaking), by type.
  std::map<std::type_index, engine::Ref<engine::Behaviour>> clientSingletons;

 private:
  // The current context (the process's default one until a Scope says otherwise).
  static std::shared_ptr<NetworkClientContext>& Slot();
  // The client that owns the engine's current world, or none (the main world, no Runtime).
  static std::shared_ptr<NetworkClientContext> OwnerOfCurrentWorld();
  bool isDefault_ = false;      // the process's own client: the main world
  uint64_t runtimeSerial_ = 0;  // the Runtime world_ belongs to
  engine::WorldId world_ = 0;
};

}  // namespace Project::Networking
