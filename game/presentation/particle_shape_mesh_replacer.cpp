/*
 * At start, places this object on the first mesh filter found under a chosen root and switches the
 * particle system's shape to that filter's shared mesh. Without a particle system, a root or a
 * filter it returns before changing anything.
 */
#include "game/presentation/particle_shape_mesh_replacer.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/mesh.h"

ENGINE_REGISTER_COMPONENT(ParticleShapeMeshReplacer, "ParticleShapeMeshReplacer");

void ParticleShapeMeshReplacer::Start() {
  engine::ParticleSystem* ps = particle.get();
  engine::SceneObject* root = shapeMeshFilterRoot.get();
  if (!ps || !root) return;
  engine::MeshFilter* holder = root->GetComponentInChildren<engine::MeshFilter>();
  if (!holder) return;
  engine::Transform* from = holder->transform();
  // This copies the local scale, so the two match in world size only where their parents' scales
  // agree.
  transform()->localScale(from->localScale());
  transform()->rotation(from->rotation());
  transform()->position(from->position());
  ps->shape().shapeType = engine::ParticleSystemShapeType::Mesh;
  ps->shape().mesh = holder->sharedMesh();
}

void ParticleShapeMeshReplacer::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("shapeMeshFilterRoot", shapeMeshFilterRoot);
}
