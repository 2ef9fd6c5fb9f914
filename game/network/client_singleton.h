#pragma once
// ClientSingleton: the singleton base of the managers that stand beside the room hub on the
// room screens (MatchMaking, RoomChecker, TeamMaking). Like the hub, each is registered per
// client context, so a multi-client test has one per client and a game process one; the first
// of a client registers and a second one falls silent, as SingletonBehaviour's rule says.
// Routines and frame updates resume outside any client's scope: each step of theirs makes its
// client current with Here().
#include <memory>
#include <typeindex>

#include "game/core/singleton_behaviour.h"
#include "game/network/network_client_context.h"

namespace Project::Networking {

template <class T>
class ClientSingleton : public SingletonBehaviour<T> {
 public:
  // The current client's manager, or none.
  static T* instance() {
    auto& slots = NetworkClientContext::Current().clientSingletons;
    auto it = slots.find(std::type_index(typeid(T)));
    return it == slots.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  static bool hasInstance() { return instance() != nullptr; }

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
  std::weak_ptr<NetworkClientContext> home_;
};

}  // namespace Project::Networking
