/*
 * Builds the row by cloning a hidden template toggle and keeps currentKey in step with the tab
 * that is on. AddItem ties each clone's toggle to OnChanged, which filters the toggle reports and
 * raises onChanged for a real switch. SelectKey moves the selection from code and answers with the
 * key that is current afterwards. The named Add methods differ just in the key and label they hand
 * to AddItem.
 */
#include "game/screens/progress/season_select.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/ui/toggle.h"
#include "game/core/localization_string.h"

ENGINE_REGISTER_COMPONENT(SeasonSelect, "SeasonSelect")

void SeasonSelect::Awake() {
  if (item) item->SetActive(false);
}

SeasonSelect::Item* SeasonSelect::AddItem(const std::string& key, const std::string& label) {
  if (!item) {
    engine::Log::Error("SeasonSelect.AddItem > no tab template");
    return nullptr;
  }
  // Without a content node the copy goes beside the template.
  engine::SceneObject* tab = engine::Instantiate(item.get(), content ? content.get() : item->transform()->parent());
  tab->name(key);  // found by its key, as the player picks it
  tab->SetActive(true);
  Item added{key, label, engine::Ref<UICollection>(tab->GetComponent<UICollection>())};
  if (added.panel) added.panel->SetText("name", label);
  if (auto* toggle = tab->GetComponent<engine::Toggle>()) {
    // The key is captured by value, since the handler lives on after this call's argument is gone.
    toggle->onValueChanged.Add(this, [this, key](bool on) { OnChanged(on, key); });
  }
  itemList.push_back(std::move(added));
  // Points into the vector: the next AddItem may move the items, so don't hold on to it while tabs
  // are still being added.
  return &itemList.back();
}

SeasonSelect::Item* SeasonSelect::AddAll() { return AddItem(std::string(keyAll), LocalizationString::GetUIText(keyAll)); }
SeasonSelect::Item* SeasonSelect::AddSale() {
  return AddItem(std::string(keySale), LocalizationString::GetUIText(keySale));
}
SeasonSelect::Item* SeasonSelect::AddPossession() {
  return AddItem(std::string(keyPossession), LocalizationString::GetUIText(keyPossession));
}
SeasonSelect::Item* SeasonSelect::AddSeason(const std::string& seasonName) {
  return AddItem(seasonName, LocalizationString::GetUIText(seasonName));
}

std::string SeasonSelect::SelectKey(const std::string& key) {
  // Set before the toggle is switched, so that OnChanged finds its key already current and stays
  // silent.
  if (currentKey.empty() && !itemList.empty()) currentKey = itemList.front().key;
  const std::string wanted = key.empty() ? currentKey : key;
  if (Item* found = FindItem(wanted)) {
    // The toggle's change reaches OnChanged: a screen that subscribes afterwards hears nothing.
    if (found->panel)
      if (auto* toggle = found->panel->gameObject()->GetComponent<engine::Toggle>()) toggle->isOn(true);
    // A key without a tab leaves the selection as it was.
    currentKey = wanted;
  }
  return currentKey;
}

SeasonSelect::Item* SeasonSelect::FindItem(std::string_view key) {
  for (Item& i : itemList)
    if (i.key == key) return &i;
  return nullptr;
}

SeasonSelect::Item* SeasonSelect::GetItem(int index) {
  if (index < 0 || index >= static_cast<int>(itemList.size())) return nullptr;
  return &itemList[static_cast<size_t>(index)];
}

void SeasonSelect::SetInteractable(bool interactable) {
  for (Item& i : itemList)
    if (i.panel)
      if (auto* toggle = i.panel->gameObject()->GetComponent<engine::Toggle>()) toggle->interactable(interactable);
}

void SeasonSelect::OnChanged(bool isOn, const std::string& key) {
  // A switch makes the old tab report off and the new one on; one of the two reports is enough.
  if (!isOn || key == currentKey) return;
  currentKey = key;
  onChanged.Invoke(key);
}

void SeasonSelect::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("content", content)("item", item)("currentKey", currentKey);
}
