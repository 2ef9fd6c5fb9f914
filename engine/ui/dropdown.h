#pragma once
// Dropdown: a list of options with the chosen one shown in its caption. A click opens the
// list (headless: IsExpanded turns true); SelectOption picks an entry of the open list as a
// tap on it would, setting the value and closing the list.
#include <string>
#include <vector>

#include "engine/core/designer_event.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine {

class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
 public:
  struct OptionData {
    std::string text;
    Sprite image;
    void VisitFields(FieldVisitor& v) { v("text", text)("image", image); }
  };

  Ref<RectTransform> templateRect;
  Ref<TextGraphic> captionText;
  Ref<Image> captionImage;
  std::vector<OptionData> options;
  DesignerEvent<int> onValueChanged;

  int value() const { return value_; }
  void value(int v) { Set(v, true); }
  void SetValueWithoutNotify(int v) { Set(v, false); }

  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<OptionData>& list);
  void ClearOptions();
  void RefreshShownValue();

  void Show();
  void Hide();
  bool IsExpanded() const { return expanded_; }
  // Picks entry `index` of the open list; false when the list is closed or the index is outside it.
  bool SelectOption(int index);

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnCancel(BaseEventData& e) override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void Set(int v, bool sendCallback);
  int value_ = 0;
  bool expanded_ = false;
};

}  // namespace engine
