/*
 * Passes triggers and variables to the StateMachineRunner on the same object and controls when it
 * begins. Awake must find the runner before Start's routine can switch it on; without a runner the
 * calls do nothing.
 */
#include "game/actor/actor_state_machine.h"

#include "game/actor/actor_controller.h"

ENGINE_REGISTER_COMPONENT(ActorStateMachine, "ActorStateMachine");

void ActorStateMachine::Awake() {
  controller = GetComponentInParent<ActorController>(true);
  state = GetComponent<StateMachineRunner>();
  // The graph waits for the start (and for the actor to be ready).
  if (StateMachineRunner* runner = state.get()) runner->enabled(false);
}

void ActorStateMachine::Start() { StartRoutine(StartRunner()); }

engine::Routine ActorStateMachine::StartRunner() {
  // Waits a single frame at most and does not ask again; without a controller the graph starts at
  // once.
  if (ActorController* c = controller.get(); c && !c->isReady()) co_await engine::NextFrame{};
  if (StateMachineRunner* runner = state.get()) runner->enabled(true);
}

void ActorStateMachine::SetStateTrigger(const std::string& triggerName, const std::vector<GraphValue>& args) {
  if (StateMachineRunner* runner = state.get()) runner->TriggerEvent(triggerName, args);
}

void ActorStateMachine::SetObjectValue(const std::string& key, GraphValue value) {
  if (StateMachineRunner* runner = state.get()) runner->SetVariable(key, std::move(value));
}

// Without a runner the result is a default GraphValue.
GraphValue ActorStateMachine::GetObjectValue(const std::string& key) const {
  const StateMachineRunner* runner = state.get();
  return runner ? runner->GetVariable(key) : GraphValue{};
}
