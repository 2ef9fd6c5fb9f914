#include "game/network/network_client_context.h"

#include <algorithm>

namespace Project::Networking {

namespace {
// Which client owns which world of which Runtime: the frame loop switches worlds, not contexts.
struct WorldOwner {
  uint64_t runtimeSerial = 0;
  engine::WorldId world = 0;
  std::weak_ptr<NetworkClientContext> context;
  const NetworkClientContext* key = nullptr;
};
std::vector<WorldOwner>& WorldOwners() {
  static std::vector<WorldOwner> owners;
  return owners;
}
void ForgetWorldOwner(const NetworkClientContext* context) {
  auto& owners = WorldOwners();
  owners.erase(std::remove_if(owners.begin(), owners.end(), [context](const WorldOwner& o) { return o.key == context; }),
               owners.end());
}
}  // namespace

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
  ForgetWorldOwner(this);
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
    ForgetWorldOwner(this);
    WorldOwners().push_back(WorldOwner{runtimeSerial_, world_, weak_from_this(), this});
  }
  return world_;
}

std::shared_ptr<NetworkClientContext> NetworkClientContext::OwnerOfCurrentWorld() {
  const auto& owners = WorldOwners();
  if (owners.empty()) return nullptr;  // a game process: one client, no worlds of its own
  engine::Runtime* rt = engine::Runtime::current();
  if (!rt) return nullptr;
  const engine::WorldId world = rt->currentWorld();
  for (const WorldOwner& o : owners)
    if (o.world == world && o.runtimeSerial == rt->serial()) return o.context.lock();
  return nullptr;
}

NetworkClientContext& NetworkClientContext::Current() {
  if (std::shared_ptr<NetworkClientContext> owner = OwnerOfCurrentWorld()) return *owner;
  return *Slot();
}

std::shared_ptr<NetworkClientContext> NetworkClientContext::CurrentShared() {
  if (std::shared_ptr<NetworkClientContext> owner = OwnerOfCurrentWorld()) return owner;
  return Slot();
}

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
