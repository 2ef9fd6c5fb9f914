#pragma once
// NetworkView: the component on a networked object's root that ties the object to its view in
// the room service. The access layer (PhotonManager) makes the object when the service creates
// a view, binds it here, and registers with the service what the object's components offer:
// their remote calls (RegisterRpcs, in component order), their state streams (ISerializeView,
// in component order) and the notifications its PhotonObject components listen to (the
// pre-destroy hook and owner changes). The view is held by id, never by pointer, so a
// destroyed view or a destroyed manager simply reads as unbound.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/object_api.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/network/network_types.h"
#include "services/net/types.h"

ENGINE_ENUM_NAMES(svc::net::StreamMode, {svc::net::StreamMode::Reliable, "Reliable"},
                  {svc::net::StreamMode::Unreliable, "Unreliable"});
ENGINE_ENUM_NAMES(svc::net::OwnershipOption, {svc::net::OwnershipOption::Takeover, "Takeover"},
                  {svc::net::OwnershipOption::Fixed, "Fixed"});

namespace Project::Networking {

class PhotonManager;
class PhotonObject;

// Makes the local objects of views instead of loading templates from the content folder
// (pools of reusable connectors, objects built in code).
class INetObjectFactory {
 public:
  virtual ~INetObjectFactory() = default;
  // A new active object for a view of `templateName`; nullptr when this client has no such
  // template (the view is then ignored here).
  virtual engine::SceneObject* Create(const std::string& templateName, engine::Vector3 position,
                                      engine::Quaternion rotation) = 0;
  // Takes back an object the factory made, once its view is gone.
  virtual void Release(engine::SceneObject* object) { engine::Destroy(object); }
};

// A component whose state travels in the view's serialisation ticks.
class ISerializeView {
 public:
  virtual ~ISerializeView() = default;
  // On the controller: write this tick's state (info is null). Elsewhere: read the
  // controller's state, with its sender and stamp.
  virtual void OnSerializeView(svc::net::NetStream& stream, const svc::net::TickInfo* info) = 0;
};

// What a component hands to RegisterRpcs: its remote calls by name with declared kinds.
class RpcMethods {
 public:
  RpcMethods(svc::net::NetView& view, engine::Component* owner) : view_(view), owner_(owner) {}
  // The service checks count and kinds before the handler runs (ValueKind::Any takes any).
  void Add(std::string name, std::vector<svc::net::ValueKind> kinds, svc::net::RpcHandler handler);

 private:
  svc::net::NetView& view_;
  engine::Ref<engine::Component> owner_;
};

class NetworkView : public engine::Behaviour {
 public:
  // Designer field: ticks in the room's reliable order (default) or on the unreliable channel.
  svc::net::StreamMode streamMode = svc::net::StreamMode::Reliable;
  // Designer field: Fixed for an object whose owner never changes on another member's request
  // (a human player's actor); Takeover grants any member's request.
  svc::net::OwnershipOption ownershipOption = svc::net::OwnershipOption::Takeover;

  // Bound to a view that is still alive, by a manager that is still alive.
  bool isBound() const { return netView() != nullptr; }
  svc::net::NetView* netView() const;
  PhotonManager* manager() const { return manager_.get(); }
  svc::net::ViewId viewId() const { return id_; }
  // This client controls the view (false when unbound).
  bool isMine() const;
  bool isRoomObject() const;
  int ownerActorNumber() const;       // 0: none
  int controllerActorNumber() const;  // 0: unbound
  const Player* Owner() const;        // none for a room object or unbound
  const Player* Controller() const;

  // The NetworkView bound to `view`, or nullptr.
  static NetworkView* Of(const svc::net::NetView& view);

  // ---- access layer ----
  void Bind(PhotonManager& manager, svc::net::NetView& view);
  // The service is destroying the view itself: no further notice to it when the object goes.
  void Release();
  void AddListener(PhotonObject* listener);
  void RemoveListener(PhotonObject* listener);
  void RaisePreDestroy();
  void RaiseOwnerChanged(const Player* newOwner, const Player* previousOwner);

  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<PhotonManager> manager_;
  svc::net::ViewId id_;
  bool released_ = false;
  std::vector<engine::Ref<PhotonObject>> listeners_;
};

}  // namespace Project::Networking
