#pragma once
// ClientSingleton: the singleton base of the managers that stand beside the room hub on the
// room screens (MatchMaking, RoomChecker, TeamMaking) and of a stage scene's match managers
// (the match flow, the roster, the round's events and timer). Like the hub, each is registered
// per client context, so a multi-client test has one per client and a game process one; the
// first of a client registers and a second one falls silent, as SingletonBehaviour's rule says,
// and instance() finds a placed one not yet registered in the client's loaded scenes. Frame calls
// and routines run with the client of their world current; Here() makes the manager's own client
// current where a step may run in another's.
#include <memory>
#include <typeindex>

#include "engine/core/object_api.h"
#include "game/core/singleton_behaviour.h"
#include "game/network/network_client_context.h"

namespace Project::Networking {

template <class T>
class ClientSingleton : public SingletonBehaviour<T> {
 public:
  // The current client's manager, or none.
  static T* instance() {
    if (T* registered = Registered()) return registered;
    T* found = engine::FindObjectOfType<T>();
    if (!found) return nullptr;
    NetworkClientContext::Current().clientSingletons[std::type_index(typeid(T))] = found;
    found->home_ = NetworkClientContext::CurrentShared();
    return found;
  }
  // A manager is registered for the current client (no search, as SingletonBehaviour's).
  static bool hasInstance() { return Registered() != nullptr; }

  bool isThisInstanced() const {
    auto home = home_.lock();
    if (!home) return false;
    auto it = home->clientSingletons.find(std::type_index(typeid(T)));
    return it != home->clientSingletons.end() && it->second.get() == this;
  }

  void Awake() override {
    auto& slots = NetworkClientContext::Current().clientSingletons;
    engine::Ref<engine::Behaviour>& slot = slots[std::type_index(typeid(T))];
    if (slot && slot.get() != this) {
      if (this->dontDestroy) {
        this->gameObject()->SetActive(false);
      } else {
        this->enabled(false);
      }
      return;
    }
    slot = this;
    home_ = NetworkClientContext::CurrentShared();
  }

  void OnDestroy() override {
    if (auto home = home_.lock()) {
      auto it = home->clientSingletons.find(std::type_index(typeid(T)));
      if (it != home->clientSingletons.end() && it->second.get() == this) home->clientSingletons.erase(it);
    }
  }

 protected:
  ClientSingleton() = default;
  NetworkClientContext::Scope Here() const { return NetworkClientContext::Scope(home_.lock()); }

 private:
  static T* Registered() {
    auto& slots = NetworkClientContext::Current().clientSingletons;
    auto it = slots.find(std::type_index(typeid(T)));
    return it == slots.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  std::weak_ptr<NetworkClientContext> home_;
};

}  // namespace Project::Networking
