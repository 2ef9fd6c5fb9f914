#pragma once
// ILiftTarget: the contract of everything an actor can grab, lift, carry, throw or drop (other
// actors, the stage's physics objects, the items a lift makes in the hands).
#include <cstdint>
#include <string>

#include "engine/math/vector3.h"
#include "game/playerdata/throw_item.h"

namespace engine {
class Collider;
class SceneObject;
class Transform;
}  // namespace engine

class ActorActionLift;

class ILiftTarget {
 public:
  virtual ~ILiftTarget() = default;

  // Attach under `parent` (the lifter's carrier) and count as caught; false refuses.
  virtual bool OnLiftUp(ActorActionLift* owner, engine::Transform* parent) = 0;
  // The lifter reached its lifting state.
  virtual void OnLifted(ActorActionLift* owner) = 0;
  // Thrown or used: take `position` and the velocity change `force` (zero for a use).
  virtual void OnLiftThrow(ActorActionLift* owner, engine::Vector3 position, engine::Vector3 force) = 0;
  // Let go without a throw: detach, no longer caught.
  virtual void OnLiftRelease(ActorActionLift* owner) = 0;
  // Remove the target (a held throw item that is replaced).
  virtual void Destroy() = 0;
  virtual engine::Vector3 centerPoint() const = 0;
  virtual void centerPoint(engine::Vector3 value) = 0;
  virtual float weight() const = 0;
  virtual bool isBeingCaught() const = 0;
  virtual int32_t syncId() const = 0;
  virtual bool activeSelf() const = 0;
  virtual engine::Collider* collider() const = 0;
  virtual engine::SceneObject* gameObject() const = 0;
  virtual std::string namedName() const { return {}; }
  virtual bool isReady() const = 0;
  virtual bool isAlive() const { return true; }
  virtual bool isMine() const = 0;
  virtual ThrowItem::UsageType usageType() const = 0;
  virtual std::string throwIcon() const { return {}; }
  virtual bool canDrop() const { return true; }
  // Heavier things than this cannot be grabbed.
  static constexpr float maxWeightToGrab = 80.0f;
  virtual bool CanLifted() const { return !isBeingCaught() && weight() <= maxWeightToGrab && isAlive(); }
};
