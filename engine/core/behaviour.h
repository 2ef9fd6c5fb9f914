#pragma once
// Behaviour: the base of every game component. The engine calls the lifecycle steps below as
// plain virtual calls, so a derived override replaces its base's step unless it calls it.
// Order per frame: fixed steps (FixedUpdate, physics, contacts), Update, routines, LateUpdate,
// end-of-frame waits, deferred destruction. See engine/time/runtime.h.
#include <memory>
#include <vector>

#include "engine/core/behaviour_steps.h"
#include "engine/core/component.h"
#include "engine/time/routine.h"

namespace engine {

namespace detail {
struct World;
void SetOverriddenSteps(Behaviour* b, uint16_t steps);
}
class Collider;   // engine/physics
class Collision;  // engine/physics

class Behaviour : public Component {
 public:
  ~Behaviour() override;

  bool enabled() const { return enabled_; }
  // Toggling calls OnEnable/OnDisable when the object is active. Routines keep running.
  void enabled(bool value);
  // Enabled, on an active object, and OnEnable has run.
  bool isActiveAndEnabled() const { return callbackEnabled_; }

  // Runs `routine` at once up to its first wait; it then advances once per frame after Update.
  // Fails (returns a stopped handle and logs) when the object is inactive.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Lifecycle steps. Empty by default.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider* other) { (void)other; }
  virtual void OnTriggerStay(Collider* other) { (void)other; }
  virtual void OnTriggerExit(Collider* other) { (void)other; }
  virtual void OnCollisionEnter(const Collision& collision) { (void)collision; }
  virtual void OnCollisionStay(const Collision& collision) { (void)collision; }
  virtual void OnCollisionExit(const Collision& collision) { (void)collision; }
  virtual void OnApplicationFocus(bool hasFocus) { (void)hasFocus; }
  virtual void OnApplicationPause(bool paused) { (void)paused; }
  virtual void OnApplicationQuit() {}

  // The steps above (detail::BehaviourStep bits) that this object's class overrides.
  uint16_t overriddenSteps() const { return overriddenSteps_; }

 protected:
  Behaviour() = default;

 private:
  friend struct BehaviourAccess;
  friend void detail::SetOverriddenSteps(Behaviour* b, uint16_t steps);
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool callbackEnabled_ = false;
  bool destroyedCalled_ = false;
  uint16_t overriddenSteps_ = detail::kEveryStep;
  int64_t order_ = 0;         // creation sequence: the stable call order
  std::size_t listIndex_ = 0;  // slot in the world's behaviour list
  std::vector<std::shared_ptr<detail::RoutineState>> routines_;
  detail::World* world_ = nullptr;  // the world whose lists hold it
};

}  // namespace engine
