#pragma once
// GsExperience: the experience service's season points. Each season is one property of the one
// season-point experience; the statuses and the experience models are cached in the player's
// backend record. Lookups always yield a status for a season (made at rank 1 when missing);
// progress within a rank comes from the model's rank thresholds.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/backend/core/gs_base.h"
#include "game/playerdata/record_fields.h"

class GsExperience : public GsBase {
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
    EzStatus Clone() const { return *this; }
  };

  static GsExperience& instance();

  // The cached models and statuses (the backend record's fields); empty without user data.
  static std::vector<RecordJson::Json>* statusModels();
  static std::vector<EzStatus>* statusList();

  EzStatus* GetSeasonPoint(const std::string& seasonName) const;
  EzStatus* GetStatus(const std::string& seasonName, const std::string& experienceName) const;
  EzStatus* GetCurrentSeasonPoint() const;
  EzStatus* GetLastSeasonPoint() const;
  // The cached model of that experience (in the service's form), or none.
  const RecordJson::Json* GetModel(const std::string& experienceName) const;
  // Progress within `rank` at `total`: the experience gathered in the rank and its span; 0 and
  // 0 at the highest rank.
  void GetExp(const EzStatus* status, std::int64_t rank, std::int64_t total, std::int64_t& exp,
              std::int64_t& span) const;
  std::int64_t GetMaxExp(const EzStatus* status) const;
  // Adds experience locally and raises the rank (never past the cap); the caller marks the
  // record changed.
  void AddExp(EzStatus* status, int addExp) const;
  static void SetExp(EzStatus* status, std::int64_t exp, std::int64_t rank);

  // ---- service calls ----
  engine::Routine GetModelList(ResultCallback onResult);
  engine::Routine ListStatus(ResultCallback onResult, std::string pageToken, int limit);
  engine::Routine GetStatus(ResultCallback onResult, std::string experienceName, std::string propertyId);
  engine::Routine UpdateStatus();
  engine::Routine Initalize();

 private:
  std::vector<std::int64_t> Thresholds(const std::string& experienceName) const;
  std::int64_t DefaultRankCap(const std::string& experienceName) const;
};
