#pragma once
// NavMeshAreas: the project's table of navigation area names and traversal costs. Areas 0..2 are
// built in ("Walkable", "Not Walkable", "Jump"); further names and every cost come from the "nav"
// key of content/settings.json, read once on first use:
//   "nav": { "areas": [ {"name": "Walkable", "cost": 1}, ..., {"name": "DontJump", "cost": 1} ] }
// Costs multiply the length of a path through an area, so planners prefer cheap areas.
#include <array>
#include <string>
#include <string_view>

#include "engine/nav/nav_types.h"

namespace engine {

class NavMeshAreas {
 public:
  // Index of the named area, or -1.
  static int IndexOf(std::string_view name);
  static const std::string& NameOf(int index);  // "" for an unused or invalid index
  static float Cost(int index);                  // 1 for an invalid index
  static void SetCost(int index, float cost);    // costs below 1 are raised to 1
  // Mask of the named areas (unknown names add nothing).
  static int MaskOf(std::initializer_list<std::string_view> names);

  // Reloads the table from settings (tests that edit settings in memory call this).
  static void Reload();

 private:
  struct Table {
    std::array<std::string, kNavAreaCount> names;
    std::array<float, kNavAreaCount> costs;
  };
  static Table& Get();
};

}  // namespace engine
