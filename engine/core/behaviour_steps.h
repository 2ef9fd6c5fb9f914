#pragma once
// Which of Behaviour's per-frame and contact steps a class overrides, told at compile time.
// The engine calls a step only on the behaviours whose class overrides it: most classes
// override one or two of them, and a frame or a physics step would otherwise make thousands of
// calls to empty base steps. A behaviour made outside NewComponent counts as overriding them all.
#include <cstdint>
#include <memory>
#include <type_traits>

namespace engine {

class Behaviour;
class Collider;
class Collision;

namespace detail {

enum BehaviourStep : uint16_t {
  kStepFixedUpdate = 1 << 0,
  kStepUpdate = 1 << 1,
  kStepLateUpdate = 1 << 2,
  kStepTriggerEnter = 1 << 3,
  kStepTriggerStay = 1 << 4,
  kStepTriggerExit = 1 << 5,
  kStepCollisionEnter = 1 << 6,
  kStepCollisionStay = 1 << 7,
  kStepCollisionExit = 1 << 8,
};
inline constexpr uint16_t kEveryStep = (1 << 9) - 1;

// A pointer to an inherited member names the class that declares it, so T's pointer equals
// Behaviour's exactly when no class from Behaviour down to T declares the step again. A step
// T cannot name here (declared private or protected, or overloaded) counts as overridden.
#define ENGINE_STEP_INHERITED(T, Step, Signature) \
  requires { requires std::is_same_v<decltype(&T::Step), Signature>; }

template <class T>
constexpr uint16_t OverriddenSteps() {
  uint16_t steps = 0;
  if constexpr (!ENGINE_STEP_INHERITED(T, FixedUpdate, void (Behaviour::*)())) steps |= kStepFixedUpdate;
  if constexpr (!ENGINE_STEP_INHERITED(T, Update, void (Behaviour::*)())) steps |= kStepUpdate;
  if constexpr (!ENGINE_STEP_INHERITED(T, LateUpdate, void (Behaviour::*)())) steps |= kStepLateUpdate;
  if constexpr (!ENGINE_STEP_INHERITED(T, OnTriggerEnter, void (Behaviour::*)(Collider*))) steps |= kStepTriggerEnter;
  if constexpr (!ENGINE_STEP_INHERITED(T, OnTriggerStay, void (Behaviour::*)(Collider*))) steps |= kStepTriggerStay;
  if constexpr (!ENGINE_STEP_INHERITED(T, OnTriggerExit, void (Behaviour::*)(Collider*))) steps |= kStepTriggerExit;
  if constexpr (!ENGINE_STEP_INHERITED(T, OnCollisionEnter, void (Behaviour::*)(const Collision&)))
    steps |= kStepCollisionEnter;
  if constexpr (!ENGINE_STEP_INHERITED(T, OnCollisionStay, void (Behaviour::*)(const Collision&)))
    steps |= kStepCollisionStay;
  if constexpr (!ENGINE_STEP_INHERITED(T, OnCollisionExit, void (Behaviour::*)(const Collision&)))
    steps |= kStepCollisionExit;
  return steps;
}

#undef ENGINE_STEP_INHERITED

void SetOverriddenSteps(Behaviour* b, uint16_t steps);  // behaviour.cpp

// Every component the engine makes (AddComponent, scene files, copies) is made here.
template <class T>
std::unique_ptr<T> NewComponent() {
  auto c = std::make_unique<T>();
  if constexpr (std::is_base_of_v<Behaviour, T>) SetOverriddenSteps(c.get(), OverriddenSteps<T>());
  return c;
}

}  // namespace detail
}  // namespace engine
