#pragma once
// SceneLoadingScreen: the indicator shown while a screen loads its own sub-scenes. A SceneLoader
// pushes its object while its load runs and pops it when done; the indicator object is shown
// exactly while some object is pushed, drawn over its siblings. The last enabled indicator is
// the current one.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class SceneLoadingScreen : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> loadingScreen;
  std::vector<engine::Ref<engine::SceneObject>> busyObjects;

  // Enabled indicators in the order they were enabled.
  static inline std::vector<engine::Ref<SceneLoadingScreen>> loadingScreens;
  // The last enabled indicator, or none.
  static SceneLoadingScreen* current();

  void PushBusyObject(engine::SceneObject* obj);
  void PopBusyObject(engine::SceneObject* obj);

  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Refresh();
};
