/*
 * Sends a coded event through the live manager's client, and returns false without sending when
 * disconnected or when the code lies outside 0 to 255, the range of the byte given to Raise.
 */
#include "game/network/photon_event.h"

#include "game/network/photon_manager.h"

namespace Project::Networking {

bool PhotonEvent::SendRaiseEvent(PhotonEventCode code, Value content, ReceiverGroup receivers, bool reliability) {
  if (!PhotonManager::isConnected()) return false;
  PhotonManager* m = PhotonManager::instance();
  const int c = static_cast<int>(code);
  if (c < 0 || c > 255) return false;
  return m->client()->Raise(static_cast<uint8_t>(c), std::move(content), receivers, reliability);
}

}  // namespace Project::Networking
