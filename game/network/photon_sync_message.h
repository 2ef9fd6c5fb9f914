#pragma once
// PhotonSyncMessage: the message transport of named actions, a networked component on the
// object's connector (or the actor's network object). A message goes out as one of five remote
// calls chosen by its number of values and is handed, on every copy, to the receive target
// (the object's PhotonSyncAction). Outside a room it is delivered here at once, as if
// received. While paused, nothing is sent or delivered (dropped, not held).
#include <cstdint>
#include <vector>

#include "engine/core/ref.h"
#include "game/network/photon_object.h"
#include "game/network/photon_sync_action.h"

namespace Project::Networking {

class PhotonSyncMessage : public PhotonObject {
 public:
  static constexpr const char* kMessage0 = "OnRecvMessage0";
  static constexpr const char* kMessage1 = "OnRecvMessage1";
  static constexpr const char* kMessage2 = "OnRecvMessage2";
  static constexpr const char* kMessageDatas = "OnRecvMessageDatas";
  static constexpr const char* kResend = "OnRecvResend";

  bool isPause = false;
  bool IsPause() const { return isPause; }
  void IsPause(bool value) { isPause = value; }

  // While a received message is handed on: the actor number of the client that sent it (0 when
  // it was delivered here without the network).
  int32_t currentSender() const { return currentSender_; }

  ISyncMessage* recvTarget() const { return recvTarget_.get(); }
  void recvTarget(ISyncMessage* target) { recvTarget_ = target; }

  // To a target group; dropped while paused or while remote calls cannot be used.
  bool SendMessage(int32_t number, RpcTarget target, std::vector<Value> values);
  // To one player; dropped while paused, outside a room, while remote calls cannot be used,
  // or without a view.
  bool SendMessage(const Player* player, int32_t number, std::vector<Value> values);
  bool RequstResendMessage(const Player* player, int32_t number);

  void RegisterRpcs(RpcMethods& methods) override;

 private:
  // The remote call for `values` and its arguments.
  static const char* CallFor(const std::vector<Value>& values, int32_t number, std::vector<Value>& args);
  void Deliver(int32_t number, const std::vector<Value>& values, int32_t sender = 0);

  engine::Ref<ISyncMessage> recvTarget_;
  int32_t currentSender_ = 0;
};

}  // namespace Project::Networking
