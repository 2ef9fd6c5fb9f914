/*
 * Implements the enabled switch of a behaviour and the starting and stopping of its routines. Each
 * routine's state is shared between the behaviour's own list, the world's list and the handle
 * given to the caller. The enable and disable work itself is passed on to functions in detail.
 */
#include "engine/core/behaviour.h"

#include "engine/core/component_epoch.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

void detail::SetOverriddenSteps(Behaviour* b, uint16_t steps) { b->overriddenSteps_ = steps; }

Behaviour::~Behaviour() {
  // Routines go first, since one left running could resume into a destroyed behaviour.
  detail::StopRoutinesOf(this);
  detail::UnregisterBehaviour(this);
}

void Behaviour::enabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  detail::ObjectTreeChanged();
  SceneObject* o = gameObject();
  // On an inactive object, or before Awake, only the flag is stored and no callback runs.
  if (!o || !o->activeInHierarchy() || !awoken_) return;
  if (value) detail::EnableBehaviour(this);
  else detail::DisableBehaviour(this);
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  auto frame = routine.Release();
  auto state = std::make_shared<detail::RoutineState>();
  if (!frame) {
    state->status = RoutineStatus::Stopped;
    return RoutineHandle(state);
  }
  if (!gameObject() || !gameObject()->activeInHierarchy()) {
    Log::Warning("Behaviour.StartRoutine > " + (gameObject() ? gameObject()->name() : std::string("?")) +
                 ": the object is inactive, so the routine was not started");
    // Release took the frame out of the Routine, so this early exit has to destroy it itself.
    frame.destroy();
    state->status = RoutineStatus::Stopped;
    return RoutineHandle(state);
  }
  state->root = frame;
  state->resumePoint = frame;
  state->ownerIndex = handleIndex();
  state->ownerGeneration = handleGeneration();
  frame.promise().Bind(state.get());
  // Drop finished entries so a behaviour that starts many short routines stays small.
  std::erase_if(routines_, [](const auto& r) { return r->status != RoutineStatus::Running; });
  routines_.push_back(state);
  (detail::IsLiveWorld(world_) ? *world_ : detail::RequireWorld()).routines.push_back(state);
  // Runs up to the first wait, after both lists hold the state, so code inside the routine can
  // already stop it. The returned handle may therefore belong to a finished routine.
  detail::ResumeRoutine(state);
  return RoutineHandle(state);
}

void Behaviour::StopRoutine(const RoutineHandle& handle) {
  if (!handle) return;
  auto& s = handle.state();
  std::erase(routines_, s);
  detail::StopRoutineState(s);
}

void Behaviour::StopAllRoutines() { detail::StopRoutinesOf(this); }

}  // namespace engine
