/*
 * Keeps the chosen index, the caption and the open state of an option list in step. Value changes
 * go through Set, which clamps, redraws the caption and then notifies; edits made through
 * AddOptions and ClearOptions redraw it without notifying. Code that changes the public options
 * vector directly must call RefreshShownValue itself.
 */
#include "engine/ui/dropdown.h"

namespace engine {

void Dropdown::Set(int v, bool sendCallback) {
  // An empty list has no index to clamp to, so it leaves early. With three options, 7 becomes 2
  // and -1 becomes 0.
  if (v == value_ || options.empty()) return;
  value_ = Mathf::Clamp(v, 0, static_cast<int>(options.size()) - 1);
  RefreshShownValue();
  if (sendCallback) onValueChanged.Invoke(value_);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (auto& t : texts) options.push_back(OptionData{t, {}});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& list) {
  options.insert(options.end(), list.begin(), list.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  // An index outside the list blanks the caption instead of reading past the end.
  const OptionData* data = value_ >= 0 && value_ < static_cast<int>(options.size())
                               ? &options[static_cast<std::size_t>(value_)]
                               : nullptr;
  if (TextGraphic* caption = captionText.get()) caption->text(data ? data->text : std::string());
  if (Image* img = captionImage.get()) {
    img->sprite(data ? data->image : Sprite{});
    img->enabled(data && data->image);
  }
}

void Dropdown::Show() {
  if (!IsActive() || !IsInteractable() || expanded_) return;
  expanded_ = true;
}

void Dropdown::Hide() { expanded_ = false; }

bool Dropdown::SelectOption(int index) {
  if (!expanded_ || index < 0 || index >= static_cast<int>(options.size())) return false;
  // Set runs before Hide, so onValueChanged listeners still see the list expanded. Picking the
  // current entry only closes it.
  value(index);
  Hide();
  return true;
}

void Dropdown::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  Show();
}

void Dropdown::OnSubmit(BaseEventData&) { Show(); }
void Dropdown::OnCancel(BaseEventData&) { Hide(); }

void Dropdown::OnEnable() {
  Selectable::OnEnable();
  RefreshShownValue();
}

void Dropdown::OnDisable() {
  Hide();
  Selectable::OnDisable();
}

void Dropdown::VisitFields(FieldVisitor& v) {
  Selectable::VisitFields(v);
  v("template", templateRect)("captionText", captionText)("captionImage", captionImage)("options", options)(
      "value", value_)("onValueChanged", onValueChanged.calls);
}

}  // namespace engine
