#pragma once
// ObjectManager: carries out re-parenting requests after all frame updates, so objects can be
// re-parented safely from inside their own deactivation or contact calls. Later requests for the
// same target win; a request whose target or parent is gone by then does nothing.
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "game/core/singleton_behaviour.h"

class ObjectManager : public SingletonGenerateBehaviour<ObjectManager> {
 public:
  struct SetParentor {
    engine::Ref<engine::Transform> target;
    engine::Ref<engine::Transform> parent;
    bool worldPositionStays = true;
  };
  std::vector<SetParentor> parentorList;

  void SetParent(engine::Transform* target, engine::Transform* parent, bool worldPositionStays);
  void LateUpdate() override;
};
