#include "game/network/network_client_context.h"

namespace Project::Networking {

namespace {
std::shared_ptr<NetworkClientContext>& Slot() {
  static std::shared_ptr<NetworkClientContext> current = std::make_shared<NetworkClientContext>();
  return current;
}
}  // namespace

std::shared_ptr<NetworkClientContext> NetworkClientContext::Create() { return std::make_shared<NetworkClientContext>(); }

NetworkClientContext& NetworkClientContext::Current() { return *Slot(); }
const std::shared_ptr<NetworkClientContext>& NetworkClientContext::CurrentShared() { return Slot(); }

NetworkClientContext::Scope::Scope(std::shared_ptr<NetworkClientContext> context) : saved_(Slot()) {
  if (context) Slot() = std::move(context);
}

NetworkClientContext::Scope::~Scope() { Slot() = std::move(saved_); }

}  // namespace Project::Networking
