/*
 * Keeps one string under kKey in the engine's preferences, tells a missing key (nullopt) from a
 * stored one, and calls Preferences::Save after each change.
 */
#include "services/net/preferences_region_store.h"

#include "engine/platform/preferences.h"

namespace svc::net {

std::optional<std::string> PreferencesRegionStore::Load() {
  if (!engine::Preferences::HasKey(kKey)) return std::nullopt;
  return engine::Preferences::GetString(kKey);
}

void PreferencesRegionStore::Save(const std::string& value) {
  engine::Preferences::SetString(kKey, value);
  engine::Preferences::Save();
}

void PreferencesRegionStore::Clear() {
  engine::Preferences::DeleteKey(kKey);
  engine::Preferences::Save();
}

}  // namespace svc::net
