/*
 * Exposes the modifier's four settings to a field visitor by name, after the base fields;
 * NavMeshSurface reads them while collecting sources.
 */
#include "engine/nav/nav_mesh_modifier.h"

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"

ENGINE_REGISTER_COMPONENT(engine::NavMeshModifier, "NavMeshModifier");

namespace engine {

void NavMeshModifier::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("overrideArea", overrideArea)("area", area)("ignoreFromBuild", ignoreFromBuild)("applyToChildren", applyToChildren);
}

}  // namespace engine
