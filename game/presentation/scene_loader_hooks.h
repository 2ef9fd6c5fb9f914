#pragma once
// The loading screen's preload hooks: components on the loading template that a switch asks,
// one after another, before it tears the old scenes down. A hook answers true while it is not
// done yet and is asked again next frame. The switch finds them by this interface; the hooks
// themselves belong to the layers they wait for:
//   SceneLoaderActorWait (game/actor):      waits (online only) until the character shown on
//                                           the loading screen is ready.
//   SceneLoaderPhotonUnload (game/network): clears the room's networked objects and pauses
//                                           incoming network messages until the new screen
//                                           resumes them.
class ILoadingScenePreload {
 public:
  virtual ~ILoadingScenePreload() = default;
  virtual bool OnLoadingScenePreload() = 0;
};
