/*
 * Holds plain per-participant score records and room progress, reached through one static pointer
 * to the current room. Callers check hasInstance, take instance, then find a participant by user
 * id and read or change the record in place. The score structs list their members to a visitor
 * through Fields, while EntryPlayer and RoomStatus have no such listing.
 */
#pragma once
// The room's score record of one participant and the room state the play status saves and
// restores. The room itself (connection, entries, properties) is the networking flow's.
#include <cstdint>
#include <string>
#include <vector>

namespace Project::Networking {

class LobbyMainConnect {
 public:
  struct ScoreHistory {
    std::string name;
    std::string displayName;
    int value = 0;
    bool isScore = false;
    // The visitor gets each member by reference under a string key, so one listing can serve both
    // reading and writing.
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
      // The vectors are passed whole, so the visitor must handle their elements itself.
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

  struct EntryPlayer {
    std::string userId;
    int index = -1;
    bool IsAlive = true;
    bool IsNpc = false;
    int cpuLevel = 10;
    ScoreStatus scoreStatus;
  };

  struct RoomStatus {
    std::vector<std::string> stageHist;
    int roundCount = 0;
  };

  // The room manager while in a room (none offline).
  static bool hasInstance() { return instance_ != nullptr; }
  static LobbyMainConnect* instance() { return instance_; }
  // Stores the pointer without taking ownership; pass null before the room is destroyed, or
  // instance() dangles.
  static void SetInstance(LobbyMainConnect* room) { instance_ = room; }

  // Returns the first match, or null for an unknown id. The pointer refers into entries, so adding
  // or removing entries can invalidate it.
  EntryPlayer* FindEntry(const std::string& userId) {
    for (auto& e : entries)
      if (e.userId == userId) return &e;
    return nullptr;
  }
  EntryPlayer* SelfEntry(const std::string& selfUserId) { return FindEntry(selfUserId); }

  RoomStatus roomStatus;
  std::vector<EntryPlayer> entries;

 private:
  static inline LobbyMainConnect* instance_ = nullptr;
};

}  // namespace Project::Networking
