#include "game/screens/match_hud/mission_display.h"

#include <algorithm>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(MissionDisplay, "MissionDisplay");

void MissionDisplay::Add(IMission* mission) {
  if (!mission) return;
  auto it = std::find_if(entries.begin(), entries.end(), [mission](const Entry& e) { return e.mission == mission; });
  if (it == entries.end()) {
    // A mission already done when first shown was done on an earlier visit: not shown again.
    if (mission->IsDoneMission()) return;
    entries.push_back({mission, {}, {}, false});
    it = entries.end() - 1;
  }
  it->name = mission->displayName();
  it->icon = mission->displayIcon();
  if (!it->done && mission->IsDoneMission()) {
    it->done = true;
    mission->OnDoneMission();
  }
}

void MissionDisplay::Remove(IMission* mission) {
  std::erase_if(entries, [mission](const Entry& e) { return e.mission == mission; });
}

const MissionDisplay::Entry* MissionDisplay::Find(const IMission* mission) const {
  for (const Entry& e : entries)
    if (e.mission == mission) return &e;
  return nullptr;
}
