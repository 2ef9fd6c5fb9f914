/*
 * Finds the player's season-point statuses in the cached backend record and raises their rank on
 * the spot. The current and last season lookups take a season name from the schedule and search
 * the status list with it, while AddExp walks the rank thresholds read from the cached models. The
 * class holds no data of its own: without a UserGs2 record, lookups give null.
 */
#include "game/backend/services/gs_experience.h"

#include <vector>

#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/playerdata/user_gs2.h"

namespace {

std::string SeasonName(bool current) {
  if (GsSchedule* s = GsSchedule::instance()) return current ? s->CurrentSeasonName() : s->LastSeasonName();
  return GsSetting::instance().emptySeasonName;
}

// The rank thresholds of the season-point model in the cached models, in the service's form.
std::vector<std::int64_t> Thresholds() {
  std::vector<std::int64_t> out;
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return out;
  for (const auto& m : gs2->statusModels) {
    if (!m.is_object()) continue;
    auto name = m.find("Name");
    if (name == m.end() || !name->is_string() || *name != GsSetting::instance().experienceSeasonPointName) continue;
    auto rt = m.find("RankThreshold");
    if (rt == m.end() || !rt->is_object()) continue;
    auto values = rt->find("Values");
    if (values == rt->end() || !values->is_array()) continue;
    for (const auto& v : *values)
      if (v.is_number_integer()) out.push_back(v.get<std::int64_t>());
  }
  return out;
}

}  // namespace

GsExperience& GsExperience::instance() {
  static GsExperience experience;
  return experience;
}

// Points into statusList, so the result is valid only until that vector changes.
GsExperience::EzStatus* GsExperience::GetStatus(const std::string& seasonName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  for (auto& s : gs2->statusList)
    if (s.PropertyId == seasonName && s.ExperienceName == GsSetting::instance().experienceSeasonPointName) return &s;
  return nullptr;
}

GsExperience::EzStatus* GsExperience::GetCurrentSeasonPoint() const { return GetStatus(SeasonName(true)); }
GsExperience::EzStatus* GsExperience::GetLastSeasonPoint() const { return GetStatus(SeasonName(false)); }

void GsExperience::AddExp(EzStatus* status, std::int64_t amount) const {
  if (!status) return;
  status->ExperienceValue += amount;
  // Rank 0 would read the thresholds at index -1 below.
  if (status->RankValue < 1) status->RankValue = 1;
  // With thresholds {100, 300}, rank 1 and a new total of 350, both are passed and the loop stops
  // at rank 3, where the list ends. A cap of 0 means no cap.
  const auto thresholds = Thresholds();
  // Threshold k is where rank k + 2 begins.
  while (status->RankValue - 1 < static_cast<std::int64_t>(thresholds.size()) &&
         (status->RankCapValue == 0 || status->RankValue < status->RankCapValue) &&
         status->ExperienceValue >= thresholds[static_cast<std::size_t>(status->RankValue - 1)])
    ++status->RankValue;
}
