#pragma once
// MatchMaking: what the match screens talk to. It makes sure the room hub exists (from the
// template "lobbyMainConnection"), starts the public match search, and forwards the hub's and
// the match timer's events under its own names, so that a screen subscribes once whether or not
// the hub exists yet. It also answers the screens' questions about the match size, and builds
// computer-player profiles from the season ranking. One per client (ClientSingleton).
#include <functional>
#include <string>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/time/routine.h"
#include "game/network/client_singleton.h"
#include "game/room_hub/lobby_main_connect.h"

namespace Project::Networking {

class MatchMaking : public ClientSingleton<MatchMaking> {
 public:
  engine::Event<> onError;
  engine::Event<> onErrorComplated;
  engine::Event<bool> onJoinRoom;
  engine::Event<LobbyMainConnect::EntryPlayer&, int> onEntryPlayer;
  engine::Event<LobbyMainConnect::PropertyType> onUpdateRoomProperty;
  engine::Event<> onMatchTimeout;
  // Designer field: the resource of the room hub's template.
  std::string lobbyTemplateName = "lobbyMainConnection";

  bool isError() const { return isError_; }
  bool callbackEnabled() const { return callbackEnabled_; }

  // Makes the hub when there is none (forwarders attached at once), then runs its match search
  // to its end; the screens learn the outcome from the events, inRoom and isError.
  engine::Routine CreateOrJoinRoom(bool offlineMode);
  void SetEventCallbacks(bool enable);

  LobbyMainConnect* lobby() const;
  bool inRoom() const;
  bool isMaster() const;
  int matchingMinCount() const;
  int matchingMaxCount() const;
  int InRoomPlayerCount() const;
  bool IsPlayedPlayerMaxCount() const { return InRoomPlayerCount() >= matchingMaxCount(); }
  bool IsPlayedPlayerMinCount() const { return InRoomPlayerCount() >= matchingMinCount(); }

  // Up to createCount profiles of real players from the season ranking, in random order, each
  // with a computer player's own id (never one of a player) and a random level of 1 to 10.
  engine::Routine CreateNpcProfilesFormRanking(std::function<void(const LobbyMainConnect::NpcProfileList&)> onResult,
                                               int createCount);

  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  // Instantiates the hub's template when the current client has no hub.
  LobbyMainConnect* CreateLobby();
  void LobbyMainConnect_onError(const std::string& message);
  void LobbyMainConnect_onErrorCompleted() { onErrorComplated.Invoke(); }
  void LobbyMainConnect_onJoinRoom(bool joined) { onJoinRoom.Invoke(joined); }
  void LobbyMainConnect_onEntryPlayer(LobbyMainConnect::EntryPlayer& entry, int change) {
    onEntryPlayer.Invoke(entry, change);
  }
  void LobbyMainConnect_onUpdateRoomProperty(LobbyMainConnect::PropertyType type) { onUpdateRoomProperty.Invoke(type); }
  void MatchTimer_onMatchTimeout() { onMatchTimeout.Invoke(); }

  bool isError_ = false;
  bool callbackEnabled_ = false;
};

}  // namespace Project::Networking
