/*
 * Keeps the per-view state that Client works on: observers, call handlers and pre-destroy hooks
 * are appended in registration order, while questions of ownership are answered by asking the
 * client at call time.
 */
#include "services/net/net_view.h"

#include "services/net/client.h"

namespace svc::net {

NetView::NetView(Client& client, ViewId id, std::string templateName, Vec3 position, Quat rotation, int32_t owner)
    : client_(&client), id_(id), template_(std::move(templateName)), position_(position), rotation_(rotation), owner_(owner) {}

// controller_ starts at 0, so without the test for 0 a view with no controller yet would count as
// ours while viewActor() is 0.
bool NetView::isMine() const { return client_->viewActor() != 0 && controller_ == client_->viewActor(); }

std::string NetView::ownerUserId() const {
  if (const Player* p = client_->GetPlayer(owner_)) return p->userId;
  // An owner the client cannot find falls back to the master.
  if (const Player* m = client_->masterClient()) return m->userId;
  return "";
}

size_t NetView::AddObserved(NetObserver observer) {
  observers_.push_back(std::move(observer));
  return observers_.size() - 1;
}

void NetView::RegisterRpc(std::string name, std::vector<ValueKind> kinds, RpcHandler handler) {
  handlers_.push_back(Handler{std::move(name), std::move(kinds), std::move(handler)});
}

bool NetView::HasRpc(std::string_view name) const {
  for (const auto& h : handlers_)
    if (h.name == name) return true;
  return false;
}

void NetView::AddPreDestroyHook(std::function<void(NetView&)> hook) { preDestroy_.push_back(std::move(hook)); }

}  // namespace svc::net
