/*
 * Serves two mission sets through one class: the namespace name given at construction picks which
 * half of the player record is used.
 */
#include "game/backend/services/gs_mission.h"

#include "game/playerdata/user_gs2.h"

GsMission& GsMission::instance() {
  static GsMission mission("master");
  return mission;
}

GsMission& GsMission::instanceSingle() {
  static GsMission mission("single");
  return mission;
}

GsMission::MissionData* GsMission::missionData() const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  return namespaceName == "single" ? &gs2->singleMission : &gs2->masterMission;
}

GsMission::MissionCounter* GsMission::GetCounter(const std::string& counterName) const {
  MissionData* data = missionData();
  if (!data) return nullptr;
  for (auto& c : data->counterList)
    if (c.counterName == counterName) return &c;
  for (const auto& m : data->counterModelList) {
    if (m.counterName != counterName) continue;
    // Only a known model gets a counter, so a misspelt name adds nothing. Growing the list may
    // move counters, which invalidates pointers returned earlier.
    data->counterList.emplace_back();
    auto& c = data->counterList.back();
    c.counterName = counterName;
    c._value = 0;
    return &c;
  }
  return nullptr;
}
