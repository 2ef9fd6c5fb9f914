#pragma once
// PhotonEvent: the transport of the room's raised events. Sends an event with a code to a
// receiver group (only while connected) and keeps the listeners, which run in registration
// order for every incoming event of this client, the sender's own echo included. Listeners
// filter by code and check the content's kinds themselves: it comes from a peer.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/core/event.h"
#include "game/network/network_types.h"
#include "game/network/network_client_context.h"

namespace Project::Networking {

enum class PhotonEventCode : int {
  None = 0,
  InGameFinishedNotice = 1,
  InGameTimeupNotice = 2,
  InGameSendChat = 3,
};

class PhotonEvent {
 public:
  using ReceiverGroup = svc::net::EventReceivers;

  // The registered listeners, in order of registration.
  static engine::Event<const EventData&>& eventCallbacks() { return NetworkClientContext::Current().eventCallbacks; }

  // Raises `code` with `content` (as a rule an array of values) while connected; otherwise
  // nothing is sent. True when it went out.
  static bool SendRaiseEvent(PhotonEventCode code, Value content, ReceiverGroup receivers = ReceiverGroup::All,
                             bool reliability = true);

  template <class F>
    requires std::is_invocable_v<F&, const EventData&>
  static engine::EventToken AddCallback(F&& listener) {
    return eventCallbacks().Add(std::forward<F>(listener));
  }
  template <class O, class M>
  static engine::EventToken AddCallback(O* listener, M method) {
    return eventCallbacks().Add(listener, method);
  }
  template <class O, class M>
  static bool RemoveCallback(O* listener, M method) {
    return eventCallbacks().Remove(listener, method);
  }
  static bool RemoveCallback(engine::EventToken token) { return eventCallbacks().Remove(token); }
};

}  // namespace Project::Networking
