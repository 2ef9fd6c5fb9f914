/*
 * Ties each dropdown option to a key, so that listeners of onChanged work with keys and not with
 * positions or labels.
 */
#pragma once
// DropdownSelect: the same tab choice as SeasonSelect, offered as a dropdown list.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/ui/dropdown.h"

class DropdownSelect : public engine::Behaviour {
 public:
  struct Item {
    std::string key;
    std::string name;
  };

  engine::Event<std::string> onChanged;
  engine::Ref<engine::Dropdown> dropdown;
  std::vector<Item> itemList;

  // The returned pointer leads into itemList, and a later add can move the items and leave it
  // dangling.
  Item* AddItem(const std::string& key, const std::string& label);
  Item* AddAll();
  Item* AddSale();
  Item* AddPossession();
  Item* AddSeason(const std::string& seasonName);
  void SelectKey(std::string_view key);
  void OnChangeValue(int index);

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
