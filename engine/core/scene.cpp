/*
 * Answers each question about a scene by looking its handle up in the worlds at that moment, so a
 * Scene stays a plain number that cannot dangle. A handle that matches nothing gives false, zero
 * or an empty result.
 */
#include "engine/core/scene.h"

#include "engine/core/world.h"

namespace engine {
namespace {
// Handles are unique across worlds: the current world is searched first, then the others.
detail::SceneData* Find(int handle) {
  // A default Scene has handle 0 and names no scene.
  if (handle == 0) return nullptr;
  auto in = [handle](detail::World* w) -> detail::SceneData* {
    if (!w) return nullptr;
    auto it = w->scenes.find(handle);
    return it == w->scenes.end() ? nullptr : it->second.get();
  };
  if (auto* s = in(detail::CurrentWorld())) return s;
  for (detail::World* w : detail::Worlds())
    if (auto* s = in(w)) return s;
  return nullptr;
}
}  // namespace

bool Scene::IsValid() const {
  auto* s = Find(handle_);
  // The scene that holds template prototypes has a handle too, but does not count as valid.
  return s && !s->isAssets;
}
bool Scene::isLoaded() const {
  auto* s = Find(handle_);
  return s && s->listed;
}
std::string Scene::name() const {
  auto* s = Find(handle_);
  return s ? s->name : std::string();
}
std::string Scene::path() const {
  auto* s = Find(handle_);
  return s ? s->path : std::string();
}
int Scene::rootCount() const {
  auto* s = Find(handle_);
  return s ? static_cast<int>(s->roots.size()) : 0;
}
std::vector<SceneObject*> Scene::GetRootGameObjects() const {
  auto* s = Find(handle_);
  return s ? s->roots : std::vector<SceneObject*>{};
}

}  // namespace engine
