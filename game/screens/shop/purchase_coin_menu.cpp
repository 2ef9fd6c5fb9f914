/*
 * Fills the coin store with one row per coin showcase offer and runs purchases from those rows.
 * Start launches a routine that waits for the backend, wires the buttons, hides the row templates
 * and then clones them through CreateItems and AddItem. A tap on a row opens the purchase dialog
 * through PurchaseCoinItemProcess, and a successful purchase comes back to UpdateItem, which
 * redraws that row. Rows keep plain pointers to their offers, so the showcases that own the offers
 * must outlive the rows.
 */
#include "game/screens/shop/purchase_coin_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/text/format.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/gs_showcase.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/screens/shop/purchase_item_menu.h"

ENGINE_REGISTER_COMPONENT(PurchaseCoinMenu, "PurchaseCoinMenu");

using engine::Log;
using Gs2Data::GiftType;

namespace {
// AddItem clones the first three. All four are hidden at start, so that no template shows up as an
// offer.
const char* const kTemplates[] = {"coinItem", "ticketItem", "freeItem", "dummy"};

// The bonus gift of an offer's display item, when it has one.
std::optional<Gs2Data::GiftModel> Bonus(const PriceObj* offer) {
  const GsShowcase::DisplayItem* item = offer->displayItem();
  return item ? item->acquireItemSecond() : std::nullopt;
}
}  // namespace

void PurchaseCoinMenu::Start() { StartRoutine(StartProcess()); }

engine::Routine PurchaseCoinMenu::StartProcess() {
  systemUI = UICollection::FindCollection(systemUIKey);
  // Showcases are read only once the backend is ready. The collection is taken from its reference
  // after this wait, not before, because it could have been destroyed meanwhile.
  co_await engine::Until{[] { return GsManager::IsReady(); }};
  UICollection* ui = systemUI.get();
  if (!ui) {
    Log::Error("PurchaseCoinMenu.Start > no collection \"systemUI_coin\"");
    co_return;
  }
  if (engine::SceneObject* c = ui->Find("content")) content = c->transform();
  if (auto* b = ui->Find<engine::Button>("back")) b->onClick.Add(this, &PurchaseCoinMenu::OnBack);
  if (auto* b = ui->Find<engine::Button>("commerceNote")) b->onClick.Add(this, &PurchaseCoinMenu::OnCommerceNote);
  if (auto* b = ui->Find<engine::Button>("paymentNote")) b->onClick.Add(this, &PurchaseCoinMenu::OnPaymanetNote);
  if (auto* t = ui->Find<engine::Toggle>("coinButton")) t->onValueChanged.Add(this, &PurchaseCoinMenu::OnBreakdown);
  for (const char* name : kTemplates) ui->SetActive(name, false);
  CreateItems();
}

void PurchaseCoinMenu::CreateItems() {
  for (GsShowcase::Showcase* showcase : GsShowcase::instance().GetShowcases(GsShowcase::ShowcaseType::Coin))
    for (const auto& offer : showcase->priceItems) AddItem(offer.get());
}

// Returns null when no row could be made: no offer, no acquired item, no content parent, no
// matching template, or a template without a UICollection.
UICollection* PurchaseCoinMenu::AddItem(PriceObj* offer) {
  UICollection* ui = systemUI.get();
  auto acquire = offer ? offer->acquireItem() : std::nullopt;
  if (!ui || !content || !acquire) return nullptr;
  const char* templateName = nullptr;
  // Coins use "coinItem". Items use "freeItem" when the offer is paid by a count-up action and
  // "ticketItem" otherwise. Other gift types get no template and end in the warning below.
  if (acquire->type == GiftType::Coin) templateName = "coinItem";
  else if (acquire->type == GiftType::Item) templateName = offer->isConsumeCountUp() ? "freeItem" : "ticketItem";
  engine::SceneObject* tmpl = templateName ? ui->Find(templateName) : nullptr;
  if (!tmpl) {
    Log::Warning("PurchaseCoinMenu.AddItem > no row for the offer " + offer->id);
    return nullptr;
  }
  engine::SceneObject* obj = engine::Instantiate(tmpl, content.get());
  // Named by its offer, so the row can be told apart from its siblings.
  obj->name(offer->productInfo.displayItemId);
  // The template was hidden in StartProcess, so its copy has to be switched on.
  obj->SetActive(true);
  auto* row = obj->GetComponent<UICollection>();
  if (!row) return nullptr;
  row->_key = StringHash(offer->id);
  // The click handler outlives this call, so it holds a reference it can test instead of the raw
  // row pointer.
  engine::Ref<UICollection> rowRef(row);
  if (auto* button = obj->GetComponent<engine::Button>()) {
    button->onClick.Add(this, [this, offer, rowRef] { StartRoutine(PurchaseCoinItemProcess(offer, rowRef)); });
  }
  if (auto* hint = row->Find<engine::Button>("hint")) hint->onClick.Add(this, [this, offer] { OnHint(offer); });
  UpdateItem(offer, row);
  return row;
}

// Used both for a new row and after a purchase, so it sets the state of the row from the offer
// each time. Coin packs return early and have no sold-out state.
void PurchaseCoinMenu::UpdateItem(PriceObj* offer, UICollection* row) {
  auto acquire = offer->acquireItem();
  ProductItemObj* product = offer->GetRefProductItem();
  if (!acquire || !product || !row) return;
  if (auto* icon = row->Find<engine::Image>("icon")) icon->sprite(engine::Sprite(product->displaySprite()));
  if (acquire->type == GiftType::Coin) {
    row->SetText("name", product->GetSimpleCountDisplayString(product->displayName(), acquire->count));
    row->SetText("price", offer->consumeString().value_or(""));
    return;
  }
  const bool soldOut = offer->IsSoldout();
  if (auto* button = row->GetComponent<engine::Button>()) button->interactable(!soldOut);
  std::string name = product->displayName();
  // The count is added only from two upwards: a count of 3 gives "Name x3", a count of 1 just
  // "Name".
  if (acquire->count > 1) name += engine::text::Format(" x{0}", acquire->count);
  // A product name may carry a "{0}" that marks where the bonus goes. "Pass{0}" with a bonus
  // displayed as "Key x2" becomes "Pass + Key x2". A name without the mark does not mention the
  // bonus.
  if (auto bonus = Bonus(offer)) {
    if (ProductItemObj* bonusProduct = bonus->GetProductObj())
      if (name.find("{0}") != std::string::npos)
        name = engine::text::Format(name, " + " + bonusProduct->GetCountDisplayString(bonus->count));
  }
  row->SetText("name", name);
  row->SetActive("saled", soldOut);
  row->SetActive("price", !soldOut);
  if (!soldOut) {
    row->SetText("price", offer->consumeString().value_or(""));
    return;
  }
  // Only an ItemObj can tell what the player holds and until when. Other products, and items
  // without an expiry, get the plain "purchased" text.
  const auto* item = dynamic_cast<const ItemObj*>(product);
  const UserItems::ItemData* held = item ? item->itemData() : nullptr;
  if (held && held->expiresAt() > 0) {
    // One is subtracted because the expiry is the first moment the item no longer counts. An
    // expiry exactly at local midnight therefore shows the day before, the last day of use.
    row->SetText("saled", engine::text::Format(LocalizationString::GetUIText("purchasedFormat"),
                                               DateString::GetShortDateString(DateString::ServerToLocalTime(held->expiresAt() - 1))));
  } else {
    row->SetText("saled", LocalizationString::GetUIText("purchased"));
  }
  if (auto* image = row->GetComponent<engine::Image>())
    if (const engine::Sprite* s = row->FindSprite("frame_1_lock")) image->sprite(*s);
}

// Shows the description on msgDlg, with the bonus put on a line of its own where the text has a
// "{0}".
void PurchaseCoinMenu::OnHint(PriceObj* offer) {
  ProductItemObj* product = offer ? offer->GetRefProductItem() : nullptr;
  MessageDialog* dlg = msgDlg.get();
  if (!product || !dlg) return;
  std::string text = product->displayDescription();
  if (auto bonus = Bonus(offer)) {
    if (ProductItemObj* bonusProduct = bonus->GetProductObj())
      if (text.find("{0}") != std::string::npos)
        text = engine::text::Format(text, "\n(" + LocalizationString::GetText(LocalizeKey::Item, "bonus") + ": " +
                                              bonusProduct->GetCountDisplayString(bonus->count) + ")");
  }
  dlg->message(text);
  dlg->SetActiveButtons({"ok"});
  dlg->Display();
}

// The amounts are read each time the panel is switched on, so reopening it picks up a changed
// wallet. Switching it off only hides it.
void PurchaseCoinMenu::OnBreakdown(bool isOn) {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  ui->SetActive("breakdown", isOn);
  if (!isOn) return;
  const UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return;
  if (auto* text = ui->FindChild<engine::Text>("breakdown"))
    text->text(engine::text::Format(LocalizationString::GetUIText("breakdownInfo"), gs2->coinBreakdown.Paid,
                                    gs2->coinBreakdown.Free));
}

// Both legal notes share noteDlg, so each handler sets its own text before displaying it.
void PurchaseCoinMenu::OnCommerceNote() {
  if (MessageDialog* dlg = noteDlg.get()) {
    dlg->message(LocalizationString::GetText(LocalizeKey::Legal, "commerceNote"));
    dlg->Display();
  }
}

void PurchaseCoinMenu::OnPaymanetNote() {
  if (MessageDialog* dlg = noteDlg.get()) {
    dlg->message(LocalizationString::GetText(LocalizeKey::Legal, "paymentNote"));
    dlg->Display();
  }
}

// Starts the purchase with a quantity of 1. The store and the row are held by reference because
// the result can arrive after the store's scene is gone.
engine::Routine PurchaseCoinMenu::PurchaseCoinItemProcess(PriceObj* offer, engine::Ref<UICollection> row) {
  engine::Ref<PurchaseCoinMenu> self(this);
  std::function<void(PurchaseItemMenu&)> use = [self, offer, row](PurchaseItemMenu& dlg) {
    PurchaseItemMenu::DisplaySettings settings;
    settings.isShowCoinshop = false;  // the player is in the store already
    // A failed or cancelled purchase changes nothing on the offer, so the row is redrawn only on
    // success.
    dlg.Buy(offer, [self, offer, row](bool ok) {
      if (ok && self && row) self->UpdateItem(offer, row.get());
    }, 1, settings);
  };
  co_await PurchaseItemMenu::Open(purchaseDlgLoader, use);
}

// systemUI and content are left out, as StartProcess finds them at run time.
void PurchaseCoinMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("msgDlg", msgDlg)("noteDlg", noteDlg)("onBack", onBack.calls)("purchaseDlgLoader", purchaseDlgLoader);
}
