#pragma once
// The loading screen's preload hooks: components on the loading template that a switch asks,
// one after another, before it tears the old scenes down. A hook answers true while it is not
// done yet and is asked again next frame.
//   SceneLoaderActorWait:    waits (online only) until the character shown on the loading
//                            screen is ready.
//   SceneLoaderPhotonUnload: clears the room's networked objects and pauses incoming network
//                            messages until the new screen resumes them.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class ActorController;

class ILoadingScenePreload {
 public:
  virtual ~ILoadingScenePreload() = default;
  virtual bool OnLoadingScenePreload() = 0;
};

class SceneLoaderActorWait : public engine::Behaviour, public ILoadingScenePreload {
 public:
  engine::Ref<ActorController> targetActor;

  bool OnLoadingScenePreload() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class SceneLoaderPhotonUnload : public engine::Behaviour, public ILoadingScenePreload {
 public:
  bool OnLoadingScenePreload() override;
};
