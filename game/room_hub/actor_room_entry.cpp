// ActorController's room entry: the entries are the hub's, above the actor, so the actor's
// readers of its entry are defined here with the hub (the actor itself never reads them).
#include "game/actor/actor_controller.h"
#include "game/room_hub/lobby_main_connect.h"

ActorController::EntryPlayer* ActorController::entry() {
  if (!_entry) {
    auto* hub = Project::Networking::LobbyMainConnect::instance();
    if (hub) {
      for (const auto& e : hub->entryPlayers)
        if (e && e->userId == _userId) {
          _entry = e;
          break;
        }
    }
  }
  return _entry.get();
}

// The room entry's card names the player; an actor outside any room shows its skin's display.
std::string ActorController::playerName() {
  const EntryPlayer* e = entry();
  return e ? e->status.profile.playerName : GetDefaultSkinName();
}
std::string ActorController::skinIcon() {
  const EntryPlayer* e = entry();
  return e ? e->status.profile.skinIcon() : GetDefaultSkinIcon();
}

int ActorController::rankIndex() {
  EntryPlayer* e = entry();
  return (e && e->IsAlive) ? _currentRank : _currentRank + 100;
}
