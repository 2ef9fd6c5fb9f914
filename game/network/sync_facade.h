#pragma once
// ISyncFacade: the network facade of a synchronised object as its connector binds it: the
// connector points it at the connector's view (none to let go) and hands the facade's named
// actions to its transport. The actor's ActorSync (game/actor) is the facade; the actor's library
// sets `add` when it starts, so that a connector can give a local object without one its facade.
namespace engine {
class SceneObject;
}

namespace Project::Networking {

class NetworkView;
class PhotonSyncAction;

class ISyncFacade {
 public:
  virtual ~ISyncFacade() = default;
  virtual void ConnectNetwork(NetworkView* view) = 0;
  virtual PhotonSyncAction* syncAction() = 0;

  // Adds the facade to a local object that has none.
  static inline ISyncFacade* (*add)(engine::SceneObject* localObject) = nullptr;
};

}  // namespace Project::Networking
