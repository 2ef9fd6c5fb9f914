#pragma once
// Configuration of a RoomServer: accepted applications, regions, the guarded listing key, the
// player keys others may write, time-outs and bounds. Defaults are the game's.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace svc::net {

struct RegionConfig {
  std::string code;
  // Added to region probe answers: stands in for the distance to that region, so best-region
  // selection can be exercised on one machine. 0 on a real deployment.
  double probeDelay = 0.0;
};

struct RoomServerLimits {
  size_t maxReliableMessage = 64 * 1024;
  size_t maxUnreliableTick = 1200;
  double messagesPerSecond = 400;
  double messageBurst = 800;
  size_t maxQueuedOut = 4 * 1024 * 1024;
  size_t maxCacheItems = 4096;
  size_t maxCacheBytes = 4 * 1024 * 1024;
  size_t maxRoomProps = 256 * 1024;
  size_t maxPlayerProps = 16 * 1024;
  size_t maxPropertyString = 64 * 1024;
};

struct AuthRequest {
  std::string appId, appVersion, userId, token;
};

struct RoomServerConfig {
  std::vector<std::string> applications{"parkparty"};
  std::vector<RegionConfig> regions{{"jp", 0.0}, {"us", 0.0}};
  // A room whose guarded key holds anything but the open value is listed only to a filter that
  // names that exact value, so party codes cannot be harvested from listings.
  std::string guardedKey = "C2";
  std::string guardedOpenValue = "None";
  // Player property keys any member may write on another player.
  std::vector<std::string> sharedPlayerKeys{"idx"};
  double silenceTimeout = 10.0;  // 0 disables (the local room of offline mode)
  double countsInterval = 5.0;
  RoomServerLimits limits;
  // Optional login check (e.g. the backend's token check); empty accepts everyone.
  std::function<bool(const AuthRequest&)> verifyAuth;
  // The local room of offline mode: no listings and no joining by name.
  bool offline = false;

  // Reads the "net" settings object; unknown keys are errors, missing ones keep defaults.
  static std::optional<RoomServerConfig> FromJson(const nlohmann::json& j, std::string* error = nullptr);
};

}  // namespace svc::net
