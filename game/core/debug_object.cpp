/*
 * Derives the version number that separates debug from release, holds the debug switches as shared
 * statics, and lets the component deactivate its scene object whenever IsDebug() is false.
 */
#include "game/core/debug_object.h"

#include <cctype>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/platform/application.h"
#include "engine/render/screen.h"

ENGINE_REGISTER_COMPONENT(DebugObject, "DebugObject");

int DebugObject::_currentVersion = -1;
bool DebugObject::_useDebug = true;
bool DebugObject::_useDebugServer = true;
bool DebugObject::_IsPromotionMode = false;
bool DebugObject::_IsNoMaintenanceMessage = false;

int DebugObject::currentVersion() {
  // Negative means not read yet; once a number is found it is cached for the rest of the run.
  if (_currentVersion < 0) {
    const std::string version = engine::Application::version();
    std::size_t i = 0;
    while (i < version.size() && !std::isdigit(static_cast<unsigned char>(version[i]))) ++i;
    if (i < version.size()) {
      // The first run of digits; a run too long for an int counts as the largest one.
      long long value = 0;
      for (; i < version.size() && std::isdigit(static_cast<unsigned char>(version[i])); ++i) {
        value = value * 10 + (version[i] - '0');
        // Capping at each digit keeps the next multiplication from overflowing.
        if (value > 2147483647LL) value = 2147483647LL;
      }
      _currentVersion = static_cast<int>(value);
    }
  }
  return _currentVersion;
}

void DebugObject::Check() {
  // Only ever deactivates; turning the switch back on does not reactivate the object here.
  if (!IsDebug()) gameObject()->SetActive(false);
}

void DebugObject::Awake() { Check(); }
void DebugObject::Update() { Check(); }

engine::Rect UtilityPlugin::GetSafeArea() { return engine::Screen::safeArea(); }
