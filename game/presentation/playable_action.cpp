/*
 * Listens to the stopped event of the director found on the same object in Awake, and then
 * deactivates the object, destroys it or leaves it alone, as stopAction says. Start subscribes and
 * OnDestroy unsubscribes.
 */
#include "game/presentation/playable_action.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"

ENGINE_REGISTER_COMPONENT(PlayableAction, "PlayableAction");

void PlayableAction::Start() {
  if (engine::Director* d = director.get()) d->stopped.Add(this, &PlayableAction::OnStopped);
}

void PlayableAction::OnDestroy() {
  // The handler is bound to this instance, so it has to leave the event before the instance goes;
  // a director that is already gone needs no removal.
  if (engine::Director* d = director.get()) d->stopped.Remove(this, &PlayableAction::OnStopped);
}

void PlayableAction::OnStopped(engine::Director*) {
  switch (stopAction) {
    case StopAction::None:
      break;
    case StopAction::Disable:
      gameObject()->SetActive(false);
      break;
    case StopAction::Destroy:
      engine::Destroy(gameObject());
      break;
  }
}

void PlayableAction::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("stopAction", stopAction);
}
