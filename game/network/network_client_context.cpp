#include "game/network/network_client_context.h"

namespace Project::Networking {

std::shared_ptr<NetworkClientContext>& NetworkClientContext::Slot() {
  static std::shared_ptr<NetworkClientContext> current = [] {
    auto c = std::make_shared<NetworkClientContext>();
    c->isDefault_ = true;
    return c;
  }();
  return current;
}

std::shared_ptr<NetworkClientContext> NetworkClientContext::Create() { return std::make_shared<NetworkClientContext>(); }

NetworkClientContext::~NetworkClientContext() {
  engine::Runtime* rt = engine::Runtime::current();
  if (world_ != 0 && rt && rt->serial() == runtimeSerial_) rt->DestroyWorld(world_);
}

engine::WorldId NetworkClientContext::world() {
  engine::Runtime* rt = engine::Runtime::current();
  if (!rt) return 0;
  if (isDefault_) return engine::Runtime::kMainWorld;
  // A context kept across Runtimes (a test's next one) gets a fresh world in the new one.
  if (world_ == 0 || rt->serial() != runtimeSerial_ || !rt->HasWorld(world_)) {
    runtimeSerial_ = rt->serial();
    world_ = rt->CreateWorld();
  }
  return world_;
}

NetworkClientContext& NetworkClientContext::Current() { return *Slot(); }
const std::shared_ptr<NetworkClientContext>& NetworkClientContext::CurrentShared() { return Slot(); }

NetworkClientContext::Scope::Scope(std::shared_ptr<NetworkClientContext> context) : saved_(Slot()) {
  if (!context) return;
  world_.emplace(context->world());
  Slot() = std::move(context);
}

// The world goes back first: restoring the context may free the last owner of this one's world.
NetworkClientContext::Scope::~Scope() {
  world_.reset();
  Slot() = std::move(saved_);
}

}  // namespace Project::Networking
