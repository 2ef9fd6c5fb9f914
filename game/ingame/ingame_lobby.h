#pragma once
// IngameLobby: what the match asks of the room, in one place. The round rules (finishes into
// round ranks and points, the end of a round and of a match) and the error channel are the room
// hub's; here they are named as the match uses them. The players' in-game states, the spawning
// of the room's players (this client's own actors when no server is reached) and the offline
// room of a stage opened on its own are kept here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/room_hub/lobby_main_connect.h"

class ActorController;

class IngameLobby {
 public:
  using Lobby = Project::Networking::LobbyMainConnect;
  using Entry = Lobby::EntryPlayer;
  using ScoreStatus = Lobby::ScoreStatus;
  using PlayerState = Lobby::PlayerState;

  // ---- the room's errors ----
  static bool isError(const Lobby& lobby);
  static engine::Event<const std::string&>& onError(Lobby& lobby);
  static engine::Event<>& onErrorCompleted(Lobby& lobby);
  static void OnError(Lobby& lobby, const std::string& errorKey);
  // The result screen shows the rounds played before a room error.
  static bool isErrorResult(const Lobby& lobby);
  static void SetErrorResult(Lobby& lobby, bool value);
  // The room's disconnect; a hub without an access layer is destroyed at once when asked.
  static void DisconnectAndDestroy(Lobby& lobby, bool autoDestroy, std::function<void()> onDisconnected);

  // This client decides for the room: the master, or the only client when no server is reached.
  static bool isMaster();

  // ---- entries and states ----
  static std::vector<Entry*> joinedEntrys(const Lobby& lobby);
  static int joinedEntryCount(const Lobby& lobby);
  // The local player's entry: by the backend user id, else by the local actor's user id.
  static Entry* SelfEntry(Lobby& lobby);
  // The room's wait: publishes this client's state (and keeps it on its entry), then waits
  // until every joined human has published it or an error ends the wait; `onLimitOver` runs
  // once when `limit` seconds pass first.
  static engine::Routine WaitPlayerState(Lobby& lobby, PlayerState state, std::function<void()> onLimitOver,
                                         float limit);

  // ---- spawning ----
  static ActorController* CreateNetworkPlayer(Lobby& lobby, const Entry& entry, engine::Vector3 position,
                                              engine::Quaternion rotation);
  static ActorController* CreateNetworkNpc(Lobby& lobby, const Entry& entry, engine::Vector3 position,
                                           engine::Quaternion rotation);

  // ---- round rules ----
  static int score(const ScoreStatus& status);
  static int roundDeadline(const Lobby& lobby);
  static void roundDeadline(Lobby& lobby, int value);
  static int GetRoundRank(const Lobby& lobby, bool isClear, bool isAddRank);
  static bool AddFinishUser(Lobby& lobby, const std::string& userId, std::int64_t timeMs, int distance, int fallCount,
                            bool isClear, bool isAddRank);
  static void FinishRestUsers(Lobby& lobby, const std::vector<std::string>& userIds);
  static void CalcScores(Lobby& lobby);
  static bool IsFinishRound(Lobby& lobby);
  static bool IsFinalRound(const Lobby& lobby, int round);
  static bool IsFinalRound(const Lobby& lobby) { return IsFinalRound(lobby, lobby.roomStatus.roundCount + 1); }
  static bool IsFinishCondition(const Lobby& lobby);
  static void UpdateRetiredUsers(Lobby& lobby);
  static void ResetRoundScores(Lobby& lobby);
  static void ResetScores(Lobby& lobby);
  // The score record as it was when the round began (a continue starts the round again).
  static void PushScore(Entry& entry);
  static void PopScore(Entry& entry);

  // ---- rooms without a server ----
  // A room hub with the local player's entry only, on a new object.
  static Lobby* CreateOfflineRoom(const std::string& selfUserId);
  // Seats computer players up to `entries` (levels 1 to 10 in turn).
  static void FillComputerPlayers(Lobby& lobby, int entries);
};
