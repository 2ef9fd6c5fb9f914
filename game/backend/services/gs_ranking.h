#pragma once
// The ranking service's cached lists, as kept in the player's backend record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class GsRanking {
 public:
  // One ranking entry in the backend's form.
  struct Ranking {
    std::int64_t Rank = 0;
    std::int64_t Index = 0;
    std::string UserId;
    std::int64_t Score = 0;
    std::string Metadata;
    std::int64_t CreatedAt = 0;
    template <class V> void Fields(V& v) {
      v("Rank", Rank);
      v("Index", Index);
      v("UserId", UserId);
      v("Score", Score);
      v("Metadata", Metadata);
      v("CreatedAt", CreatedAt);
    }
  };

  struct RankingData {
    std::string name;
    std::vector<Ranking> rankList;
    std::int64_t expiresAt = 0;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("rankList", rankList);
      v("expiresAt", expiresAt);
    }
  };

  struct SelfRankData {
    std::string name;
    std::optional<Ranking> rankData;  // absent until read
    std::int64_t expiresAt = 0;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("rankData", rankData);
      v("expiresAt", expiresAt);
    }
  };
};
