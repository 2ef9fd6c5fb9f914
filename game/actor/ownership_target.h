#pragma once
// IOwnershipTarget: a stage object an actor takes over when it strikes or lifts it (the movable
// obstacles), so that the striker's client simulates what it hit. The stage objects live above
// the actor and implement this contract.
class IOwnershipTarget {
 public:
  virtual ~IOwnershipTarget() = default;
  // Asks to become the object's network owner (once until the owner changes).
  virtual void RequestOwnership() = 0;
};
