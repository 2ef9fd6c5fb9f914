#pragma once
// ParticleShapeMeshReplacer: at its first frame, makes its particle system emit from the mesh
// of another object (placed where that mesh is), for effects that outline a model.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/render/particle_system.h"

class ParticleShapeMeshReplacer : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> shapeMeshFilterRoot;
  engine::Ref<engine::ParticleSystem> particle;

  void Awake() override { particle = GetComponent<engine::ParticleSystem>(); }
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
