#pragma once
// Engine-internal: building object trees from scene/template JSON and copying trees.
// Built objects sit in a scene that is not live, so no lifecycle step runs until the caller
// makes them live. A build with any error frees everything it made and returns the errors.
#include <map>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/result.h"
#include "engine/core/world.h"

namespace engine::detail {

// Objects described by a JSON array, built as roots of `scene`. `file` names errors.
Result<std::vector<SceneObject*>> BuildObjects(const Json& objects, SceneData* scene, const std::string& file);
// A template file: one root object.
Result<SceneObject*> BuildTemplate(const Json& root, SceneData* scene, const std::string& file);
// Reads a whole scene file's JSON ({"objects": [...]}) into `scene`.
Result<std::vector<SceneObject*>> BuildSceneFile(const Json& sceneJson, SceneData* scene, const std::string& file);

// Deep copy without lifecycle calls; references into the copied tree are remapped.
struct CopyContext {
  std::map<const Object*, Object*> map;
  std::vector<std::pair<Component*, Component*>> pairs;  // (source, copy) with designer fields
};
SceneObject* CopyObjectTree(const SceneObject* src, SceneData* scene, Transform* parent, CopyContext& ctx);
// Copies designer fields of every pair; logs (never fails) on a field that does not read back.
void FinishCopy(CopyContext& ctx);

// Debug dump of an object tree with its components' designer fields.
Json DumpObject(const SceneObject* o);

}  // namespace engine::detail
