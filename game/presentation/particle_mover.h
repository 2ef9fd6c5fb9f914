#pragma once
// ParticleMover: makes an effect trail a target after every frame, closing the gap at a rate
// measured in physics steps (ratio 1 at a frame step equal to the physics step sits on the
// target), and turning with it or towards where it goes.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/core/pool_depot.h"

class ParticleMover : public engine::Behaviour, public IPoolDepot {
 public:
  enum class PositionMethod { None = 0, Sync = 1 };
  enum class RotationMethod { None = 0, Sync = 1, Direction = 2 };

  engine::Ref<engine::Transform> target;
  PositionMethod positionMethod = PositionMethod::Sync;
  RotationMethod rotationMethid = RotationMethod::Sync;
  float positionRatio = 1.0f;
  float rotationRatio = 1.0f;
  engine::Vector3 lastPosition;
  float invDeltaTIme = 50.0f;

  void OnSpawn() override;
  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

ENGINE_ENUM_NAMES(ParticleMover::PositionMethod, {ParticleMover::PositionMethod::None, "None"},
                  {ParticleMover::PositionMethod::Sync, "Sync"});
ENGINE_ENUM_NAMES(ParticleMover::RotationMethod, {ParticleMover::RotationMethod::None, "None"},
                  {ParticleMover::RotationMethod::Sync, "Sync"}, {ParticleMover::RotationMethod::Direction, "Direction"});
