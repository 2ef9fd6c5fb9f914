#pragma once
// NetworkClientContext: the state the networking classes keep as statics (the manager and room
// hub instances, the user id, the remote-call stop flag, the dispatch switch, event listeners,
// the sync-id registry). A game process has one client and never looks at this: every static reads the
// default context. Scenario tests that run several game clients in one process give each
// client its own context and act as that client inside a Scope; each manager pumps and
// dispatches inside its own context, and networked components resolve the context of the
// manager that made their view.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "services/net/room_types.h"

namespace Project::Networking {

class LobbyMainConnect;
class PhotonManager;
class PhotonSyncId;

class NetworkClientContext {
 public:
  static std::shared_ptr<NetworkClientContext> Create();
  // The context the statics read now (the default one unless a Scope says otherwise).
  static NetworkClientContext& Current();
  static const std::shared_ptr<NetworkClientContext>& CurrentShared();

  // Makes `context` current until the scope ends (nesting restores the previous one).
  class Scope {
   public:
    explicit Scope(std::shared_ptr<NetworkClientContext> context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<NetworkClientContext> saved_;
  };

  engine::Ref<PhotonManager> instance;
  // The room hub registered for this client (LobbyMainConnect::instance).
  engine::Ref<LobbyMainConnect> roomHub;
  std::string currentUserId;
  bool isStopRpcMessages = false;
  bool isMessageQueueRunning = true;
  bool enableCloseConnection = false;
  std::string nickName;
  // Event listeners added through PhotonEvent, in registration order.
  engine::Event<const svc::net::EventData&> eventCallbacks;
  // Registered sync ids, in registration order (PhotonSyncId::objectList).
  std::vector<engine::Ref<PhotonSyncId>> syncIds;
};

}  // namespace Project::Networking
