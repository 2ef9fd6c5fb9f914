#pragma once
// ParticleAction: the controller every particle effect carries. Play starts the effect's own
// particle system (activating the effect first), Stop ends emission, and once no system is
// alive any more the effect tidies itself away by its stopAction (back to the pool by
// deactivation, by default). Pooled: OnSpawn places the effect by its startAction.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/render/particle_system.h"
#include "game/core/pool_depot.h"

class ParticleAction : public engine::Behaviour, public IPoolDepot {
 public:
  enum class StartAction { None = 0, MoveToRoot = 1, MoveToCanvasRoot = 2, MoveToPoolRoot = 3 };
  enum class StopAction { None = 0, Destroy = 1, Disable = 2, DisableParent = 3 };

  engine::Event<> onPlay;
  engine::Event<> onFinished;
  StartAction startAction = StartAction::None;
  StopAction stopAction = StopAction::Disable;
  std::vector<engine::Ref<engine::ParticleSystem>> particles;

  void Play();
  void Stop(bool isClear);
  void StopOwner(bool isClear);
  bool IsAlive() const;
  void Destroy();
  void BeginAction();
  void OnSpawn() override { BeginAction(); }

  void Awake() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

ENGINE_ENUM_NAMES(ParticleAction::StartAction, {ParticleAction::StartAction::None, "None"},
                  {ParticleAction::StartAction::MoveToRoot, "MoveToRoot"},
                  {ParticleAction::StartAction::MoveToCanvasRoot, "MoveToCanvasRoot"},
                  {ParticleAction::StartAction::MoveToPoolRoot, "MoveToPoolRoot"});
ENGINE_ENUM_NAMES(ParticleAction::StopAction, {ParticleAction::StopAction::None, "None"},
                  {ParticleAction::StopAction::Destroy, "Destroy"}, {ParticleAction::StopAction::Disable, "Disable"},
                  {ParticleAction::StopAction::DisableParent, "DisableParent"});
