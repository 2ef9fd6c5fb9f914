#pragma once
// The contracts a CollisionSender forwards to: trigger contacts (ITriggerEvent) and collision
// contacts (ICollisionEvent) of another object's collider.
namespace engine {
class Collider;
class Collision;
}  // namespace engine

class ITriggerEvent {
 public:
  virtual ~ITriggerEvent() = default;
  virtual void OnTriggerEnterEvent(engine::Collider* other) = 0;
  virtual void OnTriggerExitEvent(engine::Collider* other) = 0;
};

class ICollisionEvent {
 public:
  virtual ~ICollisionEvent() = default;
  virtual void OnCollisionEnterEvent(const engine::Collision& collision) = 0;
  virtual void OnCollisionExitEvent(const engine::Collision& collision) = 0;
};
