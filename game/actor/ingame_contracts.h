#pragma once
// Small contracts stage objects call on what they touch: a banana's slip, a coin's pick-up, and
// the physical centre of actors and physics objects (and a physics object's throw).
#include "engine/core/event.h"
#include "engine/math/vector3.h"

class ActorActionLift;

class ISlipTarget {
 public:
  virtual ~ISlipTarget() = default;
  virtual void OnSlip(float slipPower) = 0;
  virtual int syncId() const = 0;
  virtual bool isMine() const = 0;
};

class ICoinGetter {
 public:
  virtual ~ICoinGetter() = default;
  virtual void OnAddCoin() = 0;
};

namespace IngameObject {
class IPhysicsObject {
 public:
  virtual ~IPhysicsObject() = default;
  virtual engine::Vector3 centerPoint() const = 0;
  // Raised when a lifter throws the object with the force it gives it; none for an object that
  // is not thrown as a body (an actor).
  virtual engine::Event<ActorActionLift*, engine::Vector3>* throwEvent() { return nullptr; }
};
}  // namespace IngameObject
