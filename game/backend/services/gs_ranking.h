#pragma once
// The ranking service: the player's scores with a small player card as metadata, the top lists
// and the player's own entries, cached in the player's backend record until the next UTC
// midnight, and the rank texts with English ordinal suffixes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gs_base.h"

class GsRanking : public GsBase {
 public:
  static constexpr std::int64_t daySecond = 86400;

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

  // The player description stored with every score: one compact JSON object, six keys.
  struct RankingScoreMetadata {
    std::string playerName;
    std::string flag;
    std::string skinId;
    std::vector<std::string> acces;
    int matchCount = 0;
    int firstCount = 0;
    // playerName without its rich-text tags.
    std::string displayedPlayerName() const;
    std::string ToJson() const;
    // Keys missing or of the wrong kind keep their defaults; none for a text that is no object.
    static std::optional<RankingScoreMetadata> FromJson(const std::string& text);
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
    bool IsExpired() const;
    // The UTC midnight of the day the list was read, in local time; "---" before the first read.
    std::string updateDateString() const;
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
    bool IsExpired() const;
    // The metadata of rankData, parsed on first use; none without rankData.
    const RankingScoreMetadata* detail() const;
    void ClearCache() { _detail.reset(); }

   private:
    mutable std::shared_ptr<RankingScoreMetadata> _detail;
  };

  static GsRanking& instance();

  static std::string GetOrdinalNumber(std::int64_t rank);
  // The format filled with {0} = the rank and {1} = its ordinal suffix.
  static std::string GetRankString(std::int64_t rank, const std::string& format);
  static std::optional<RankingScoreMetadata> GetMetadata(const std::string& metadata);
  static RankingScoreMetadata CreateMyMetadata();
  // 0:00 UTC of the next day, in server ms.
  static std::int64_t GetExpiresAtDay();

  std::vector<RankingData>* rankingList() const;
  std::vector<SelfRankData>* selfRankList() const;
  RankingData* FindAndCreateCash(const std::string& categoryName, const std::string& type);
  SelfRankData* FindAndCreateSelfCash(const std::string& categoryName);

  engine::Routine PutScore(std::string categoryName, std::int64_t score, std::string metadata);
  engine::Routine GetRanking(std::function<void(RankingData*)> onResult, std::string categoryName, int limit);
  engine::Routine GetNearRanking(std::function<void(RankingData*)> onResult, std::string categoryName,
                                 std::int64_t score);
  engine::Routine GetRank(std::function<void(const Ranking*)> onResult, std::string categoryName, std::string userId);
  engine::Routine GetSelfScore(std::function<void(SelfRankData*)> onResult, std::string categoryName);
  engine::Routine PutSelfScore(std::string categoryName, std::int64_t score, RankingScoreMetadata metadata);

 private:
  void UpdateSelfFromList(const std::string& categoryName, const std::vector<Ranking>& list);
  static Ranking MySyntheticEntry();
};
