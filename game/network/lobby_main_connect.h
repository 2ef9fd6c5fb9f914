#pragma once
// LobbyMainConnect: the game's room hub, one per running game, on the object that also carries
// PhotonManager (template "lobbyMainConnection"). It owns the entries of the current room
// (human and computer players, with their score records), the local copy of the room's shared
// state, and makes the room's networked objects from the network templates.
//
// Its registration is a networking static like the manager's: one hub per client context, so a
// multi-client test has one per client (a game process has one context and so one hub).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/core/singleton_behaviour.h"
#include "game/network/network_types.h"
#include "game/playerdata/collect_type.h"

namespace Project::Networking {

class NetworkClientContext;
class PhotonManager;
class PhotonSyncConnector;

class LobbyMainConnect : public SingletonBehaviour<LobbyMainConnect> {
 public:
  // ---- score records ----
  struct ScoreHistory {
    std::string name;
    std::string displayName;
    int value = 0;
    bool isScore = false;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("displayName", displayName);
      v("value", value);
      v("isScore", isScore);
    }
  };

  struct RewardItem {
    std::string itemName;
    int count = 0;
    template <class V> void Fields(V& v) {
      v("itemName", itemName);
      v("count", count);
    }
  };

  struct ScoreStatus {
    int lastScore = 0;
    std::vector<RewardItem> rewards;
    std::vector<ScoreHistory> history;
    int roundRank = 0;
    int rank = 0;
    bool IsRoundClear = false;
    std::int64_t totalTimeMs = 0;
    int totalDistance = 0;
    int totalFallCount = 0;
    template <class V> void Fields(V& v) {
      v("lastScore", lastScore);
      v("rewards", rewards);
      v("history", history);
      v("roundRank", roundRank);
      v("rank", rank);
      v("IsRoundClear", IsRoundClear);
      v("totalTimeMs", totalTimeMs);
      v("totalDistance", totalDistance);
      v("totalFallCount", totalFallCount);
    }
  };

  // ---- entries ----
  // The value of the "state" player property.
  enum class PlayerState : int { None = 0, Standby = 1, Busy = 2, Ready = 3, Retired = 4, ingameWait = 5, ingameReady = 6 };
  enum class MatchType : int { None = 0, InviteParty = 1, Match = 2 };

  // One participant of the room, human or computer.
  struct EntryPlayer {
    // The service's player while a human is in the room (a copy: the room's list changes).
    std::optional<Player> photonPlayer;
    float noReplyTime = 0.0f;
    bool IsNpc = false;
    std::string userId;
    ScoreStatus scoreStatus;
    PlayerState state = PlayerState::None;
    bool IsAlive = true;
    int index = -1;  // spawn slot and display order; -1 until given
    int ping = 0;

    bool IsJoined() const { return (photonPlayer.has_value() || IsNpc) && state != PlayerState::Retired; }
    bool IsSelf() const;
    bool IsRoundFinished() const { return scoreStatus.roundRank > 0; }
    bool IsNoReply() const { return noReplyTime > 20.0f; }
    int userIdHash() const;
  };

  // The local copy of the room's shared state.
  struct RoomStatus {
    std::vector<std::string> stageHist;
    int roundCount = 0;
  };

  // ---- designer fields: the network templates (names in the catalogue's network templates) ----
  std::string playerTemplateName = "actorSyncConnector";
  std::string npcTemplateName = "npcSyncConnector";
  std::string objectTemplateName = "objectSyncConnector";

  // The access layer on the same object; none when absent.
  engine::Ref<PhotonManager> net;
  // In entry order. Entries are shared so that a cached one (SelfEntry) outlives its removal.
  std::vector<std::shared_ptr<EntryPlayer>> entryPlayers;
  RoomStatus roomStatus;

  // The hub of the current client; none offline.
  static LobbyMainConnect* instance();
  static bool hasInstance() { return instance() != nullptr; }
  // Destroys the current client's hub component and clears its registration.
  static void Destroy();

  // First entry with that user id, or none.
  EntryPlayer* FindEntry(const std::string& userId) const;
  bool IsEntry(const std::string& userId) const { return FindEntry(userId) != nullptr; }
  // The local player's entry, looked up by the backend user id on first use and then kept,
  // also when it was not found.
  EntryPlayer* SelfEntry();

  // A catalogue object made on every client: the object template, owned by the local player,
  // then "OnRpcSpawnObject" with the kind, id and sync id. None outside a room or without the
  // template.
  PhotonSyncConnector* CreateNetworkObject(CollectType kind, const std::string& collectId, int32_t newSyncId,
                                           engine::Vector3 position, engine::Quaternion rotation);

  void Awake() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  std::weak_ptr<NetworkClientContext> home_;
  std::shared_ptr<EntryPlayer> _selfEntry;
  bool selfEntryLooked_ = false;
};

}  // namespace Project::Networking
