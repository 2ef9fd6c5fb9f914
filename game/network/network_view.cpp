/*
 * Connects a scene object to its view in the room service and passes calls both ways. Bind stores
 * the manager and the view's id, hands the service the object's streams, remote calls and
 * pre-destroy hook, then attaches components that are already enabled. Later queries go through
 * netView(), which looks the view up afresh on every call, so they fall back to false, 0 or null
 * once it is gone. Release or OnDestroy ends the binding by setting released_.
 */
#include "game/network/network_view.h"

#include "engine/core/component_registry.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_object.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::NetworkView, "NetworkView");

namespace Project::Networking {

void RpcMethods::Add(std::string name, std::vector<svc::net::ValueKind> kinds, svc::net::RpcHandler handler) {
  // An empty handler is dropped here, because calling an empty std::function later would throw.
  if (!handler) return;
  // The component may be gone before its view: its calls then stop reaching it.
  view_.RegisterRpc(std::move(name), std::move(kinds),
                    [owner = owner_, fn = std::move(handler)](const std::vector<Value>& args, const svc::net::RpcInfo& info) {
                      if (owner) fn(args, info);
                    });
}

svc::net::NetView* NetworkView::netView() const {
  PhotonManager* m = manager_.get();
  if (!m || released_ || !id_.valid()) return nullptr;
  svc::net::Client* c = m->client();
  return c ? c->FindView(id_) : nullptr;
}

bool NetworkView::isMine() const {
  svc::net::NetView* v = netView();
  return v && v->isMine();
}

bool NetworkView::isRoomObject() const {
  svc::net::NetView* v = netView();
  return v && v->isRoomObject();
}

int NetworkView::ownerActorNumber() const {
  svc::net::NetView* v = netView();
  return v ? v->ownerActor() : 0;
}

int NetworkView::controllerActorNumber() const {
  svc::net::NetView* v = netView();
  return v ? v->controllerActor() : 0;
}

const Player* NetworkView::Owner() const {
  svc::net::NetView* v = netView();
  // Actor 0 means the view has no owner, so it is never looked up as a player.
  return v && v->ownerActor() != 0 ? v->client().GetPlayer(v->ownerActor()) : nullptr;
}

const Player* NetworkView::Controller() const {
  svc::net::NetView* v = netView();
  return v ? v->client().GetPlayer(v->controllerActor()) : nullptr;
}

NetworkView* NetworkView::Of(const svc::net::NetView& view) {
  // The pointer form of any_cast gives null when userData is empty or holds another type, where
  // the reference form would throw.
  if (auto* ref = std::any_cast<engine::Ref<NetworkView>>(&view.userData)) return ref->get();
  return nullptr;
}

void NetworkView::Bind(PhotonManager& manager, svc::net::NetView& view) {
  // The manager, id and released flag are set before anything else because AttachView, at the end
  // of Bind, may ask this component for its view.
  manager_ = &manager;
  id_ = view.id();
  released_ = false;
  view.userData = engine::Ref<NetworkView>(this);
  view.setStreamMode(streamMode);
  view.setOwnershipOption(ownershipOption);

  // Observed components and remote calls, in component order on this object.
  for (const auto& c : gameObject()->components()) {
    // The raw interface pointer is used only while the Ref beside it is alive, so a component
    // removed before its view just stops taking part. A null info marks the writing side, a
    // non-null one the reading side.
    if (auto* observed = dynamic_cast<ISerializeView*>(c.get())) {
      engine::Ref<engine::Component> ref(c.get());
      view.AddObserved({[ref, observed](svc::net::NetStream& s) {
                          if (ref) observed->OnSerializeView(s, nullptr);
                        },
                        [ref, observed](svc::net::NetStream& s, const svc::net::TickInfo& info) {
                          if (ref) observed->OnSerializeView(s, &info);
                        }});
    }
    if (auto* po = dynamic_cast<PhotonObject*>(c.get())) {
      RpcMethods methods(view, po);
      po->RegisterRpcs(methods);
    }
  }
  view.AddPreDestroyHook([self = engine::Ref<NetworkView>(this)](svc::net::NetView&) {
    if (NetworkView* nv = self.get()) nv->RaisePreDestroy();
  });

  // Components enabled before the view existed start listening now.
  for (PhotonObject* po : gameObject()->GetComponentsInChildren<PhotonObject>(true))
    if (po->isActiveAndEnabled() && po->photonView() == this) po->AttachView();
}

void NetworkView::Release() { released_ = true; }

void NetworkView::AddListener(PhotonObject* listener) {
  // A listener that registers twice is kept once, so it gets each notice once.
  for (const auto& l : listeners_)
    if (l == listener) return;
  listeners_.emplace_back(listener);
}

void NetworkView::RemoveListener(PhotonObject* listener) {
  // Entries whose component has died are swept out along with the one being removed.
  std::erase_if(listeners_, [&](const engine::Ref<PhotonObject>& l) { return !l || l == listener; });
}

void NetworkView::RaisePreDestroy() {
  // Works on a copy because a listener may add or remove listeners while it is being told, which
  // would invalidate the iteration.
  auto snapshot = listeners_;
  for (const auto& l : snapshot)
    if (PhotonObject* po = l.get()) po->OnViewPreDestroy(*this);
}

void NetworkView::RaiseOwnerChanged(const Player* newOwner, const Player* previousOwner) {
  auto snapshot = listeners_;
  for (const auto& l : snapshot)
    if (PhotonObject* po = l.get()) po->OnViewOwnerChanged(newOwner, previousOwner);
}

void NetworkView::OnDestroy() {
  // Destroyed by the engine rather than by the service: the view is forgotten here only.
  if (svc::net::NetView* v = netView()) v->client().ForgetView(id_);
  // Set after the lookup above: netView() returns null once released_ is true, and ForgetView
  // would then be skipped.
  released_ = true;
}

void NetworkView::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("streamMode", streamMode);
  v("ownershipOption", ownershipOption);
}

}  // namespace Project::Networking
