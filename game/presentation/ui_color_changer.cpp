/*
 * Tints graphics from remembered base colours, so each apply recomputes the result instead of
 * stacking tints. Load gathers the changers below and the graphics this one owns, noting their
 * colours; LateUpdate reloads on request and calls UpdateColor, which marks changed subtrees and
 * repaints. Load must come before any apply, as it fills the lists ApplyColor walks. The button
 * and toggle variants choose updateColor from the control's state and leave painting to the base
 * class, so their own update runs before the base one.
 */
#include "game/presentation/ui_color_changer.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "game/presentation/ui_toggle.h"

ENGINE_REGISTER_COMPONENT(UIColorChanger, "UIColorChanger")
ENGINE_REGISTER_COMPONENT(UIButtonColorChanger, "UIButtonColorChanger")
ENGINE_REGISTER_COMPONENT(UIToggleColorChanger, "UIToggleColorChanger")

using engine::Color;
using engine::SceneObject;
using engine::Transform;

namespace {
bool Differs(Color a, Color b) { return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a; }

// Every changer on o and below it, inactive objects included, depth first, o's own first.
void CollectChangers(SceneObject* o, std::vector<UIColorChanger*>& out) {
  o->GetComponents<UIColorChanger>(out);
  for (Transform* c : o->transform()->children()) CollectChangers(c->gameObject(), out);
}
}  // namespace

// ---- UIColorChanger ------------------------------------------------------------------------------

void UIColorChanger::SetDirty() {
  // The list starts with this changer and holds the whole subtree below, so one pass marks them
  // without recursion. Before Load it is empty and nothing is marked.
  for (auto& c : colorChangers) {
    UIColorChanger* p = c.get();
    if (!p || p->_isDirty) continue;
    p->_isDirty = true;
    p->_isApply = false;
  }
}

bool UIColorChanger::isChanged() const { return Differs(updateColor, _currentColor) || !_isApply; }

void UIColorChanger::Apply() {
  if (!_isApply) ApplyColor();
}

void UIColorChanger::Undo() {
  if (_isApply) UndoColor();
}

void UIColorChanger::UpdateChildChanger() {
  std::vector<UIColorChanger*> all;
  CollectChangers(gameObject(), all);
  colorChangers.clear();
  // Changers placed before this one on the same object rank above it, so the list begins at this
  // one.
  auto it = std::find(all.begin(), all.end(), this);
  for (; it != all.end(); ++it) colorChangers.emplace_back(*it);
}

void UIColorChanger::Load() {
  if (_isLoaded) {
    parent_ = GetParent();
    return;
  }
  // Set before the loop below: this changer is first in its own colorChangers, and its nested Load
  // has to take the early return above instead of recursing without end.
  _isLoaded = true;
  _isInitalized = false;
  UpdateChildChanger();
  auto changers = colorChangers;
  // The changers below load first because the graphics walk relies on their parent_.
  for (auto& c : changers)
    if (UIColorChanger* p = c.get()) p->Load();

  // Own graphics: stop at an object where a changer below takes over (its parent is this one).
  std::vector<engine::Graphic*> graphics;
  auto visit = [&](auto&& self, SceneObject* o) -> void {
    // With changers A then B on one object, B's parent is A, so A's walk ends at once and B
    // collects the graphics.
    for (UIColorChanger* c : o->GetComponents<UIColorChanger>())
      if (c != this && c->parent_ == this) return;
    o->GetComponents<engine::Graphic>(graphics);
    for (Transform* child : o->transform()->children()) self(self, child->gameObject());
  };
  visit(visit, gameObject());
  images.clear();
  defaultColors.clear();
  for (engine::Graphic* g : graphics) {
    images.emplace_back(g);
    defaultColors.push_back(g->color());
  }
  parent_ = GetParent();
  _isInitalized = true;
  isLoadDirty = false;
}

void UIColorChanger::Unload() {
  if (!_isLoaded) return;
  _isLoaded = false;
  // Has to come before the clearing, since UndoColor finds the graphics and their base colours in
  // these lists.
  Undo();
  images.clear();
  defaultColors.clear();
  colorChangers.clear();
  isLoadDirty = true;
}

UIColorChanger* UIColorChanger::GetParent() const {
  // On the own object: the changer just before this one, if any.
  auto own = gameObject()->GetComponents<UIColorChanger>();
  auto it = std::find(own.begin(), own.end(), this);
  if (it != own.end() && it != own.begin()) return *(it - 1);
  for (Transform* t = transform()->parent(); t; t = t->parent()) {
    auto there = t->gameObject()->GetComponents<UIColorChanger>();
    // The last changer there is the nearest one up: with A, B on a panel and C on a button below,
    // the chain is C, B, A.
    if (!there.empty()) return there.back();
  }
  return nullptr;
}

void UIColorChanger::SetParent(UIColorChanger* newParent) {
  if (parent_ == newParent) return;
  // The list is rebuilt from the scene hierarchy, so this changer enters it only when its object
  // already sits below newParent.
  if (newParent && newParent->_isInitalized) newParent->UpdateChildChanger();
  parent_ = newParent;
}

Color UIColorChanger::GetDefaultColor(const engine::Graphic* graphic) const {
  for (std::size_t i = 0; i < images.size() && i < defaultColors.size(); ++i)
    if (images[i] == graphic) return defaultColors[i];
  return Color::white();
}

Color UIColorChanger::MultColor(Color a, Color b) {
  return {std::min(a.r * b.r, 1.0f), std::min(a.g * b.g, 1.0f), std::min(a.b * b.b, 1.0f), std::min(a.a * b.a, 1.0f)};
}

Color UIColorChanger::AddColor(Color a, Color b) {
  return {std::min(a.r + b.r, 1.0f), std::min(a.g + b.g, 1.0f), std::min(a.b + b.b, 1.0f), std::min(a.a + b.a, 1.0f)};
}

Color UIColorChanger::BlendColor(Color c) const {
  // A chain that loops back on itself (a bad re-parenting) is cut rather than followed forever.
  std::vector<const UIColorChanger*> chain;
  for (const UIColorChanger* p = this; p; p = p->parent_.get()) {
    if (std::find(chain.begin(), chain.end(), p) != chain.end()) break;
    chain.push_back(p);
  }
  // Topmost first, and the order counts: from 1.0, a parent mult of 0.5 then an own add of 0.25
  // gives 0.75, while the reverse would cap at 1 and end at 0.5.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    switch ((*it)->autoUpdateMode) {
      case UpdateMode::mult: c = MultColor(c, (*it)->updateColor); break;
      case UpdateMode::add: c = AddColor(c, (*it)->updateColor); break;
      case UpdateMode::ignore: break;
    }
  }
  return c;
}

void UIColorChanger::ApplyColor() {
  for (std::size_t i = 0; i < images.size() && i < defaultColors.size(); ++i) {
    engine::Graphic* g = images[i].get();
    if (!g) continue;
    Color target = BlendColor(defaultColors[i]);
    if (Differs(g->color(), target)) g->color(target);
  }
  _isApply = true;
  // Remembered so that isChanged can notice a later edit of updateColor without an event.
  _currentColor = updateColor;
}

void UIColorChanger::UndoColor() {
  for (std::size_t i = 0; i < images.size() && i < defaultColors.size(); ++i) {
    engine::Graphic* g = images[i].get();
    if (g && Differs(g->color(), defaultColors[i])) g->color(defaultColors[i]);
  }
  _currentColor = Color::white();
  _isApply = false;
}

void UIColorChanger::UpdateDirty() {
  std::vector<UIColorChanger*> chain;
  for (UIColorChanger* p = parent_.get(); p; p = p->parent_.get()) {
    if (p == this || std::find(chain.begin(), chain.end(), p) != chain.end()) break;
    chain.push_back(p);
  }
  // From the top of the chain down, so a parent marks its subtree before its child looks.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (!(*it)->_isDirty && (*it)->isChanged()) (*it)->SetDirty();
  if (!_isDirty && isChanged()) SetDirty();
}

void UIColorChanger::UpdateColor() {
  if (autoUpdateMode != UpdateMode::ignore) {
    UpdateDirty();
    // The mark may come from the call above or from a parent that ran earlier in the frame; either
    // way _isApply is false and the repaint happens here.
    if (!_isApply) ApplyColor();
  }
  _isDirty = false;
}

void UIColorChanger::Start() {
  Load();
  UpdateColor();
}

void UIColorChanger::LateUpdate() {
  if (isLoadDirty) {
    // Reload only raises the flag and the rescan waits until here. Unload leaves _isApply false,
    // so UpdateColor repaints the newly collected graphics.
    Unload();
    Load();
  }
  UpdateColor();
}

void UIColorChanger::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("autoUpdateMode", autoUpdateMode)("updateColor", updateColor);
}

// ---- UIButtonColorChanger -------------------------------------------------------------------------

Color UIButtonColorChanger::currentColor() const {
  UIButton* b = target.get();
  if (!b) return defaultColor;
  if (!b->interactable()) return disabledColor;
  return b->isPressed() ? pressedColor : defaultColor;
}

void UIButtonColorChanger::OnPressed(bool) { updateColor = currentColor(); }

void UIButtonColorChanger::UpdateColor() {
  UIButton* b = target.get();
  // An unapplied state also refreshes the colour, so after a mark from a parent or an undo the
  // button's present state is used.
  if (b && (b->interactable() != _isInteractable || !_isApply)) {
    _isInteractable = b->interactable();
    updateColor = currentColor();
  }
}

void UIButtonColorChanger::Reset() {
  if (auto* b = GetComponent<engine::Button>()) {
    engine::ColorBlock cb;
    cb.normalColor = cb.highlightedColor = cb.pressedColor = cb.selectedColor = cb.disabledColor = Color::white();
    cb.colorMultiplier = 1.0f;
    cb.fadeDuration = 0.1f;
    b->colors = cb;
  }
}

void UIButtonColorChanger::Start() {
  if (!target) target = GetComponent<UIButton>();
  if (UIButton* b = target.get()) {
    b->onPressed.Add(this, &UIButtonColorChanger::OnPressed);
    _isInteractable = b->interactable();
  }
  autoUpdateMode = UpdateMode::mult;
  updateColor = currentColor();
  Load();
  // The class name is needed: plain UpdateColor would pick the hiding version above, which chooses
  // a colour but paints nothing.
  UIColorChanger::UpdateColor();
}

void UIButtonColorChanger::LateUpdate() {
  UpdateColor();
  UIColorChanger::LateUpdate();
}

void UIButtonColorChanger::VisitFields(engine::FieldVisitor& v) {
  UIColorChanger::VisitFields(v);
  v("defaultColor", defaultColor)("pressedColor", pressedColor)("disabledColor", disabledColor)("target", target);
}

// ---- UIToggleColorChanger -------------------------------------------------------------------------

Color UIToggleColorChanger::currentColor() const {
  engine::Toggle* t = target.get();
  if (!t) return defaultColor;
  if (t->interactable()) {
    auto* ui = dynamic_cast<UIToggle*>(t);
    // Pressed wins over on and off; a toggle that is not a UIToggle has no pressed state to show.
    if (ui && ui->pressed) return pressedColor;
    return t->isOn() ? selectedColor : defaultColor;
  }
  // With the default colours a disabled toggle tints by 0.78 when on and by 0.78 * 0.5 = 0.39 when
  // off, both at alpha 0.5.
  return t->isOn() ? disabledColor : disabledColor * defaultColor;
}

void UIToggleColorChanger::OnPressed(bool) { updateColor = currentColor(); }
void UIToggleColorChanger::OnChanged(bool) { updateColor = currentColor(); }

void UIToggleColorChanger::UpdateColor() {
  engine::Toggle* t = target.get();
  if (t && (t->interactable() != _isInteractable || !_isApply)) {
    _isInteractable = t->interactable();
    updateColor = currentColor();
  }
}

void UIToggleColorChanger::Reset() {
  if (auto* t = GetComponent<engine::Toggle>()) {
    engine::ColorBlock cb;
    cb.normalColor = cb.highlightedColor = cb.pressedColor = cb.selectedColor = cb.disabledColor = Color::white();
    cb.colorMultiplier = 1.0f;
    cb.fadeDuration = 0.1f;
    t->colors = cb;
  }
}

void UIToggleColorChanger::Start() {
  if (!target) target = GetComponent<engine::Toggle>();
  if (engine::Toggle* t = target.get()) {
    t->onValueChanged.Add(this, &UIToggleColorChanger::OnChanged);
    if (auto* ui = dynamic_cast<UIToggle*>(t)) ui->onPressed.Add(this, &UIToggleColorChanger::OnPressed);
    _isInteractable = t->interactable();
  }
  autoUpdateMode = UpdateMode::mult;
  updateColor = currentColor();
  Load();
  UIColorChanger::UpdateColor();
}

void UIToggleColorChanger::LateUpdate() {
  // State first, then the base: reversed, a change of the interactable flag would be painted a
  // frame late.
  UpdateColor();
  UIColorChanger::LateUpdate();
}

void UIToggleColorChanger::VisitFields(engine::FieldVisitor& v) {
  UIColorChanger::VisitFields(v);
  v("defaultColor", defaultColor)("selectedColor", selectedColor)("pressedColor", pressedColor)(
      "disabledColor", disabledColor)("target", target);
}
