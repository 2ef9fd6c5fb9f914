#pragma once
// The experience service's season-point statuses as cached in the player's backend record.
#include <cstdint>
#include <string>

class GsExperience {
 public:
  struct EzStatus {
    std::string ExperienceName;
    std::string PropertyId;
    std::int64_t ExperienceValue = 0;
    std::int64_t RankValue = 0;
    std::int64_t RankCapValue = 0;
    template <class V> void Fields(V& v) {
      v("ExperienceName", ExperienceName);
      v("PropertyId", PropertyId);
      v("ExperienceValue", ExperienceValue);
      v("RankValue", RankValue);
      v("RankCapValue", RankCapValue);
    }
  };

  static GsExperience& instance();

  EzStatus* GetStatus(const std::string& seasonName) const;
  EzStatus* GetCurrentSeasonPoint() const;
  EzStatus* GetLastSeasonPoint() const;
  // Adds experience and raises the rank while the total reaches the next rank's threshold
  // (from the cached season-point model; without one, only the experience grows).
  void AddExp(EzStatus* status, std::int64_t amount) const;
};
