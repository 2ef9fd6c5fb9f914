#pragma once
// PlayableAction: tidies away an object when its timeline director stops (deactivates or
// destroys it), for one-shot cut scenes and effects driven by timelines.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/timeline/director.h"

class PlayableAction : public engine::Behaviour {
 public:
  enum class StopAction { None = 0, Destroy = 1, Disable = 2 };

  StopAction stopAction = StopAction::None;
  engine::Ref<engine::Director> director;

  void Awake() override { director = GetComponent<engine::Director>(); }
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnStopped(engine::Director* stopped);
};

ENGINE_ENUM_NAMES(PlayableAction::StopAction, {PlayableAction::StopAction::None, "None"},
                  {PlayableAction::StopAction::Destroy, "Destroy"}, {PlayableAction::StopAction::Disable, "Disable"});
