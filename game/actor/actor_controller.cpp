#include "game/actor/actor_controller.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(ActorController, "ActorController");

void ActorController::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("isReady", isReady);
}
