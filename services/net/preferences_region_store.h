#pragma once
// The game's region store: the best region lives in the engine's Preferences under
// "net.bestRegion" and is saved when it changes.
#include "services/net/region_store.h"

namespace svc::net {

class PreferencesRegionStore final : public RegionStore {
 public:
  static constexpr const char* kKey = "net.bestRegion";
  std::optional<std::string> Load() override;
  void Save(const std::string& value) override;
  void Clear() override;
};

}  // namespace svc::net
