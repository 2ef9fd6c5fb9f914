#pragma once
// SceneLoaderPhotonUnload: the loading screen's network hook (see game/presentation/
// scene_loader_hooks.h). Before a switch tears the old scenes down it clears the room's
// networked objects and pauses incoming network messages until the new screen resumes them.
#include "engine/core/behaviour.h"
#include "game/presentation/scene_loader_hooks.h"

class SceneLoaderPhotonUnload : public engine::Behaviour, public ILoadingScenePreload {
 public:
  bool OnLoadingScenePreload() override;
};
