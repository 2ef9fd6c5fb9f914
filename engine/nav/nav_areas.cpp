/*
 * Keeps one process-wide table of area names and costs, filled with defaults and then overlaid
 * with the project settings the first time it is needed. Lookups go through Get(), which does that
 * loading, so callers need no set-up step. Costs set at run time live only in this table and are
 * lost when Reload makes the next Get() fill it again.
 */
#include "engine/nav/nav_areas.h"

#include <optional>

#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace engine {

namespace {

void FillDefaults(std::array<std::string, kNavAreaCount>& names, std::array<float, kNavAreaCount>& costs) {
  names.fill(std::string());
  costs.fill(1.0f);
  names[kNavAreaWalkable] = "Walkable";
  names[kNavAreaNotWalkable] = "Not Walkable";
  names[kNavAreaJump] = "Jump";
  costs[kNavAreaJump] = 2.0f;
}

bool g_loaded = false;

}  // namespace

NavMeshAreas::Table& NavMeshAreas::Get() {
  static Table table;
  if (!g_loaded) {
    // Set before loading, so the early returns below leave the defaults in force and later calls
    // do not retry or log again until Reload.
    g_loaded = true;
    FillDefaults(table.names, table.costs);
    std::optional<Json> settings;
    if (Resources::Resolve("settings", {".json"})) settings = Resources::LoadJson("settings");
    if (!settings || !settings->is_object()) return table;
    auto nav = settings->find("nav");
    if (nav == settings->end()) return table;
    auto areas = nav->find("areas");
    if (!nav->is_object() || areas == nav->end() || !areas->is_array()) {
      Log::Error("NavMeshAreas.Load > settings.json: \"nav\" needs an \"areas\" array");
      return table;
    }
    if (areas->size() > static_cast<std::size_t>(kNavAreaCount))
      Log::Error("NavMeshAreas.Load > settings.json: only " + std::to_string(kNavAreaCount) + " areas are kept");
    for (std::size_t i = 0; i < areas->size() && i < static_cast<std::size_t>(kNavAreaCount); ++i) {
      const Json& a = (*areas)[i];
      auto name = a.find("name");
      auto cost = a.find("cost");
      // A bad entry is skipped but still uses up its index, so the entries after it keep their
      // area numbers.
      if (!a.is_object() || name == a.end() || !name->is_string()) {
        Log::Error("NavMeshAreas.Load > settings.json: nav.areas[" + std::to_string(i) + "] needs a name");
        continue;
      }
      // The three built-in areas keep their names; their costs may change.
      if (i > static_cast<std::size_t>(kNavAreaJump)) table.names[i] = name->get<std::string>();
      if (cost != a.end()) {
        if (cost->is_number()) table.costs[i] = std::max(1.0f, cost->get<float>());
        else Log::Error("NavMeshAreas.Load > settings.json: nav.areas[" + std::to_string(i) + "].cost is not a number");
      }
    }
  }
  return table;
}

void NavMeshAreas::Reload() { g_loaded = false; }

int NavMeshAreas::IndexOf(std::string_view name) {
  // Unused slots hold empty names, so an empty query would otherwise match the first of them. With
  // duplicate names the lowest index wins.
  if (name.empty()) return -1;
  const Table& t = Get();
  for (int i = 0; i < kNavAreaCount; ++i)
    if (t.names[i] == name) return i;
  return -1;
}

const std::string& NavMeshAreas::NameOf(int index) {
  static const std::string empty;
  if (index < 0 || index >= kNavAreaCount) return empty;
  return Get().names[index];
}

float NavMeshAreas::Cost(int index) {
  if (index < 0 || index >= kNavAreaCount) return 1.0f;
  return Get().costs[index];
}

void NavMeshAreas::SetCost(int index, float cost) {
  if (index < 0 || index >= kNavAreaCount) {
    Log::Error("NavMesh.SetAreaCost > area index " + std::to_string(index) + " is outside 0.." +
               std::to_string(kNavAreaCount - 1));
    return;
  }
  // The floor comes first on purpose: std::max returns its first argument when the comparison is
  // false, so a NaN cost also ends up as 1.
  Get().costs[index] = std::max(1.0f, cost);
}

// Bit i stands for area i, the layout the query filters expect: "Walkable" (0) and "Jump" (2) give
// 1 | 4 = 5.
int NavMeshAreas::MaskOf(std::initializer_list<std::string_view> names) {
  int mask = 0;
  for (auto n : names) {
    int i = IndexOf(n);
    if (i >= 0) mask |= 1 << i;
  }
  return mask;
}

}  // namespace engine
