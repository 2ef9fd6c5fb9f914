#pragma once
// BagMenuDlg: the in-game bag. It lists the toys and food the player holds, in three tabs (the
// tab stays chosen between openings); using one takes it out of the bag and puts it into the
// local actor's hands, unless the actor is caught or already holds something. Shown and hidden by
// activating its object; every showing rebuilds the rows.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"

class ToyObj;
class UICollection;

class BagMenuDlg : public engine::Behaviour {
 public:
  enum class TabMenu : int { All = 0, Toy = 1, Food = 2 };

  // The child collections "buttons" and "tabs", "Scroll View", "Content", the row template
  // "item" and the toggle "empty".
  engine::Ref<UICollection> ui;
  std::string dontUseSe;
  bool isCreateTab = false;
  TabMenu currentTab = TabMenu::All;

  void OnSelectTab(bool on, UICollection* tab);
  void OnSelect(ToyObj* toy);
  // The local actor can take an item now: not caught, hands free.
  static bool IsUse();
  void OnConsumptionItem(ToyObj* toy);
  void OnClick(const std::string& buttonName);
  void CreateItems();

  void Awake() override;
  void OnEnable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine ScrollToTop();
};
