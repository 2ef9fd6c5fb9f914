#pragma once
// Counts of changes that let a cache tell with one comparison that nothing it read moved since
// it last looked. Main thread only.
#include <cstdint>

namespace engine::detail {

// Changes to any object's component list (a component added, removed or replaced, an object's
// components torn down).
uint64_t ComponentListsEpoch();
void ComponentListsChanged();

// Changes to the object tree's shape or switches: an object activated or deactivated, a
// behaviour enabled or disabled, a parent or a sibling order set, a root moved to another scene,
// a scene added to or taken from the loaded ones.
uint64_t ObjectTreeEpoch();
void ObjectTreeChanged();

}  // namespace engine::detail
