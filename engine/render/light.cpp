/*
 * Registers the Light component under the name "Light".
 */
#include "engine/render/light.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(engine::Light, "Light");
