/*
 * Fills the bag's list from the player's toy collection and spends one item when a row is tapped.
 * Showing the dialog and switching a tab on both lead to CreateItems, which rebuilds the rows for
 * currentTab. A row's button hands its toy to OnSelect, which either refuses it with a sound or
 * goes on to OnConsumptionItem. Widgets are looked up by name in the ui collection when they are
 * needed, and the step that needs a missing one is skipped.
 */
#include "game/screens/ingame/bag_menu_dlg.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/toggle.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/ui_collection.h"

ENGINE_REGISTER_COMPONENT(BagMenuDlg, "BagMenuDlg");

namespace {

// Whether a toy belongs in a tab.
bool InTab(BagMenuDlg::TabMenu tab, const ToyObj& toy) {
  // A toy whose usage is neither Throw nor Eat matches neither case, so it shows up only under
  // All.
  switch (tab) {
    case BagMenuDlg::TabMenu::Toy: return toy.usageType == ToyObj::UsageType::Throw;
    case BagMenuDlg::TabMenu::Food: return toy.usageType == ToyObj::UsageType::Eat;
    default: return true;
  }
}

}  // namespace

void BagMenuDlg::Awake() {
  UICollection* buttons = ui ? ui->Find<UICollection>("buttons") : nullptr;
  if (!buttons) return;
  engine::Ref<BagMenuDlg> self(this);
  for (const auto& member : buttons->objects) {
    engine::SceneObject* object = member.get();
    auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
    if (!button) continue;
    const std::string name = object->name();
    // The name is captured by value, because the local string is gone by the time a click arrives.
    button->onClick.Add(this, [self, name] {
      if (self) self->OnClick(name);
    });
  }
}

void BagMenuDlg::OnClick(const std::string& buttonName) {
  if (buttonName == "close") gameObject()->SetActive(false);
}

void BagMenuDlg::OnEnable() {
  UICollection* tabs = ui ? ui->Find<UICollection>("tabs") : nullptr;
  // OnEnable runs at every showing, but the toggles outlive it. Without this flag each showing
  // would add one more handler, and a single tap would rebuild the rows several times.
  if (tabs && !isCreateTab) {
    isCreateTab = true;
    engine::Ref<BagMenuDlg> self(this);
    for (const auto& member : tabs->objects) {
      engine::SceneObject* object = member.get();
      auto* toggle = object ? object->GetComponent<engine::Toggle>() : nullptr;
      auto* tab = object ? object->GetComponent<UICollection>() : nullptr;
      if (!toggle || !tab) continue;
      engine::Ref<UICollection> tabRef(tab);
      toggle->onValueChanged.Add(this, [self, tabRef](bool on) {
        if (self && tabRef) self->OnSelectTab(on, tabRef.get());
      });
    }
  }
  // The enum value doubles as the index, so the objects in "tabs" must stand in TabMenu order:
  // Food is 2 and picks the third one. An index past the end selects nothing.
  const auto index = static_cast<std::size_t>(currentTab);
  engine::SceneObject* chosen = tabs && index < tabs->objects.size() ? tabs->objects[index].get() : nullptr;
  if (auto* toggle = chosen ? chosen->GetComponent<engine::Toggle>() : nullptr) toggle->isOn(true);
  // Called whatever the toggle does, so the counts are fresh even when the tab has not changed
  // since the last showing.
  CreateItems();
}

// Handles a tab going off as well as one coming on. Both update their "select" mark, but only the
// one coming on changes currentTab and rebuilds the rows.
void BagMenuDlg::OnSelectTab(bool on, UICollection* tab) {
  if (!tab) return;
  if (on) {
    const std::string& name = tab->gameObject()->name();
    if (name == "all") currentTab = TabMenu::All;
    else if (name == "toy") currentTab = TabMenu::Toy;
    else if (name == "food") currentTab = TabMenu::Food;
    CreateItems();
  }
  tab->SetActive("select", on);
}

void BagMenuDlg::CreateItems() {
  UICollection* c = ui.get();
  engine::SceneObject* content = c ? c->Find("Content") : nullptr;
  engine::SceneObject* rowTemplate = c ? c->Find("item") : nullptr;
  if (!content || !rowTemplate) return;
  auto* empty = c->Find<engine::Toggle>("empty");
  if (empty) empty->isOn(true);
  rowTemplate->SetActive(false);
  // Counts down because DestroyImmediate removes a row at once, which would shift the indices
  // still to come. Inactive children are spared, so the template, switched off just above,
  // survives even if it lies under Content.
  for (int i = content->transform()->childCount() - 1; i >= 0; --i) {
    engine::SceneObject* row = content->transform()->GetChild(i)->gameObject();
    if (row->activeSelf()) engine::DestroyImmediate(row);
  }
  engine::Ref<BagMenuDlg> self(this);
  bool any = false;
  for (const auto& entry : CollectionData::instance().toyCollection.items()) {
    auto* toy = dynamic_cast<ToyObj*>(entry.get());
    if (!toy || !InTab(currentTab, *toy) || toy->NbOfItem() == 0) continue;
    engine::SceneObject* row = engine::Instantiate(rowTemplate, content->transform());
    row->name(toy->id);  // rows are keyed by the catalogue id
    row->SetActive(true);
    any = true;
    if (auto* texts = row->GetComponent<UICollection>()) {
      texts->SetText("name", toy->displayName());
      if (auto* icon = texts->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(toy->displaySprite()));
      texts->SetText("bagValue", std::to_string(toy->NbOfItem()));
    }
    if (auto* button = row->GetComponentInChildren<engine::Button>(true)) {
      // The handler checks the dialog but holds the toy as a plain pointer, so the collection must
      // keep that object alive for as long as the row can be tapped.
      button->onClick.Add(this, [self, toy] {
        if (self) self->OnSelect(toy);
      });
    }
  }
  // The "empty" note shows only for a tab without rows.
  if (empty && any) empty->isOn(false);
  if (gameObject()->activeInHierarchy()) StartRoutine(ScrollToTop());
}

engine::Routine BagMenuDlg::ScrollToTop() {
  // Gives the layout a frame to take in the new rows; a position set earlier would be measured
  // against the old content.
  co_await engine::NextFrame{};
  if (auto* scroll = ui ? ui->Find<engine::ScrollRect>("Scroll View") : nullptr) scroll->verticalNormalizedPosition(1.0f);
}

bool BagMenuDlg::IsUse() {
  ActorController* actor = ActorController::instance();
  if (!actor || actor->isBeingCaught()) return false;
  return actor->liftAction && actor->liftAction->IsStateIdle();
}

// A refused tap leaves the bag open and the stock untouched; with an empty dontUseSe it is also
// silent.
void BagMenuDlg::OnSelect(ToyObj* toy) {
  if (!toy) return;
  if (IsUse()) {
    OnConsumptionItem(toy);
  } else if (AudioManager* audio = AudioManager::instance(); audio && !dontUseSe.empty()) {
    audio->PlayUISound(dontUseSe);
  }
}

void BagMenuDlg::OnConsumptionItem(ToyObj* toy) {
  ActorController* actor = ActorController::instance();
  // Every check comes before ConsumeItem, so nothing is spent when there is no actor to receive
  // the toy. The count is tested again because it may have dropped since the row was built.
  if (!toy || !actor || !actor->liftAction || toy->NbOfItem() < 1) return;
  toy->ConsumeItem(1);
  if (UserManager* user = UserManager::instance()) user->Save();
  actor->liftAction->CreateToy(toy->id);
  // The rows are not corrected here: the bag closes, and the next OnEnable rebuilds them with the
  // lower count.
  gameObject()->SetActive(false);
}

void BagMenuDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui)("dontUseSe", dontUseSe)("currentTab", currentTab);
}
