/*
 * Puts Animator in the component registry under the name "Animator".
 */
#include "engine/anim/anim_module.h"

#include "engine/anim/animator.h"
#include "engine/core/component_registry.h"

namespace engine {

void RegisterAnimComponents() { ComponentRegistry::Register<Animator>("Animator"); }

}  // namespace engine
