/*
 * Turns a numbered message with loose values into a remote call and hands incoming ones to the
 * receive target. SendMessage packs through CallFor; the handlers set up in RegisterRpcs unpack
 * and end in Deliver, as does a group message sent outside a room. Resend requests take their own
 * path to OnRecvResend.
 */
#include "game/network/photon_sync_message.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonSyncMessage, "PhotonSyncMessage");

namespace Project::Networking {

using svc::net::ValueKind;

const char* PhotonSyncMessage::CallFor(const std::vector<Value>& values, int32_t number, std::vector<Value>& args) {
  args.clear();
  // The number always travels first and the values follow, in the order the handlers read them.
  args.emplace_back(number);
  switch (values.size()) {
    case 0:
      return kMessage0;
    case 1:
      args.push_back(values[0]);
      return kMessage1;
    case 2:
      args.push_back(values[0]);
      args.push_back(values[1]);
      return kMessage2;
    default:
      // Three or more values are wrapped into one array: {a, b, c} with number 7 becomes the two
      // arguments 7 and [a, b, c].
      args.emplace_back(Value::Array(values));
      return kMessageDatas;
  }
}

bool PhotonSyncMessage::SendMessage(int32_t number, RpcTarget target, std::vector<Value> values) {
  if (isPause || !CanUseRpc()) return false;
  // Without a room the target group plays no part: the message is delivered here with sender 0.
  if (!inRoom()) {
    Deliver(number, values);
    return true;
  }
  std::vector<Value> args;
  const char* call = CallFor(values, number, args);
  return RPC(call, target, std::move(args));
}

bool PhotonSyncMessage::SendMessage(const Player* player, int32_t number, std::vector<Value> values) {
  if (isPause || !inRoom() || !CanUseRpc() || !boundView()) return false;
  std::vector<Value> args;
  const char* call = CallFor(values, number, args);
  return RPC(call, player, std::move(args));
}

bool PhotonSyncMessage::RequstResendMessage(const Player* player, int32_t number) {
  if (isPause || !CanUseRpc()) return false;
  return RPC(kResend, player, {Value(number)});
}

void PhotonSyncMessage::Deliver(int32_t number, const std::vector<Value>& values, int32_t sender) {
  if (isPause) return;
  // The previous sender is kept and put back, so a delivery started from within OnRecvMessage does
  // not leave the outer one with the wrong sender.
  const int32_t outer = currentSender_;
  currentSender_ = sender;
  if (ISyncMessage* target = recvTarget()) target->OnRecvMessage(number, values);
  currentSender_ = outer;
}

void PhotonSyncMessage::RegisterRpcs(RpcMethods& methods) {
  // The service has checked count and kinds against these declarations before a handler runs.
  methods.Add(kMessage0, {ValueKind::Int32}, [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
    // The optional is dereferenced unchecked, which rests on the Int32 kind declared for this
    // argument.
    Deliver(*a[0].AsInt32(), {}, info.sender);
  });
  methods.Add(kMessage1, {ValueKind::Int32, ValueKind::Any}, [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
    Deliver(*a[0].AsInt32(), {a[1]}, info.sender);
  });
  methods.Add(kMessage2, {ValueKind::Int32, ValueKind::Any, ValueKind::Any},
              [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
                Deliver(*a[0].AsInt32(), {a[1], a[2]}, info.sender);
              });
  methods.Add(kMessageDatas, {ValueKind::Int32, ValueKind::Array},
              [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
                Deliver(*a[0].AsInt32(), *a[1].array(), info.sender);
              });
  methods.Add(kResend, {ValueKind::Int32}, [this](const std::vector<Value>& a, const svc::net::RpcInfo&) {
    if (isPause) return;
    if (ISyncMessage* target = recvTarget()) target->OnRecvResend(*a[0].AsInt32());
  });
}

}  // namespace Project::Networking
