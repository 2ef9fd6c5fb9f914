#pragma once
// IngameLobby: what the match asks of the room, in one place. The round rules (finishes into
// round ranks and points, the end of a round and of a match), the room's error channel, the
// players' in-game states, the spawning of the room's players and the offline room of a stage
// opened on its own. Everything works on LobbyMainConnect's entries and room status, so every
// client that is fed the same notices reaches the same ranks and scores.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/network/lobby_main_connect.h"

class ActorController;

class IngameLobby {
 public:
  using Lobby = Project::Networking::LobbyMainConnect;
  using Entry = Lobby::EntryPlayer;
  using ScoreStatus = Lobby::ScoreStatus;
  using PlayerState = Lobby::PlayerState;

  // Number of rounds of a point match.
  static constexpr int pointRaceRound = 3;

  // ---- the room's errors ----
  static bool isError(const Lobby& lobby);
  static engine::Event<const std::string&>& onError(const Lobby& lobby);
  static engine::Event<>& onErrorCompleted(const Lobby& lobby);
  // Marks the room in error (once), tells the listeners, then completes the error.
  static void OnError(Lobby& lobby, const std::string& errorKey);
  // The result screen shows the rounds played before a room error.
  static bool isErrorResult(const Lobby& lobby);
  static void SetErrorResult(Lobby& lobby, bool value);
  static void DisconnectAndDestroy(Lobby& lobby, bool autoDestroy, std::function<void()> onDisconnected);

  // This client decides for the room: the master, or the only client when no server is reached.
  static bool isMaster();

  // ---- entries and states ----
  static std::vector<Entry*> joinedEntrys(const Lobby& lobby);
  static int joinedEntryCount(const Lobby& lobby);
  // The local player's entry: by the backend user id, else by the local actor's user id.
  static Entry* SelfEntry(Lobby& lobby);
  static void SetPlayerState(Lobby& lobby, PlayerState state);
  // Every joined entry has reached the state (computer players are always there). Only this
  // client's own state is known here; the others' are taken as reached.
  static bool IsAllPlayerState(Lobby& lobby, PlayerState state);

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
