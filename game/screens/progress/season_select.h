#pragma once
// SeasonSelect: the row of filter tabs above a list ("all", "sale" or one tab per season). Each
// tab is a copy of the template toggle under `content`; switching tabs reports the new key once.
// Screens add their tabs, call SelectKey for the starting tab, then subscribe to onChanged, so
// that the starting tab raises nothing.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "game/presentation/ui_collection.h"

class SeasonSelect : public engine::Behaviour {
 public:
  struct Item {
    std::string key;
    std::string name;
    engine::Ref<UICollection> panel;
  };

  static constexpr std::string_view keyAll = "all";
  static constexpr std::string_view keySale = "sale";
  static constexpr std::string_view keyPossession = "possession";

  engine::Event<std::string> onChanged;
  engine::Ref<engine::Transform> content;
  engine::Ref<engine::SceneObject> item;
  std::string currentKey;
  std::vector<Item> itemList;

  Item* AddItem(const std::string& key, const std::string& label);
  Item* AddAll();
  Item* AddSale();
  Item* AddPossession();
  // A season or event tab, labelled with the UI text of its name.
  Item* AddSeason(const std::string& seasonName);
  // Switches on the tab of that key (the current one when empty); returns the current key.
  std::string SelectKey(const std::string& key);
  Item* FindItem(std::string_view key);
  Item* GetItem(int index);
  void SetInteractable(bool interactable);
  void OnChanged(bool isOn, const std::string& key);

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
