#pragma once
// ActorStateMachine: wraps the behaviour graph runner of one computer-controlled actor. It keeps
// the runner off until its start (one frame longer when the actor is not ready yet), fires named
// triggers into the graph and reads and writes the graph's object variables.
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/actor/state_machine_runner.h"

class ActorController;

class ActorStateMachine : public engine::Behaviour {
 public:
  engine::Ref<StateMachineRunner> state;
  engine::Ref<ActorController> controller;

  void SetStateTrigger(const std::string& triggerName, const std::vector<GraphValue>& args = {});
  void SetObjectValue(const std::string& key, GraphValue value);
  GraphValue GetObjectValue(const std::string& key) const;

  void Awake() override;
  void Start() override;

 private:
  engine::Routine StartRunner();
};
