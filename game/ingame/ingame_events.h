#pragma once
// IngameEvents: the round's broadcast channel. Three raised events go to every client of the
// room, the sender included: a player's round ended (finish or failure), the master's time-up
// with the players still running in rank order, and a chat line. Receiving feeds the room's
// round rules first, then tells the match flow, so every client scores the same events alike.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "game/network/client_singleton.h"
#include "game/network/network_types.h"

class ActorController;
namespace Project::Networking {
class LobbyMainConnect;
}

class IngameEvents : public Project::Networking::ClientSingleton<IngameEvents> {
 public:
  engine::Event<const std::string&> onFinishedNotice;
  engine::Event<std::int64_t, const std::vector<std::string>&> onTimeupNotice;
  engine::Event<ActorController*, const std::string&, int> onChat;

  static Project::Networking::LobbyMainConnect* lobby();

  void SendIngameFinishedNotice(int syncId, bool isClear, std::int64_t clearTime);
  void SendIngameTimeupNotice(std::int64_t time);
  void SendIngameChat(int syncId, const std::string& message, int msgId);
  void SendIngameChat(int syncId, const std::string& message);
  void SendIngameNpcChat(int syncId, const std::string& message, bool isRecord);

  // Handles one raised event of this client (codes 1 to 3; others are left alone).
  void OnEvent(const Project::Networking::EventData& photonEvent);

  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnFinishedNotice(const Project::Networking::Value::Array& content, int32_t sender);
  void OnTimeupNotice(const Project::Networking::Value::Array& content, int32_t sender);
  void OnChat(const Project::Networking::Value::Array& content);
  static int NewMessageId();

 public:
  // In a room a round's end is told while the round runs, with a time of at least
  // kMinClearTimeMs: nobody is through, or out, in the round's first moments. (The notice
  // decides, never a client's own clock, so every client decides alike.)
  static constexpr std::int64_t kMinClearTimeMs = 500;
};
