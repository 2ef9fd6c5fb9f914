#pragma once
// ISyncLoaderCallback: what the components of a local object hear when a network connector
// binds to it (through its PhotonSyncLoader), lets it go, changes hands, or when a player
// enters the room while it is bound (so the object can send the newcomer its own state).
#include "game/network/network_types.h"

namespace Project::Networking {

class NetworkView;

class ISyncLoaderCallback {
 public:
  virtual ~ISyncLoaderCallback() = default;
  // `view` is the connector's view, good for as long as the binding lasts.
  virtual void OnSyncStart(NetworkView* view) = 0;
  virtual void OnSyncEnd() = 0;
  virtual void OnSyncSwitchOwner(NetworkView* view) = 0;
  // `player` is good for this call only.
  virtual void OnSyncPlayerEntered(const Player& player) = 0;
};

}  // namespace Project::Networking
