#pragma once
// The room's shared vocabulary: the room and player property keys every client reads and
// writes, with the one value kind each carries. Peers read these texts, so they never change;
// a received value of another kind is refused (logged) by whoever reads it.
#include <optional>
#include <string_view>

#include "services/net/value.h"

namespace Project::Networking {

// Room properties. Structured values are JSON text (records with their fields in order).
struct RoomPropertyKey {
  // The lobby listing's keys, written by the access layer from a room option set.
  static constexpr const char* roomKind = "C0";    // string: "Party" or the mode's name
  static constexpr const char* findType = "C1";    // string: "Match"
  static constexpr const char* password = "C2";    // string: the party join code, "None" without one
  static constexpr const char* rank = "C3";        // int32: 0
  static constexpr const char* versionKey = "C9";  // int32: connection version * 2 (+1 in debug builds)

  static constexpr const char* entrys = "entrys";              // string: UsersList JSON
  static constexpr const char* blacks = "blacks";              // string: UsersList JSON
  static constexpr const char* blackUsers = "blackUsers";      // string: UsersList JSON (read only)
  static constexpr const char* roomTimer = "roomTimer";        // int32: seconds
  static constexpr const char* gameMode = "gameMode";          // int32: an IngameMode value
  static constexpr const char* npcProfiles = "npcProfiles";    // string: NpcProfileList JSON
  static constexpr const char* npcSpawnCount = "npcSpawnCount";  // int32
  static constexpr const char* stageStatus = "stageStatus";    // string: StageStatus JSON
  static constexpr const char* matchStart = "matchStart";      // bool: true
  static constexpr const char* partyStart = "partyStart";      // bool: true
};

// Player properties; each client writes its own, except "idx".
struct PlayerPropertyKey {
  static constexpr const char* status = "status";  // string: PlayerProfile JSON
  static constexpr const char* state = "state";    // int32: a PlayerState value
  static constexpr const char* idx = "idx";        // int32: entry index (the master, or all after a switch)
  static constexpr const char* ping = "ping";      // int32: ms
  static constexpr const char* reply = "reply";    // int32: the heartbeat counter
};

// The kind a key's value must have; none for a key outside the vocabulary.
inline std::optional<svc::net::ValueKind> RoomPropertyKind(std::string_view key) {
  using K = svc::net::ValueKind;
  using R = RoomPropertyKey;
  for (const char* s : {R::roomKind, R::findType, R::password, R::entrys, R::blacks, R::blackUsers, R::npcProfiles,
                        R::stageStatus})
    if (key == s) return K::String;
  for (const char* i : {R::rank, R::versionKey, R::roomTimer, R::gameMode, R::npcSpawnCount})
    if (key == i) return K::Int32;
  if (key == R::matchStart || key == R::partyStart) return K::Bool;
  return std::nullopt;
}

// The room keys only the master writes; every client applies them from the current master only.
inline bool IsMasterOnlyRoomKey(std::string_view key) {
  using R = RoomPropertyKey;
  for (const char* k : {R::gameMode, R::matchStart, R::roomTimer, R::npcProfiles, R::npcSpawnCount})
    if (key == k) return true;
  return false;
}

inline std::optional<svc::net::ValueKind> PlayerPropertyKind(std::string_view key) {
  using P = PlayerPropertyKey;
  if (key == P::status) return svc::net::ValueKind::String;
  for (const char* i : {P::state, P::idx, P::ping, P::reply})
    if (key == i) return svc::net::ValueKind::Int32;
  return std::nullopt;
}

}  // namespace Project::Networking
