#pragma once
// SceneLoaderActorWait: the loading screen's actor hook (see game/presentation/
// scene_loader_hooks.h). Online, a switch waits with tearing the old scenes down until the
// character shown on the loading screen is ready.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/presentation/scene_loader_hooks.h"

class ActorController;

class SceneLoaderActorWait : public engine::Behaviour, public ILoadingScenePreload {
 public:
  engine::Ref<ActorController> targetActor;

  bool OnLoadingScenePreload() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
