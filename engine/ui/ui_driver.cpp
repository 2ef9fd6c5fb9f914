/*
 * Turns widget paths and screen points into pointer, text and submit input for the current
 * EventSystem, and reads widget state back. Pointer actions given a path pass through Locate,
 * which resolves the object, updates the canvases and refuses a centre that is off screen or
 * covered; only then does the pointer go down. Reads use Find alone, so they also answer for
 * inactive or covered widgets. No lookup is kept between calls: each one searches the tree again,
 * so a path stays usable after its object is replaced.
 */
#include "engine/ui/ui_driver.h"

#include "engine/core/object_api.h"
#include "engine/core/transform.h"
#include "engine/text/rich_text.h"
#include "engine/text/strings.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {

// Accepts the exact name or the name plus one "(Clone)": segment "Dialog" (6) matches
// "Dialog(Clone)" (13 = 6 + 7) but not "Dialog(Clone)(Clone)". The length test must come first,
// since it keeps the compare offsets inside the name.
bool NameMatches(const SceneObject* o, std::string_view segment) {
  const std::string& n = o->name();
  if (n == segment) return true;
  return n.size() == segment.size() + 7 && n.compare(0, segment.size(), segment) == 0 &&
         n.compare(segment.size(), 7, "(Clone)") == 0;
}

// Depth-first search with backtracking: `from` has already matched the parts before `index`. When
// a matching child leads nowhere, the next sibling of that name is tried, so "A/B/C" finds a C
// under the second B if the first has none.
SceneObject* Descend(SceneObject* from, const std::vector<std::string>& parts, std::size_t index) {
  if (index == parts.size()) return from;
  for (Transform* child : from->transform()->children()) {
    SceneObject* c = child->gameObject();
    if (!NameMatches(c, parts[index])) continue;
    if (SceneObject* found = Descend(c, parts, index + 1)) return found;
  }
  return nullptr;
}

std::string Describe(std::string_view path) { return "UiDriver > '" + std::string(path) + "'"; }

}  // namespace

// Walks up the parents, putting each name in front; names are kept as they are, "(Clone)"
// included. Siblings of the same name give the same path, so Find on the result may return an
// earlier one. Null gives an empty string.
std::string UiDriver::PathOf(const SceneObject* o) {
  if (!o) return {};
  std::string p = o->name();
  for (Transform* t = o->transform()->parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
  return p;
}

SceneObject* UiDriver::Find(std::string_view path) const {
  // Empty parts are dropped, so "/Canvas//Ok" equals "Canvas/Ok", and a path of slashes alone
  // finds nothing.
  auto parts = text::Split(path, '/', text::SplitOptions::RemoveEmptyEntries);
  if (parts.empty()) return nullptr;
  auto all = detail::AllObjectsInOrder(true);
  // Roots first, so "Canvas/..." means the root named Canvas when there is one.
  for (int pass = 0; pass < 2; ++pass) {
    for (SceneObject* o : all) {
      bool isRoot = o->transform()->parent() == nullptr;
      // Pass 0 takes only roots and pass 1 only the rest, so a path may start at any depth:
      // "Panel/Ok" finds Canvas/Panel/Ok when no root Panel leads to an Ok.
      if ((pass == 0) != isRoot || !NameMatches(o, parts[0])) continue;
      if (SceneObject* found = Descend(o, parts, 1)) return found;
    }
  }
  return nullptr;
}

bool UiDriver::IsActive(std::string_view path) const {
  SceneObject* o = Find(path);
  return o && o->activeInHierarchy();
}

// The Selectable must sit on the named object itself; the path of a button's label gives false.
bool UiDriver::IsInteractable(std::string_view path) const {
  SceneObject* o = Find(path);
  if (!o || !o->activeInHierarchy()) return false;
  Selectable* s = o->GetComponent<Selectable>();
  return s && s->IsActive() && s->IsInteractable();
}

std::optional<Vector2> UiDriver::ScreenCenter(std::string_view path) const {
  SceneObject* o = Find(path);
  RectTransform* rt = RectOf(o);
  if (!rt) return std::nullopt;
  return rt->WorldRect().center();
}

SceneObject* UiDriver::TopmostAt(Vector2 screenPoint) const {
  EventSystem* es = EventSystem::current();
  return es ? es->TopmostAt(screenPoint) : nullptr;
}

// A `rootPath` that is not found leaves the scope empty, so the caller gets an empty list, the
// same as for a screen without usable buttons.
std::vector<std::string> UiDriver::InteractableButtons(std::string_view rootPath) const {
  std::vector<std::string> out;
  std::vector<SceneObject*> scope;
  if (rootPath.empty()) {
    scope = detail::AllObjectsInOrder(false);
  } else if (SceneObject* root = Find(rootPath)) {
    for (Button* b : root->GetComponentsInChildren<Button>()) scope.push_back(b->gameObject());
  }
  for (SceneObject* o : scope) {
    Button* b = o->GetComponent<Button>();
    if (b && b->IsActive() && b->IsInteractable()) out.push_back(PathOf(o));
  }
  return out;
}

// Checks run from cheapest cause to hit test, so the error names the first thing that stands in
// the way. `out` is set only on success, while `point` may already be written when a later check
// fails.
Result<void> UiDriver::Locate(std::string_view path, SceneObject*& out, Vector2& point) const {
  SceneObject* o = Find(path);
  if (!o) return Result<void>::Fail(Describe(path) + " not found");
  if (!o->activeInHierarchy()) return Result<void>::Fail(Describe(path) + " is not active");
  RectTransform* rt = RectOf(o);
  if (!rt) return Result<void>::Fail(Describe(path) + " has no RectTransform");
  // Has to run before the rect is read, or a layout change made since the last UI pass would give
  // an outdated centre.
  Canvas::ForceUpdateCanvases();
  point = rt->WorldRect().center();
  Vector2 screen = UiSystem::screenSize();
  // The edges count as on screen: at a width of 800, x = 800 passes and 801 fails.
  if (point.x < 0.0f || point.y < 0.0f || point.x > screen.x || point.y > screen.y)
    return Result<void>::Fail(Describe(path) + " is off screen at " + point.ToString());
  SceneObject* top = TopmostAt(point);
  if (!top) return Result<void>::Fail(Describe(path) + " is not hit by any raycaster at " + point.ToString());
  // A hit on a descendant counts as the widget itself, such as a label lying over its button's
  // centre. A hit on a parent or sibling counts as covered.
  if (top != o && !top->transform()->IsChildOf(o->transform()))
    return Result<void>::Fail(Describe(path) + " is covered by '" + PathOf(top) + "'");
  out = o;
  return Result<void>::Ok();
}

Result<void> UiDriver::Click(std::string_view path) {
  SceneObject* o = nullptr;
  Vector2 p;
  auto r = Locate(path, o, p);
  if (!r) return r;
  // Not null here: Locate succeeds only when TopmostAt returned an object, which takes a current
  // EventSystem.
  EventSystem* es = EventSystem::current();
  es->PointerDown(0, p);
  es->PointerUp(0, p);
  return Result<void>::Ok();
}

Result<void> UiDriver::Press(std::string_view path, int pointerId) {
  SceneObject* o = nullptr;
  Vector2 p;
  auto r = Locate(path, o, p);
  if (!r) return r;
  EventSystem::current()->PointerDown(pointerId, p);
  return Result<void>::Ok();
}

// Does no hit test, so a press over empty space also returns Ok.
Result<void> UiDriver::PressAt(Vector2 screenPoint, int pointerId) {
  EventSystem* es = EventSystem::current();
  if (!es) return Result<void>::Fail("UiDriver > no Runtime");
  es->PointerDown(pointerId, screenPoint);
  return Result<void>::Ok();
}

Result<void> UiDriver::MoveTo(Vector2 screenPoint, int pointerId) {
  EventSystem* es = EventSystem::current();
  if (!es) return Result<void>::Fail("UiDriver > no Runtime");
  es->PointerMove(pointerId, screenPoint);
  return Result<void>::Ok();
}

Result<void> UiDriver::Release(int pointerId) {
  EventSystem* es = EventSystem::current();
  if (!es || !es->IsPointerDown(pointerId))
    return Result<void>::Fail("UiDriver > pointer " + std::to_string(pointerId) + " is not down");
  // Lifts the pointer at its last position, so a release after MoveTo happens where the move
  // ended.
  es->PointerUp(pointerId, es->GetPointer(pointerId)->position);
  return Result<void>::Ok();
}

// The pointer can be lifted by something else while the Runtime runs; Release then fails and that
// error is returned.
Result<void> UiDriver::Hold(std::string_view path, double seconds, int pointerId) {
  auto r = Press(path, pointerId);
  if (!r) return r;
  runtime_.RunFor(seconds);
  return Release(pointerId);
}

Result<void> UiDriver::Drag(std::string_view path, Vector2 delta, int frames, int pointerId) {
  SceneObject* o = nullptr;
  Vector2 start;
  auto r = Locate(path, o, start);
  if (!r) return r;
  EventSystem* es = EventSystem::current();
  es->PointerDown(pointerId, start);
  // A frame count below 1 becomes 1, which also keeps the division below from dividing by zero.
  int n = frames < 1 ? 1 : frames;
  for (int i = 1; i <= n; ++i) {
    // Each position is worked out from `start` rather than added up, so rounding does not build
    // up. With delta (100, 0) and 10 frames the moves land at +10, +20 and so on to +100; stepping
    // after each lets the Runtime see every position.
    es->PointerMove(pointerId, start + delta * (static_cast<float>(i) / static_cast<float>(n)));
    runtime_.Step();
  }
  es->PointerUp(pointerId, start + delta);
  return Result<void>::Ok();
}

Result<void> UiDriver::Type(std::string_view path, std::string_view text) {
  SceneObject* o = Find(path);
  InputFieldBase* field = o ? o->GetComponent<InputFieldBase>() : nullptr;
  if (!field) return Result<void>::Fail(Describe(path) + " is not a text field");
  // A field that already has focus is typed into without a click, so the off-screen and cover
  // checks are skipped for it.
  if (!field->isFocused()) {
    auto r = Click(path);
    if (!r) return r;
  }
  // Asked again because a click can reach the field without giving it focus.
  if (!field->isFocused()) return Result<void>::Fail(Describe(path) + " does not take focus (not interactable or read-only)");
  field->Type(text);
  return Result<void>::Ok();
}

Result<void> UiDriver::Submit(std::string_view path) {
  SceneObject* o = Find(path);
  if (!o) return Result<void>::Fail(Describe(path) + " not found");
  if (InputFieldBase* field = o->GetComponent<InputFieldBase>()) {
    if (!field->isFocused()) {
      auto r = Click(path);
      if (!r) return r;
    }
    if (!field->isFocused()) return Result<void>::Fail(Describe(path) + " does not take focus");
    field->SubmitText();
    return Result<void>::Ok();
  }
  if (!o->activeInHierarchy()) return Result<void>::Fail(Describe(path) + " is not active");
  EventSystem* es = EventSystem::current();
  // Submit takes no target and goes to the selection, so the object must be selected first. It is
  // not deselected here afterwards.
  es->SetSelectedGameObject(o);
  if (!es->Submit()) return Result<void>::Fail(Describe(path) + " takes no submit");
  return Result<void>::Ok();
}

std::optional<std::string> UiDriver::ReadRaw(std::string_view path) const {
  SceneObject* o = Find(path);
  if (!o) return std::nullopt;
  // The input field wins over any text graphic on or below the same object.
  if (InputFieldBase* field = o->GetComponent<InputFieldBase>()) return field->text();
  if (TextGraphic* t = o->GetComponent<TextGraphic>()) return t->text();
  if (TextGraphic* t = o->GetComponentInChildren<TextGraphic>(false)) return t->text();
  return std::nullopt;
}

// Same search order as ReadRaw, but graphics give their plain text; an input field's text comes
// back unchanged in both.
std::optional<std::string> UiDriver::ReadPlain(std::string_view path) const {
  SceneObject* o = Find(path);
  if (!o) return std::nullopt;
  if (InputFieldBase* field = o->GetComponent<InputFieldBase>()) return field->text();
  if (TextGraphic* t = o->GetComponent<TextGraphic>()) return t->plainText();
  if (TextGraphic* t = o->GetComponentInChildren<TextGraphic>(false)) return t->plainText();
  return std::nullopt;
}

// An empty result means there is no toggle at the path, as distinct from a toggle that is off.
std::optional<bool> UiDriver::IsOn(std::string_view path) const {
  SceneObject* o = Find(path);
  Toggle* t = o ? o->GetComponent<Toggle>() : nullptr;
  if (!t) return std::nullopt;
  return t->isOn();
}

Result<void> UiDriver::SetToggle(std::string_view path, bool on) {
  SceneObject* o = Find(path);
  Toggle* t = o ? o->GetComponent<Toggle>() : nullptr;
  if (!t) return Result<void>::Fail(Describe(path) + " is not a toggle");
  // Already in the wanted state: returns Ok without a click, even if the toggle is covered or
  // inactive.
  if (t->isOn() == on) return Result<void>::Ok();
  auto r = Click(path);
  if (!r) return r;
  // A click that landed does not prove a change, so the state is read again.
  if (t->isOn() != on)
    return Result<void>::Fail(Describe(path) + " stayed " + (t->isOn() ? "on" : "off"));
  return Result<void>::Ok();
}

Result<void> UiDriver::SelectDropdown(std::string_view path, int index) {
  SceneObject* o = Find(path);
  Dropdown* d = o ? o->GetComponent<Dropdown>() : nullptr;
  if (!d) return Result<void>::Fail(Describe(path) + " is not a dropdown");
  if (!d->IsExpanded()) {
    auto r = Click(path);
    if (!r) return r;
  }
  if (!d->IsExpanded()) return Result<void>::Fail(Describe(path) + " did not open");
  // The entry is picked by a direct call, not by the pointer, so its place on screen is not
  // checked.
  if (!d->SelectOption(index))
    return Result<void>::Fail(Describe(path) + " has no option " + std::to_string(index));
  return Result<void>::Ok();
}

Result<void> UiDriver::SelectDropdown(std::string_view path, std::string_view optionText) {
  SceneObject* o = Find(path);
  Dropdown* d = o ? o->GetComponent<Dropdown>() : nullptr;
  if (!d) return Result<void>::Fail(Describe(path) + " is not a dropdown");
  // Needs an exact match, and the first of several equal texts wins. Without a match the dropdown
  // is not opened.
  for (std::size_t i = 0; i < d->options.size(); ++i)
    if (d->options[i].text == optionText) return SelectDropdown(path, static_cast<int>(i));
  return Result<void>::Fail(Describe(path) + " has no option '" + std::string(optionText) + "'");
}

std::optional<int> UiDriver::DropdownValue(std::string_view path) const {
  SceneObject* o = Find(path);
  Dropdown* d = o ? o->GetComponent<Dropdown>() : nullptr;
  if (!d) return std::nullopt;
  return d->value();
}

// Locate tests the widget's centre only; the press then goes to the value's own point, which is
// not tested for cover.
Result<void> UiDriver::SetSlider(std::string_view path, float value) {
  SceneObject* o = nullptr;
  Vector2 centre;
  auto r = Locate(path, o, centre);
  if (!r) return r;
  Slider* s = o->GetComponent<Slider>();
  if (!s) return Result<void>::Fail(Describe(path) + " is not a slider");
  // The point along the slider's own rect that stands for the value.
  RectTransform* rt = RectOf(o);
  // Share of the range, 0 at the minimum: value 2.5 in 0..10 gives 0.25. A range of no width has
  // no share to compute, so 0 is used.
  float n = Mathf::Approximately(s->minValue(), s->maxValue()) ? 0.0f : Mathf::InverseLerp(s->minValue(), s->maxValue(), value);
  bool reverse = s->direction == Slider::Direction::RightToLeft || s->direction == Slider::Direction::TopToBottom;
  // In these directions the minimum lies at the right or top end: 0.25 becomes 0.75, so on a rect
  // 200 wide the press lands 150 from the left instead of 50.
  if (reverse) n = 1.0f - n;
  Rect local = rt->rect();
  bool horizontal = s->direction == Slider::Direction::LeftToRight || s->direction == Slider::Direction::RightToLeft;
  Vector3 lp = horizontal ? Vector3{local.xMin() + local.width() * n, local.center().y, 0.0f}
                          : Vector3{local.center().x, local.yMin() + local.height() * n, 0.0f};
  // World x and y serve directly as screen pixels, as in Locate.
  Vector3 wp = rt->TransformPoint(lp);
  EventSystem* es = EventSystem::current();
  es->PointerDown(0, Vector2{wp.x, wp.y});
  es->PointerUp(0, Vector2{wp.x, wp.y});
  return Result<void>::Ok();
}

std::optional<float> UiDriver::SliderValue(std::string_view path) const {
  SceneObject* o = Find(path);
  Slider* s = o ? o->GetComponent<Slider>() : nullptr;
  if (!s) return std::nullopt;
  return s->value();
}

}  // namespace engine
