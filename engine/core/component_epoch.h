#pragma once
// A count of changes to any object's component list (a component added, removed or replaced,
// an object's components torn down), so a cache of what an object holds can tell with one
// comparison that nothing changed since it last looked. Main thread only.
#include <cstdint>

namespace engine::detail {

uint64_t ComponentListsEpoch();
void ComponentListsChanged();

}  // namespace engine::detail
