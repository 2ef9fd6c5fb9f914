#pragma once
// ThrowItem: the base of items a lift creates in the actor's hands (a toy from the bag, a field
// item from an item box). It says how many objects it still gives, what releasing it with the
// action button does, and creates each object under the sync id every copy of the lift agrees on.
// Plain record: the lift that holds it owns it.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"

namespace engine {
class SceneObject;
}

class ThrowItem {
 public:
  enum class UsageType : int {
    Throw = 0,    // thrown away with a force
    ForSelf = 1,  // used on the holder: played as a throw without force
    Eat = 2,      // eaten: held at the use point, used without force
  };
  using CreatedCallback = std::function<void(engine::SceneObject*)>;

  ThrowItem() = default;
  ThrowItem(const ThrowItem&) = default;
  ThrowItem& operator=(const ThrowItem&) = default;
  virtual ~ThrowItem() = default;

  // How many objects the item still gives.
  int stockCount = 1;

  // Creates the item's object under `newSyncId` and hands it (or none) to `onCreated`. The base
  // creates nothing and ends at once.
  virtual engine::Routine Create(CreatedCallback onCreated, int32_t newSyncId, bool isMine, engine::Vector3 position,
                                 engine::Quaternion rotation);
  virtual UsageType usageType() const { return UsageType::Throw; }
  // The picture shown on the action button while the item is held; none by default.
  virtual std::string throwIcon() const { return {}; }
};
