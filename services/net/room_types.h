#pragma once
// Plain records the client hands to its callers: players, the room as the client knows it,
// creation options, listings and events.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/net/types.h"
#include "services/net/value.h"

namespace svc::net {

struct Player {
  int32_t actorNumber = 0;
  std::string userId;
  PropertyMap properties;
  bool isLocal = false;
  // The round trip to the server in ms as the server measures it; -1 before its first measure.
  int32_t roundTrip = -1;
};

struct RoomInfo {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  uint8_t maxPlayers = 64;
  int32_t playerTtl = 0;
  int32_t emptyRoomTtl = 0;
  PropertyMap properties;
  std::vector<std::string> listedKeys;
  std::string lobby;
  int32_t masterActor = 0;
};

struct RoomOptions {
  uint8_t maxPlayers = 0;  // 0 or above 64: 64
  bool isOpen = true;
  bool isVisible = true;
  bool publishUserId = true;    // always on
  bool cleanupOnLeave = false;  // only off is served
  int32_t playerTtl = 0;        // only 0 is served
  int32_t emptyRoomTtl = 0;
  PropertyList properties;
  std::vector<std::string> listedKeys;
  std::string lobby;
  std::vector<std::string> expectedUsers;  // ignored
};

// A master's option change; only the set fields change. Properties are an ordinary write.
struct RoomOptionsChange {
  std::optional<bool> isOpen;
  std::optional<bool> isVisible;
  std::optional<uint8_t> maxPlayers;
  std::optional<int32_t> playerTtl;
  std::optional<int32_t> emptyRoomTtl;
  std::optional<std::vector<std::string>> listedKeys;
  PropertyList properties;
};

struct RoomListEntry {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  int playerCount = 0;
  int maxPlayers = 0;
  PropertyMap properties;  // listed keys only, in their native kinds
};

struct RoomListAnswer {
  uint32_t requestId = 0;
  ErrorCode code = ErrorCode::Ok;
  std::vector<RoomListEntry> rooms;
};

struct EventData {
  uint8_t code = 0;
  Value content;
  int32_t sender = 0;
};

struct ConnectSettings {
  std::string appId = "parkparty";
  std::string appVersion;
  std::string userId;
  std::string token;   // optional, checked by the server's verifier
  std::string region;  // empty: the best region
};

}  // namespace svc::net
