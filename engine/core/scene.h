#pragma once
// Scene: a value handle to a loaded (or loading) scene. Invalid once the scene is unloaded.
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class SceneObject;

class Scene {
 public:
  Scene() = default;
  explicit Scene(int handle) : handle_(handle) {}

  bool IsValid() const;
  bool isLoaded() const;
  int handle() const { return handle_; }
  std::string name() const;
  // "scenes/NAME.json" for scenes from files, empty for scenes made in code.
  std::string path() const;
  int rootCount() const;
  std::vector<SceneObject*> GetRootGameObjects() const;

  bool operator==(const Scene& o) const { return handle_ == o.handle_; }

 private:
  int handle_ = 0;
};

}  // namespace engine
