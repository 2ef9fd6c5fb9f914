/*
 * Holds a list of objects that are loading and shows the indicator while that list has a live
 * entry. Pushing and popping both end in Refresh, which works out the visibility from the list,
 * while enabling and disabling maintain the static list whose last entry current() returns.
 */
#include "game/presentation/scene_loading_screen.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(SceneLoadingScreen, "SceneLoadingScreen");

SceneLoadingScreen* SceneLoadingScreen::current() {
  std::erase(loadingScreens, nullptr);  // destroyed ones drop out
  return loadingScreens.empty() ? nullptr : loadingScreens.back().get();
}

void SceneLoadingScreen::PushBusyObject(engine::SceneObject* obj) {
  busyObjects.emplace_back(obj);
  Refresh();
}

void SceneLoadingScreen::PopBusyObject(engine::SceneObject* obj) {
  // Removes one entry only, so an object pushed twice has to be popped twice.
  auto it = std::find(busyObjects.begin(), busyObjects.end(), obj);
  if (it != busyObjects.end()) busyObjects.erase(it);
  Refresh();
}

void SceneLoadingScreen::Refresh() {
  std::erase(busyObjects, nullptr);
  engine::SceneObject* screen = loadingScreen.get();
  if (!screen) return;
  const bool show = !busyObjects.empty();
  screen->SetActive(show);
  if (show) screen->transform()->SetAsLastSibling();
}

void SceneLoadingScreen::OnEnable() {
  // Erasing first keeps an indicator from being listed twice and puts it at the end, which makes
  // it current.
  std::erase(loadingScreens, this);
  loadingScreens.emplace_back(this);
}

void SceneLoadingScreen::OnDisable() { std::erase(loadingScreens, this); }

void SceneLoadingScreen::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("loadingScreen", loadingScreen);
}
