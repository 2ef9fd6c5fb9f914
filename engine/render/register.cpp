/*
 * Ties render component types to the string names the registry knows them by. The calls name the
 * types directly, so linking this function also pulls in what their registration needs. For
 * MeshRenderer, SkinnedMeshRenderer and TrailRenderer the same names appear in renderer.cpp, so a
 * renamed one must change in both places.
 */
#include "engine/render/register.h"

#include "engine/core/component_registry.h"
#include "engine/render/render.h"

namespace engine {

void RegisterRenderComponents() {
  ComponentRegistry::Register<Camera>("Camera");
  ComponentRegistry::Register<MeshFilter>("MeshFilter");
  ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
  ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  ComponentRegistry::Register<TrailRenderer>("TrailRenderer");
  ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
  ComponentRegistry::Register<ParticleSystemRenderer>("ParticleSystemRenderer");
  ComponentRegistry::Register<LODGroup>("LODGroup");
  ComponentRegistry::Register<Light>("Light");
  ComponentRegistry::Register<VirtualCamera>("VirtualCamera");
  ComponentRegistry::Register<FreeLookCamera>("FreeLookCamera");
  ComponentRegistry::Register<CameraRigBrain>("CameraRigBrain");
  ComponentRegistry::Register<CameraImpulseSource>("CameraImpulseSource");
  ComponentRegistry::Register<CameraImpulseListener>("CameraImpulseListener");
}

}  // namespace engine
