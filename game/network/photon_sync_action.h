#pragma once
// PhotonSyncAction: the registry of named actions of one local object (the object carrying the
// actor's or gimmick's facade). Components register handlers under a SyncActionId; a request
// runs the action on every copy through the messenger (PhotonSyncMessage on the bound view),
// or at once here when the object is not bound. A message for a number not registered yet is
// held for requestTimeOut seconds and run as soon as the number appears, so actions aimed at a
// component that starts a frame later are not lost.
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "game/network/network_types.h"
#include "game/network/sync_action_id.h"

namespace Project::Networking {

class PhotonSyncMessage;

// What a message transport delivers to.
class ISyncMessage {
 public:
  virtual ~ISyncMessage() = default;
  virtual void OnRecvMessage(int32_t number, const std::vector<Value>& values) = 0;
  virtual void OnRecvResend(int32_t number) = 0;
};

class PhotonSyncAction : public engine::Behaviour, public ISyncMessage {
 public:
  struct StackAction {
    float timer = 0.0f;
    int32_t registId = 0;
    std::vector<Value> values;
    int32_t sender = 0;
  };

  ~PhotonSyncAction() override;

  float requestTimeOut = 1.0f;
  std::function<void(SyncActionId&)> onRecvResendAction;
  bool destroyded = false;

  // By handler shape: no argument, one value, two values, or the whole value array. A later
  // handler of the same shape replaces the earlier one; the id is appended (duplicates too).
  template <class F>
  void RegisterAction(F&& handler, SyncActionId& id) {
    if constexpr (std::is_invocable_v<F&>) {
      id.action0 = SyncActionId::Action0(std::forward<F>(handler));
    } else if constexpr (std::is_invocable_v<F&, const Value&, const Value&>) {
      id.action2 = SyncActionId::Action2(std::forward<F>(handler));
    } else if constexpr (std::is_invocable_v<F&, const Value&>) {
      id.action1 = SyncActionId::Action1(std::forward<F>(handler));
    } else {
      static_assert(std::is_invocable_v<F&, const std::vector<Value>&>,
                    "a handler takes nothing, one Value, two Values or the value array");
      id.action3 = SyncActionId::Action3(std::forward<F>(handler));
    }
    Register(id);
  }
  // Only when this registry owns `id`: removes every id with its number.
  void UnregisterAction(SyncActionId& id);
  void UnregisterActions();
  bool ContainsAction(const SyncActionId& id) const { return FindRegistered(id.id) != nullptr; }

  // Runs the action on every copy: through the server (every copy, this one included, in the
  // server's order) or directly (this copy at once). Only for a registered number while
  // remote calls can be used.
  void RequestAction(const SyncActionId& id, bool isViaServer, std::vector<Value> values = {});
  // To one player only (the number need not be registered here); nothing without a messenger.
  void SendAction(const Player* player, const SyncActionId& id, std::vector<Value> values = {});
  void RequestResendAction(const Player* player, const SyncActionId& id);

  PhotonSyncMessage* messenger() const { return messenger_.get(); }
  void messenger(PhotonSyncMessage* value);
  bool IsPause() const;
  void IsPause(bool value);
  const std::vector<SyncActionId*>& registActions() const { return registActions_; }
  const std::vector<StackAction>& stackActions() const { return stackActions_; }

  void OnRecvMessage(int32_t number, const std::vector<Value>& values) override;
  // While a handler runs: the actor number of the client whose message it runs, 0 for a run
  // that did not come from the network (so handlers can check who asked).
  static int32_t runningSender() { return runningSender_; }
  void OnRecvResend(int32_t number) override;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  friend class SyncActionId;
  void Register(SyncActionId& id);
  SyncActionId* FindRegistered(int32_t number) const;
  void ReplaceRegistered(SyncActionId* from, SyncActionId* to);
  static void Run(const SyncActionId& id, const std::vector<Value>& values, int32_t sender = 0);
  static inline int32_t runningSender_ = 0;

  std::vector<SyncActionId*> registActions_;
  std::vector<StackAction> stackActions_;
  engine::Ref<PhotonSyncMessage> messenger_;
};

}  // namespace Project::Networking
