/*
 * Brings an actor's effects into force and ends them, telling each effect of a change in validity
 * once and dropping ended ones from the manager's list.
 */
#include "game/actor/actor_effect.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "game/actor/actor_controller.h"

ENGINE_REGISTER_COMPONENT(ActorEffectManager, "ActorEffectManager");

void ActorEffect::isValid(bool value) {
  if (_isValid == value) return;
  _isValid = value;
  OnValid(value);
}

void ActorEffect::Destroy() {
  if (ActorEffectManager* m = owner.get()) m->RemoveEffect(this);
}

void ActorEffect::Awake() { controller = GetComponent<ActorController>(); }

void ActorEffect::Start() {
  // An effect replaced or ended before its first start never comes into force.
  if (destroyRequested() || !owner) return;
  if (!isValid()) isValid(true);
}

void ActorEffectManager::RemoveEffect(ActorEffect* effect) {
  if (!effect) return;
  // Goes first, so OnValid(false) runs while the effect is still listed. The erase below also
  // sweeps out empty references.
  if (effect->isValid()) effect->isValid(false);
  std::erase_if(effects, [effect](const engine::Ref<ActorEffect>& e) { return !e || e.get() == effect; });
  engine::Destroy(effect);
}
