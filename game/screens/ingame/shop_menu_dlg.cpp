/*
 * Builds one row per toy price from a hidden template when the object wakes, then keeps each row's
 * sold-out mark and owned count current. CreateItems stores every row beside its price in
 * createItems, and OnEnable walks those pairs to refresh them. A press on a row's button goes to
 * OnBuy, which runs the purchase dialog and hands the answer to OnResult, where only the bought
 * row and the tip text are refreshed.
 */
#include "game/screens/ingame/shop_menu_dlg.h"

#include <functional>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "game/backend/services/gs_showcase.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/home/home_displays.h"
#include "game/screens/shop/purchase_item_menu.h"
#include "game/screens/social/screen_widgets.h"

ENGINE_REGISTER_COMPONENT(ShopMenuDlg, "ShopMenuDlg");

void ShopMenuDlg::Awake() {
  CreateItems();
  // Its own "close" hides it again; the stage shows it by activating it.
  engine::Ref<ShopMenuDlg> self(this);
  screens::BindButton(ui.get(), "close", [self] {
    if (self) self->gameObject()->SetActive(false);
  });
}

void ShopMenuDlg::CreateItems() {
  UICollection* c = ui.get();
  engine::SceneObject* content = c ? c->Find("Content") : nullptr;
  engine::SceneObject* rowTemplate = c ? c->Find("item") : nullptr;
  // Without the list or the template no rows are made; createItems stays empty, so later refreshes
  // simply loop over nothing.
  if (!content || !rowTemplate) return;
  // Switched off before copying so that the template itself never appears as a row, which is why
  // each copy has to be activated below.
  rowTemplate->SetActive(false);
  engine::Ref<ShopMenuDlg> self(this);
  for (GsShowcase::Showcase* showcase : GsShowcase::instance().GetShowcases(GsShowcase::ShowcaseType::Toy)) {
    for (const auto& price : showcase->priceItems) {
      // Prices that give something other than a toy get no row.
      auto* toy = price ? price->GetAcquireItem<ToyObj>() : nullptr;
      if (!toy) continue;
      engine::SceneObject* object = engine::Instantiate(rowTemplate, content->transform());
      object->name(toy->id);  // rows are keyed by the catalogue id
      object->SetActive(true);
      auto* row = object->GetComponent<UICollection>();
      if (!row) continue;
      row->SetText("name", toy->displayName());
      if (auto* icon = row->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(toy->displaySprite()));
      row->SetText("price", price->consumeString().value_or(""));
      // The row record and the click handler both keep this plain pointer, so the showcase's price
      // must live as long as the rows do.
      PriceObj* item = price.get();
      engine::Ref<UICollection> rowRef(row);
      if (auto* button = object->GetComponentInChildren<engine::Button>(true)) {
        button->onClick.Add(this, [self, item, rowRef] {
          if (self && rowRef) self->OnBuy(item, rowRef.get());
        });
      }
      createItems.push_back({item, rowRef});
    }
  }
}

void ShopMenuDlg::OnEnable() {
  DisplayTip();
  UpdateItems();
}

void ShopMenuDlg::DisplayTip() {
  ItemObj* tip = UserItemCondition::GetTip();
  if (ui && tip) ui->SetText("tip", tip->GetCountDisplayString(tip->NbOfItem()));
}

void ShopMenuDlg::UpdateItems() {
  for (const CreateItem& row : createItems) UpdateItem(row.item, row.ui.get());
}

// Works from the pair alone and needs no dialog state. A toy owned 3 times and sold out shows
// "sold" and a bag of 3 and its button is disabled; one owned 0 times hides the bag.
void ShopMenuDlg::UpdateItem(PriceObj* item, UICollection* row) {
  auto* toy = item ? item->GetAcquireItem<ToyObj>() : nullptr;
  if (!toy || !row) return;
  const bool soldOut = toy->IsSoldout();
  const int owned = toy->NbOfItem();
  row->SetActive("sold", soldOut);
  if (auto* button = row->gameObject()->GetComponentInChildren<engine::Selectable>(true)) button->interactable(!soldOut);
  row->SetActive("bag", owned >= 1);
  row->SetText("bagValue", std::to_string(owned));
}

void ShopMenuDlg::OnBuy(PriceObj* item, UICollection* row) {
  if (!item) return;
  engine::Ref<ShopMenuDlg> self(this);
  engine::Ref<UICollection> rowRef(row);
  // Tips only: no coin-store offer, and the bought toy shows in the acquisition display instead
  // of the dialog's own popup.
  std::function<void(PurchaseItemMenu&)> use = [self, item, rowRef](PurchaseItemMenu& dlg) {
    PurchaseItemMenu::DisplaySettings settings;
    settings.isShowCoinshop = false;
    settings.isUseResultMessage = false;
    engine::Ref<PurchaseItemMenu> dialog(&dlg);
    dlg.Buy(item, [self, item, rowRef, dialog](bool ok) {
      // The quantity is read when the answer arrives, not when the purchase starts; if the dialog
      // is gone by then, 1 is used.
      if (self) self->OnResult(ok, item, rowRef.get(), dialog ? dialog->quantity() : 1);
    }, 1, settings);
  };
  StartRoutine(PurchaseItemMenu::Open(purchaseDlgLoader, use));
}

void ShopMenuDlg::OnResult(bool success, PriceObj* item, UICollection* row, int quantity) {
  // An unsuccessful purchase leaves the tip, the row and the acquisition display untouched.
  if (!success) return;
  DisplayTip();
  UpdateItem(item, row);
  AcquisitionDisplay* display = AcquisitionDisplay::instance();
  if (display && item) display->ShowItem(item->GetAcquireProductItem(), quantity, "get");
}

void ShopMenuDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui)("purchaseDlgLoader", purchaseDlgLoader);
}
