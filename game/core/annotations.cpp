/*
 * Registers the note component by name with the engine's component registry.
 */
#include "game/core/annotations.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(Memo, "Memo");
