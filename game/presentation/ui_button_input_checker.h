#pragma once
// UIButtonInputChecker: keeps the button beside it interactable only while every listed text
// field holds a valid entry (a least length, optionally a mail address), and filters what can
// be typed into those fields (no surrogate halves such as emoji, no leading space).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"

class UIButtonInputChecker : public engine::Behaviour {
 public:
  class CheckObject {
   public:
    std::function<void()> onValueChanged;
    engine::Ref<engine::SceneObject> inputField;
    int characterLimitMin = 0;
    bool isIgnoreSurrogate = true;
    bool isTrim = true;
    bool isMailAddress = false;
    engine::Ref<engine::InputField> input1;
    engine::Ref<engine::RichInputField> input2;

    std::string text() const;
    void text(std::string_view value);
    bool IsValid() const;
    bool IsInLimit(std::string_view value) const;
    static bool IsValidMailAddress(std::string_view address);
    char16_t OnValidateInput(const std::string& text, int charIndex, char16_t addedChar) const;

    void VisitFields(engine::FieldVisitor& v) {
      v("inputField", inputField)("characterLimitMin", characterLimitMin)("isIgnoreSurrogate", isIgnoreSurrogate)(
          "isTrim", isTrim)("isMailAddress", isMailAddress);
    }
  };

  std::vector<CheckObject> checkTargets;
  bool _interactable = true;
  engine::Ref<engine::Button> _button;

  bool interactable() const { return _interactable; }
  void interactable(bool value);
  void OnValueChanged();
  void ResetText();
  static bool IsJapaneseString(std::string_view text);

  void Awake() override;
  void OnEnable() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
