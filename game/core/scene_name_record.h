#pragma once
// SceneObject: the designers' scene-name record (the data asset "sceneNames"), which maps scene
// keys (the SceneNames keys, and the keys stage entries of the catalogue hold) to engine scene
// names: a build-list scene's file name, or a delivered scene's address. Read once, on first
// use, and kept for the run. The global name is the game's record; the engine's scene object
// is always written engine::SceneObject beside it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"

class SceneObject {
 public:
  struct Data {
    std::string key;
    std::string sceneName;
    void VisitFields(engine::FieldVisitor& v) { v("key", key)("sceneName", sceneName); }
  };

  static constexpr const char* resourcePath = "sceneNames";

  std::vector<Data> sceneNames;

  // The record as read on first use (empty, with an error logged, when it cannot be read).
  static std::optional<SceneObject> _sceneObject;

  static const SceneObject& Get();
  // The sceneName of the first row whose key equals `key` (ordinal), or "" when none does.
  static std::string FindName(std::string_view key);

  void VisitFields(engine::FieldVisitor& v) { v("sceneNames", sceneNames); }
};

// Editor annotation of a text field that holds a key of the record; nothing at run time.
struct ScenePopupAttribute {
  const SceneObject* sceneObj = nullptr;
};
