/*
 * Loads the record on demand into one shared optional and answers key lookups by scanning its rows
 * in order.
 */
#include "game/core/scene_name_record.h"

#include "engine/core/log.h"
#include "engine/core/resources.h"

std::optional<SceneObject> SceneObject::_sceneObject;

const SceneObject& SceneObject::Get() {
  if (!_sceneObject) {
    _sceneObject = engine::Resources::LoadData<SceneObject>(resourcePath);
    if (!_sceneObject) {
      engine::Log::Error(std::string("SceneObject.FindName > the record \"") + resourcePath +
                         "\" cannot be read; no scene key has a scene");
      // Storing an empty record keeps later calls from retrying the load and logging again.
      _sceneObject = SceneObject{};
    }
  }
  return *_sceneObject;
}

std::string SceneObject::FindName(std::string_view key) {
  for (const Data& d : Get().sceneNames)
    if (d.key == key) return d.sceneName;
  return "";
}
