#pragma once
// ISyncConnector: implemented by components on a connector's object (its state streams) that
// attach to the local object the connector binds, and detach when it lets go.
namespace engine {
class SceneObject;
}

namespace Project::Networking {

class ISyncConnector {
 public:
  virtual ~ISyncConnector() = default;
  virtual void OnSyncStart(engine::SceneObject* localObject) = 0;
  virtual void OnSyncEnd(engine::SceneObject* localObject) = 0;
};

}  // namespace Project::Networking
