/*
 * Registers the surface, modifier, agent and off-mesh link components with ComponentRegistry, each
 * under its class name as a string, when RegisterNavComponents is called.
 */
#include "engine/nav/nav_module.h"

#include "engine/core/component_registry.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_mesh_modifier.h"
#include "engine/nav/nav_mesh_surface.h"
#include "engine/nav/off_mesh_link.h"

namespace engine {

void RegisterNavComponents() {
  ComponentRegistry::Register<NavMeshSurface>("NavMeshSurface");
  ComponentRegistry::Register<NavMeshModifier>("NavMeshModifier");
  ComponentRegistry::Register<NavMeshAgent>("NavMeshAgent");
  ComponentRegistry::Register<OffMeshLink>("OffMeshLink");
}

}  // namespace engine
