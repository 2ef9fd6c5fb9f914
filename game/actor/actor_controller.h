#pragma once
// ActorController: the hub of one character. For now it carries the ready flag that the loading
// screen and the match flow wait on; the actor's parts hang off it as they are built.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"

class ActorController : public engine::Behaviour {
 public:
  // The actor finished its ready wait.
  bool isReady = false;

  void VisitFields(engine::FieldVisitor& v) override;
};
