#pragma once
// UiDriver: the API through which tests and the autopilot use screens, as a person would.
// Widgets are found by path ("Canvas/Panel/OkButton": names from a root down, inactive objects
// included; a segment also matches "NAME(Clone)"). Pointer actions go through the event system
// at the widget's centre on screen, so a widget covered by another (a dialog over a button) or
// off screen is reported, not pressed. Holds and drags step the Runtime while the finger is down.
// Failures come back as Result errors naming the path; nothing throws.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/core/scene_object.h"
#include "engine/math/vector2.h"
#include "engine/time/runtime.h"

namespace engine {

class UiDriver {
 public:
  explicit UiDriver(Runtime& runtime) : runtime_(runtime) {}

  // ---- finding ----
  SceneObject* Find(std::string_view path) const;
  bool Exists(std::string_view path) const { return Find(path) != nullptr; }
  // Active in the hierarchy.
  bool IsActive(std::string_view path) const;
  // Active, and its selectable (button, toggle, field...) is interactable.
  bool IsInteractable(std::string_view path) const;
  // The centre of the widget's rect on screen.
  std::optional<Vector2> ScreenCenter(std::string_view path) const;
  // The topmost object a pointer at `screenPoint` would hit, or nullptr.
  SceneObject* TopmostAt(Vector2 screenPoint) const;
  // "Root/Child/Leaf" of an object.
  static std::string PathOf(const SceneObject* o);
  // Paths of every active, interactable button under `rootPath` (all scenes when empty).
  std::vector<std::string> InteractableButtons(std::string_view rootPath = {}) const;

  // ---- pointer ----
  // Press and release at once (no frame between).
  Result<void> Click(std::string_view path);
  // Finger down on the widget / up where it is now.
  Result<void> Press(std::string_view path, int pointerId = 0);
  Result<void> Release(int pointerId = 0);
  // Down, the Runtime runs `seconds`, up.
  Result<void> Hold(std::string_view path, double seconds, int pointerId = 0);
  // Down on the widget, moved by `delta` pixels over `frames` frames (the Runtime steps), up.
  Result<void> Drag(std::string_view path, Vector2 delta, int frames = 10, int pointerId = 0);
  Result<void> PressAt(Vector2 screenPoint, int pointerId = 0);
  Result<void> MoveTo(Vector2 screenPoint, int pointerId = 0);

  // ---- text entry ----
  // Focuses the field with a click (when not focused) and types (UTF-8; '\n' is Enter, '\b'
  // Backspace). Fails when the field cannot take focus; refused characters are not an error.
  Result<void> Type(std::string_view path, std::string_view text);
  // Enter in a focused field (onSubmit, onEndEdit); on other widgets a submit to the selection.
  Result<void> Submit(std::string_view path);

  // ---- reading ----
  // The text as set (rich-text tags kept): an input field's text, else the widget's text, else
  // the first active text below it (a button's label).
  std::optional<std::string> ReadRaw(std::string_view path) const;
  std::optional<std::string> ReadPlain(std::string_view path) const;

  // ---- toggles, dropdowns, sliders ----
  std::optional<bool> IsOn(std::string_view path) const;
  // Clicks the toggle when it is not already in the wanted state; fails when it stays wrong
  // (a group that keeps one on).
  Result<void> SetToggle(std::string_view path, bool on);
  // Opens the dropdown with a click and picks an entry.
  Result<void> SelectDropdown(std::string_view path, int index);
  Result<void> SelectDropdown(std::string_view path, std::string_view optionText);
  std::optional<int> DropdownValue(std::string_view path) const;
  // Drags the slider's handle to the value (clicks at the value's point along the slider).
  Result<void> SetSlider(std::string_view path, float value);
  std::optional<float> SliderValue(std::string_view path) const;

 private:
  Result<void> Locate(std::string_view path, SceneObject*& out, Vector2& point) const;
  Runtime& runtime_;
};

}  // namespace engine
