#pragma once
// Colour changers tint every graphic of a subtree by one colour over the colours the graphics
// had when the changer collected them. Changers nest: one lower in the hierarchy owns its own
// subtree and blends its colour over the chain of changers above it, so a whole panel can be
// dimmed while a button inside it shows its own state. A change of updateColor is seen in the
// changer's next late update, applied at once to its own graphics and marked on the changers
// below, which re-apply in their own late update.
// UIButtonColorChanger and UIToggleColorChanger take their colour from a button's or toggle's
// state (normal, pressed, selected, disabled) instead of the toolkit's colour transition.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/math/color.h"
#include "engine/ui/graphic.h"
#include "engine/ui/toggle.h"
#include "game/presentation/ui_button.h"

class UIColorChanger : public engine::Behaviour {
 public:
  enum class UpdateMode { ignore = 0, mult = 1, add = 2 };

  UpdateMode autoUpdateMode = UpdateMode::mult;
  engine::Color updateColor = engine::Color::white();
  engine::Color _currentColor = engine::Color::white();
  std::vector<engine::Ref<engine::Graphic>> images;
  std::vector<engine::Color> defaultColors;
  std::vector<engine::Ref<UIColorChanger>> colorChangers;
  bool _isApply = false;
  bool _isLoaded = false;
  bool _isInitalized = false;
  bool _isDirty = false;
  bool isLoadDirty = true;

  UIColorChanger* parent() const { return parent_.get(); }

  void SetDirty();
  bool IsDirty() const { return !_isApply; }
  bool isChanged() const;
  void Apply();
  void Undo();
  void Reload() { isLoadDirty = true; }
  void Load();
  void Unload();
  UIColorChanger* GetParent() const;
  void SetParent(UIColorChanger* newParent);
  void UpdateChildChanger();
  engine::Color GetDefaultColor(const engine::Graphic* graphic) const;
  engine::Color BlendColor(engine::Color c) const;
  static engine::Color MultColor(engine::Color a, engine::Color b);
  static engine::Color AddColor(engine::Color a, engine::Color b);
  void ApplyColor();
  void UndoColor();
  void UpdateColor();
  void UpdateDirty();

  void Start() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  engine::Ref<UIColorChanger> parent_;
};

class UIButtonColorChanger : public UIColorChanger {
 public:
  engine::Color defaultColor = engine::Color::white();
  engine::Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  engine::Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  engine::Ref<UIButton> target;
  bool _isInteractable = true;

  engine::Color currentColor() const;
  void OnPressed(bool pressed);
  // Catches changes of the interactable flag, for which the toolkit raises no event.
  void UpdateColor();
  // Designer tool: the button's own colour block goes white, so only the changer tints.
  void Reset();

  void Start() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class UIToggleColorChanger : public UIColorChanger {
 public:
  engine::Color defaultColor{0.5f, 0.5f, 0.5f, 1.0f};
  engine::Color selectedColor = engine::Color::white();
  engine::Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  engine::Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  engine::Ref<engine::Toggle> target;
  bool _isInteractable = true;

  engine::Color currentColor() const;
  void OnPressed(bool pressed);
  void OnChanged(bool on);
  void UpdateColor();
  void Reset();

  void Start() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

ENGINE_ENUM_NAMES(UIColorChanger::UpdateMode, {UIColorChanger::UpdateMode::ignore, "ignore"},
                  {UIColorChanger::UpdateMode::mult, "mult"}, {UIColorChanger::UpdateMode::add, "add"});
