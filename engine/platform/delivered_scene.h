#pragma once
// DeliveredScene: scenes that come through asset delivery rather than the build list. A scene
// asset has the catalogue type "scene" and a scene file's JSON ({"objects": [...]}) as its
// payload; it loads into the engine under its address as the scene name. The load can hold the
// scene before activation (activateOnLoad false): it then succeeds once the scene is read, and
// ActivateAsync lets it in. The delivered asset stays loaded (referenced) until the handle is
// released, which UnloadSceneAsync does. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/asset_delivery.h"

namespace engine {

namespace detail {
struct DeliveredSceneState;
}

class DeliveredSceneHandle {
 public:
  DeliveredSceneHandle() = default;
  explicit DeliveredSceneHandle(std::shared_ptr<detail::DeliveredSceneState> s) : state_(std::move(s)) {}

  // Refers to a load that has not been released.
  bool IsValid() const;
  bool IsDone() const { return Status() != DeliveryStatus::None; }
  // Succeeded when the scene is read (held) or in place (activateOnLoad); Failed for a failed
  // download, an asset that is not a scene, a scene file with errors or a cancelled load.
  DeliveryStatus Status() const;
  float PercentComplete() const;
  std::string error() const;
  // The address the scene was loaded by (its scene name).
  std::string address() const;
  // The scene, once it is in place (invalid before and after it is unloaded).
  Scene scene() const;
  bool isActivated() const;
  // Lets a held scene in; the operation is done when it is in place. An empty operation (false)
  // when the load has not succeeded.
  AsyncOperation ActivateAsync();
  // Ends the load: a scene still held is dropped, the asset reference is given back. A scene
  // already in place stays (unload it with DeliveredScene::UnloadSceneAsync).
  void Release();

  bool operator==(const DeliveredSceneHandle& o) const { return state_ == o.state_; }

 private:
  void Advance() const;
  std::shared_ptr<detail::DeliveredSceneState> state_;
};

class DeliveredScene {
 public:
  // Loads the scene asset `key` (address or guid) in `mode`.
  static DeliveredSceneHandle LoadSceneAsync(std::string_view key, LoadSceneMode mode, bool activateOnLoad = true);
  // Unloads an activated scene (asynchronously) and releases the handle. False, with nothing
  // done, when the handle is released or its scene is not in place.
  static bool UnloadSceneAsync(DeliveredSceneHandle& handle);
};

}  // namespace engine
