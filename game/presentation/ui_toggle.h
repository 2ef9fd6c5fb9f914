#pragma once
// UIToggle: the game's toggle. Reports clicks (after the toggle has flipped) and pressed-state
// changes, keeps its highlighted colour or sprite while on (isKeepHighlight), and offers the
// static helpers that switch on the toggle of a given name inside a group.
#include <string>
#include <type_traits>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/ui/toggle.h"

class UIToggle : public engine::Toggle {
 public:
  engine::Event<> onClick;
  engine::Event<bool> onPressed;
  bool isKeepHighlight = true;
  engine::Color defaultColor;
  engine::Color defaultHighlightedColor;
  engine::Sprite defaultSprite;
  engine::Sprite defaultHighlightedSprite;
  bool pressed = false;

  // Every toggle of the group off (with their change events), then the toggle named by the text
  // form of index on, among the group's object and its active descendants.
  template <class I>
  static void SetToggleOn(engine::ToggleGroup* group, const I& index) {
    SetToggleOnByName(group, IndexText(index));
  }
  // As SetToggleOn, but first every toggle there gets a change handler calling onFunc with the
  // toggle when it turns on (handlers add up over repeated calls).
  template <class I, class F>
  static void SetToggleAction(engine::ToggleGroup* group, const I& index, F onFunc) {
    SetToggleActionByName(group, IndexText(index), std::function<void(engine::Toggle*)>(std::move(onFunc)));
  }
  static void SetToggleOnByName(engine::ToggleGroup* group, const std::string& name);
  static void SetToggleActionByName(engine::ToggleGroup* group, const std::string& name,
                                    std::function<void(engine::Toggle*)> onFunc);

  // The text form of an index: texts as they are, numbers in decimal, named enums by name.
  template <class I>
  static std::string IndexText(const I& index) {
    if constexpr (std::is_convertible_v<const I&, std::string_view>) {
      return std::string(std::string_view(index));
    } else if constexpr (std::is_enum_v<I>) {
      if constexpr (engine::EnumNames<I>::defined) {
        for (auto& [value, name] : engine::EnumNames<I>::items)
          if (value == index) return std::string(name);
      }
      return std::to_string(static_cast<long long>(index));
    } else {
      return std::to_string(index);
    }
  }

  void Start() override;
  void OnPointerClick(engine::PointerEventData& e) override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void UpdatePressed();
  void ApplyHighlight(bool on);
};
