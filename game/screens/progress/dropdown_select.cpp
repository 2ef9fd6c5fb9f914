/*
 * Keeps itemList and the dropdown's options in the same order, so that an option's index leads to
 * its key. AddItem appends to both, and the other Add methods supply a key and its localised text.
 * A choice by the player arrives as an index in OnChangeValue and leaves as a key through
 * onChanged. Items have to be added after Start, which empties the options but not itemList.
 */
#include "game/screens/progress/dropdown_select.h"

#include "engine/core/component_registry.h"
#include "game/core/localization_string.h"
#include "game/screens/progress/season_select.h"

ENGINE_REGISTER_COMPONENT(DropdownSelect, "DropdownSelect")

void DropdownSelect::Start() {
  if (!dropdown) return;
  dropdown->onValueChanged.Add(this, [this](int index) { OnChangeValue(index); });
  dropdown->ClearOptions();
}

DropdownSelect::Item* DropdownSelect::AddItem(const std::string& key, const std::string& label) {
  if (dropdown) dropdown->AddOptions(std::vector<std::string>{label});
  itemList.push_back({key, label});
  return &itemList.back();
}

DropdownSelect::Item* DropdownSelect::AddAll() {
  return AddItem(std::string(SeasonSelect::keyAll), LocalizationString::GetUIText(SeasonSelect::keyAll));
}
DropdownSelect::Item* DropdownSelect::AddSale() {
  return AddItem(std::string(SeasonSelect::keySale), LocalizationString::GetUIText(SeasonSelect::keySale));
}
DropdownSelect::Item* DropdownSelect::AddPossession() {
  return AddItem(std::string(SeasonSelect::keyPossession), LocalizationString::GetUIText(SeasonSelect::keyPossession));
}
DropdownSelect::Item* DropdownSelect::AddSeason(const std::string& seasonName) {
  return AddItem(seasonName, LocalizationString::GetUIText(seasonName));
}

void DropdownSelect::SelectKey(std::string_view key) {
  if (!dropdown) return;
  // The first item with the key wins, and an unknown key leaves the choice as it is.
  for (size_t i = 0; i < itemList.size(); ++i) {
    if (itemList[i].key == key) {
      dropdown->value(static_cast<int>(i));
      return;
    }
  }
}

void DropdownSelect::OnChangeValue(int index) {
  // An index with no item behind it is dropped, so listeners get only keys from itemList.
  if (index < 0 || index >= static_cast<int>(itemList.size())) return;
  onChanged.Invoke(itemList[static_cast<size_t>(index)].key);
}

void DropdownSelect::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("dropdown", dropdown);
}
