#pragma once
// Toggle: an on/off switch flipped by a click; its check graphic fades in and out. In a
// ToggleGroup, switching one on switches the others off; a group without allowSwitchOff keeps
// exactly one on (switching the last one off leaves it on and reports it on again).
#include <vector>

#include "engine/core/designer_event.h"
#include "engine/ui/selectable.h"

namespace engine {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  enum class ToggleTransition { None = 0, Fade = 1 };

  ToggleTransition toggleTransition = ToggleTransition::Fade;
  Ref<Graphic> graphic;
  DesignerEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void isOn(bool value) { Set(value, true); }
  void SetIsOnWithoutNotify(bool value) { Set(value, false); }

  ToggleGroup* group() const { return group_.get(); }
  void group(ToggleGroup* g) { SetToggleGroup(g, true); }

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void Set(bool value, bool sendCallback);
  void InternalToggle();
  void PlayEffect(bool instant);
  void SetToggleGroup(ToggleGroup* g, bool setMemberValue);

  bool isOn_ = false;
  Ref<ToggleGroup> group_;
};

class ToggleGroup : public UIBehaviour {
 public:
  bool allowSwitchOff = false;

  void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
  void RegisterToggle(Toggle* toggle);
  void UnregisterToggle(Toggle* toggle);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  Toggle* GetFirstActiveToggle() const;
  void SetAllTogglesOff(bool sendCallback = true);
  // One toggle on unless switching off is allowed; never two.
  void EnsureValidState();
  // Registered toggles, in registration order.
  std::vector<Toggle*> toggles() const;

  void Start() override;
  void OnEnable() override;
  void VisitFields(FieldVisitor& v) override;

 private:
  std::vector<Ref<Toggle>> toggles_;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::Toggle::ToggleTransition, {engine::Toggle::ToggleTransition::None, "None"},
                  {engine::Toggle::ToggleTransition::Fade, "Fade"});
