/*
 * Maps action numbers to handlers and runs them for requests and received messages. A request goes
 * out through the messenger, or straight to OnRecvMessage when there is none. OnRecvMessage runs a
 * registered number at once and otherwise stacks the message, which Update retries each frame
 * until the number appears or the time runs out. The registry holds plain pointers to ids it does
 * not own, and each id points back through registOwner, so both sides must change together.
 */
#include "game/network/photon_sync_action.h"

#include <algorithm>
#include <iterator>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/time/time.h"
#include "game/core/transform_helper.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_message.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonSyncAction, "PhotonSyncAction");

namespace Project::Networking {

PhotonSyncAction::~PhotonSyncAction() { UnregisterActions(); }

// ---- registration ----

void PhotonSyncAction::Register(SyncActionId& id) {
  // An id moves between registries whole: the old one must not keep a pointer to it.
  if (id.registOwner && id.registOwner != this) {
    PhotonSyncAction* old = id.registOwner;
    // Removes every entry, since the same id can be listed more than once.
    std::erase(old->registActions_, &id);
  }
  registActions_.push_back(&id);
  id.registOwner = this;
}

void PhotonSyncAction::UnregisterAction(SyncActionId& id) {
  if (id.registOwner != this) return;
  const int32_t number = id.id;
  // Ids are matched by number, not by address: if two components registered number 7,
  // unregistering either one removes both, and each must lose its owner pointer here.
  std::erase_if(registActions_, [number](SyncActionId* r) {
    if (r->id != number) return false;
    r->registOwner = nullptr;
    return true;
  });
  id.registOwner = nullptr;
}

void PhotonSyncAction::UnregisterActions() {
  for (SyncActionId* r : registActions_) r->registOwner = nullptr;
  registActions_.clear();
}

// With duplicate numbers the one registered first is found, and only that one runs.
SyncActionId* PhotonSyncAction::FindRegistered(int32_t number) const {
  for (SyncActionId* r : registActions_)
    if (r->id == number) return r;
  return nullptr;
}

void PhotonSyncAction::ReplaceRegistered(SyncActionId* from, SyncActionId* to) {
  // Swapped in place, so the order that decides between duplicate numbers stays the same.
  std::replace(registActions_.begin(), registActions_.end(), from, to);
}

// ---- requests ----

void PhotonSyncAction::RequestAction(const SyncActionId& id, bool isViaServer, std::vector<Value> values) {
  if (!ContainsAction(id)) return;
  if (PhotonSyncMessage* m = messenger()) {
    if (!m->CanUseRpc()) return;
    m->SendMessage(id.id, isViaServer ? RpcTarget::AllOrdered : RpcTarget::All, std::move(values));
    return;
  }
  if (!PhotonManager::CanUseRpc()) return;
  OnRecvMessage(id.id, values);  // not bound to the network: this copy is the only one
}

void PhotonSyncAction::SendAction(const Player* player, const SyncActionId& id, std::vector<Value> values) {
  if (PhotonSyncMessage* m = messenger()) m->SendMessage(player, id.id, std::move(values));
}

void PhotonSyncAction::RequestResendAction(const Player* player, const SyncActionId& id) {
  if (PhotonSyncMessage* m = messenger()) m->RequstResendMessage(player, id.id);
}

void PhotonSyncAction::messenger(PhotonSyncMessage* value) {
  messenger_ = value;
  // The messenger may be set after this object was enabled or disabled, so it takes over the
  // current state here instead of waiting for the next OnEnable or OnDisable.
  if (value) value->IsPause(!(enabled() && gameObject()->activeInHierarchy()));
}

bool PhotonSyncAction::IsPause() const {
  PhotonSyncMessage* m = messenger();
  return m && m->IsPause();
}

void PhotonSyncAction::IsPause(bool value) {
  if (PhotonSyncMessage* m = messenger()) m->IsPause(value);
}

// ---- receiving ----

void PhotonSyncAction::Run(const SyncActionId& id, const std::vector<Value>& values, int32_t sender) {
  // Runs can nest: if a handler running for sender 3 starts a local action with sender 0, it must
  // see 3 again afterwards.
  const int32_t outer = runningSender_;
  runningSender_ = sender;
  // Copies: a handler may unregister or replace the handlers it runs from.
  const SyncActionId::Action0 a0 = id.action0;
  const SyncActionId::Action1 a1 = id.action1;
  const SyncActionId::Action2 a2 = id.action2;
  const SyncActionId::Action3 a3 = id.action3;
  // Stands in for values the message did not bring, so a two-value handler given one value gets an
  // empty second.
  static const Value none;
  const Value& first = values.size() > 0 ? values[0] : none;
  const Value& second = values.size() > 1 ? values[1] : none;
  // An id can hold a handler of each shape, and all that are set run, in this order.
  if (a0) a0();
  if (a1) a1(first);
  if (a2) a2(first, second);
  if (a3) a3(values);
  runningSender_ = outer;
}

void PhotonSyncAction::OnRecvMessage(int32_t number, const std::vector<Value>& values) {
  if (destroyded) return;
  const int32_t sender = messenger() ? messenger()->currentSender() : 0;
  SyncActionId* id = FindRegistered(number);
  if (!id) {
    // The sender is stored with the message because the messenger's current sender will no longer
    // be this one when Update runs it.
    stackActions_.push_back({requestTimeOut, number, values, sender});
    return;
  }
  Run(*id, values, sender);
}

void PhotonSyncAction::OnRecvResend(int32_t number) {
  if (destroyded) return;
  SyncActionId* id = FindRegistered(number);
  // Unlike a message, a resend request for an unknown number is dropped, not held.
  if (!id || !onRecvResendAction) return;
  // A copy, so the callback may replace onRecvResendAction while it runs.
  auto cb = onRecvResendAction;
  cb(*id);
}

void PhotonSyncAction::Update() {
  if (stackActions_.empty()) return;
  // Taken out first, because a handler run below can receive messages that append to stackActions_
  // during the loop.
  std::vector<StackAction> pending = std::move(stackActions_);
  stackActions_.clear();
  std::vector<StackAction> keep;
  const float dt = engine::Time::deltaTime();
  for (StackAction& s : pending) {
    // A handler may have destroyed this component; the remaining messages are then dropped.
    if (destroyded) return;
    // Looked up before the timer is lowered, so a number that appears in the last frame still
    // runs. With a timeout of 1 second and frames of 0.25, an unknown number is given up in the
    // fourth update.
    if (SyncActionId* id = FindRegistered(s.registId)) {
      Run(*id, s.values, s.sender);
      continue;
    }
    s.timer -= dt;
    if (s.timer <= 0.0f) {
      engine::Log::Warning("Not Found Action > registId:" + std::to_string(s.registId) +
                           ", path:" + Transform_Helper::PathNumber(transform(), nullptr).value_or(""));
      continue;
    }
    keep.push_back(std::move(s));
  }
  // The older ones first, then any a handler held meanwhile.
  keep.insert(keep.end(), std::make_move_iterator(stackActions_.begin()), std::make_move_iterator(stackActions_.end()));
  stackActions_ = std::move(keep);
}

// ---- lifecycle ----

void PhotonSyncAction::OnEnable() {
  if (PhotonSyncMessage* m = messenger()) m->IsPause(false);
}

void PhotonSyncAction::OnDisable() {
  if (PhotonSyncMessage* m = messenger()) m->IsPause(true);
}

void PhotonSyncAction::OnDestroy() { destroyded = true; }

}  // namespace Project::Networking
