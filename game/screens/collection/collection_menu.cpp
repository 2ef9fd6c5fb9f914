/*
 * Runs the common life of a catalogue menu, with the derived class filling in what is listed and
 * drawn. Start-up holds the screen fade while it waits for the backend and for the derived menu,
 * wires the shared buttons and then runs the derived Build. A tab change stores its key in
 * currentEventName and calls the derived Rebuild, which reads the key back. A locked entry passes
 * from the price panel to the purchase dialog and on to the caller's callback. Two routine handles
 * limit the menu to one sale countdown and one leave at a time.
 */
#include "game/screens/collection/collection_menu.h"

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "game/backend/core/gs_manager.h"
#include "game/core/date_string.h"
#include "game/core/rect_transform_extensions.h"
#include "game/core/localization_string.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/screens/progress/season_select.h"
#include "game/screens/shop/purchase_coin_menu.h"
#include "game/screens/shop/purchase_item_menu.h"

// ---- entry states ---------------------------------------------------------------------------

bool CollectionMenu::IsLocked(const ProductItemObj* entry) { return entry && !entry->isUnlocked(); }
bool CollectionMenu::IsOnSale(const ProductItemObj* entry) { return entry && entry->IsSale(); }
bool CollectionMenu::IsNew(const ProductItemObj* entry) { return entry && entry->IsDisplayedNew(); }
// A null entry or one without a price counts as no coin price, so the row for "none" can be passed
// in as null.
bool CollectionMenu::IsCoinPrice(const ProductItemObj* entry) {
  const PriceObj* price = entry ? entry->price() : nullptr;
  return price && price->isConsumeCoin();
}
bool CollectionMenu::IsSaleEndShown(const ProductItemObj* entry) {
  const PriceObj* price = entry ? entry->price() : nullptr;
  return price && price->productInfo.IsDisplayedExpiresAt();
}

// ---- tabs and badge -------------------------------------------------------------------------

std::vector<ProductItemObj*> CollectionMenu::GetShowcaseItems(const std::string& tabKey) const {
  // The two fixed tabs pass an empty event name and select by flags. Any other key goes on
  // unchanged as the event name, so a season key must equal the name of its event.
  if (tabKey == SeasonSelect::keyAll) return List({}, UserItems::Free | UserItems::Sale | UserItems::Unlockd);
  if (tabKey == SeasonSelect::keySale) return List({}, UserItems::Sale);
  return List(tabKey, UserItems::None);
}

SeasonSelect* CollectionMenu::seasonSelect() const {
  UICollection* ui = systemUI.get();
  return ui ? ui->Find<SeasonSelect>("seasonSelect") : nullptr;
}

void CollectionMenu::CreateSeasonSelect(const std::vector<std::string>& seasonKeys) {
  SeasonSelect* tabs = seasonSelect();
  if (!tabs) {
    // Without a tab bar the menu still needs a valid key, because the listing is looked up by
    // currentEventName.
    currentEventName = std::string(SeasonSelect::keyAll);
    return;
  }
  tabs->AddAll();
  tabs->AddSale();
  for (const std::string& key : seasonKeys) tabs->AddSeason(key);
  currentEventName = tabs->SelectKey({});
  // Added after the first selection, so that selection cannot reach Rebuild through this handler
  // while Build is still at work.
  tabs->onChanged.Add(this, &CollectionMenu::SeasonSelect_onChanged);
  UpdateBadge();
}

// Counts the sale entries the player does not own yet: with five on sale and two owned the badge
// reads 3, and at zero it is hidden. It has to run again after a purchase, since nothing here
// watches the owned list.
void CollectionMenu::UpdateBadge() {
  SeasonSelect* tabs = seasonSelect();
  SeasonSelect::Item* sale = tabs ? tabs->FindItem(SeasonSelect::keySale) : nullptr;
  UICollection* panel = sale ? sale->panel.get() : nullptr;
  engine::SceneObject* badge = panel ? panel->Find("badge") : nullptr;
  if (!badge) return;
  int locked = 0;
  for (const ProductItemObj* entry : GetShowcaseItems(std::string(SeasonSelect::keySale)))
    if (IsLocked(entry)) ++locked;
  badge->SetActive(locked > 0);
  if (auto* values = badge->GetComponent<UICollection>()) values->SetText("value", locked);
}

// The key must be stored before Rebuild, which lists the entries of currentEventName.
void CollectionMenu::SeasonSelect_onChanged(std::string key) {
  currentEventName = std::move(key);
  Rebuild();
}

// ---- start-up -------------------------------------------------------------------------------

void CollectionMenu::Start() { StartRoutine(StartProcess()); }

engine::Routine CollectionMenu::StartProcess() {
  engine::Ref<SceneLoadingManager> loading(SceneLoadingManager::instance());
  // This lock spans all the waits below and is paired with the unlock after Build, so the player
  // does not see a half-built list. A new early exit in between would have to release it too.
  if (loading) loading->FadingLock();
  co_await engine::Until{[] { return GsManager::IsReady(); }};
  co_await engine::Until{[this] { return IsReadyToBuild(); }};
  // New offers of this kind are seen once the menu opens: their notices go out.
  GsShowcase::instance().SetDisplayedShowcases(GsShowcase::ShowcaseTypeToId(showcaseType()));
  Wire("back", &CollectionMenu::OnBack);
  Wire("coinButton", &CollectionMenu::OnCoinButton);
  Wire("debug_lock", &CollectionMenu::OnDebugLock);
  Wire("debug_unlock", &CollectionMenu::OnDebugUnlock);
  co_await Build();
  if (loading) loading->FadingUnlock();
  // Set last, so derived menus can tell toggles switched by their own Build from those the player
  // taps.
  isLoaded = true;
}

engine::Button* CollectionMenu::FindButton(const char* name) const {
  UICollection* ui = systemUI.get();
  return ui ? ui->Find<engine::Button>(name) : nullptr;
}

void CollectionMenu::Wire(const char* name, void (CollectionMenu::*method)()) {
  if (engine::Button* b = FindButton(name)) b->onClick.Add(this, [this, method] { (this->*method)(); });
}

// ---- buying ---------------------------------------------------------------------------------

void CollectionMenu::UnlockProcess(ProductItemObj* entry, std::function<void()> onBought) {
  PriceObj* price = entry ? entry->price() : nullptr;
  if (!price) return;
  // The dialog answers later, when this menu may be gone. The callbacks therefore hold a Ref and
  // test it before they touch the menu.
  engine::Ref<CollectionMenu> self(this);
  std::function<void(PurchaseItemMenu&)> use = [self, price, onBought](PurchaseItemMenu& dlg) {
    // "charge" in the dialog opens the coin store over this menu.
    dlg.onCoinShop.RemoveAll(self.get());
    dlg.onCoinShop.Add(self.get(), [self] {
      if (self) self->OnCoinButton();
    });
    // A purchase that fails reports false and changes nothing here; onBought runs only after
    // success.
    dlg.Buy(price, [self, onBought](bool ok) {
      if (!ok || !self) return;
      if (onBought) onBought();
    }, 1);
  };
  StartRoutine(PurchaseItemMenu::Open(purchaseDlgLoader, use));
}

// ---- sale countdown -------------------------------------------------------------------------

void CollectionMenu::StartSaleCountdown(ProductItemObj* entry, std::function<void(const std::string&)> setText,
                                        std::function<void()> onSaleEnded) {
  // The old countdown goes first, otherwise two routines would write their times into the same
  // balloon.
  StopSaleCountdown();
  saleCountdown_ = StartRoutine(UpdateMinusSelectItem(entry, std::move(setText), std::move(onSaleEnded)));
}

void CollectionMenu::StopSaleCountdown() {
  if (saleCountdown_.running()) StopRoutine(saleCountdown_);
}

engine::Routine CollectionMenu::UpdateMinusSelectItem(ProductItemObj* entry, std::function<void(const std::string&)> setText,
                                                      std::function<void()> onSaleEnded) {
  // The wait lasts to the next full minute: at second 15 it is 45 seconds, at second 0 a whole 60.
  // The price and sale state are read afresh after each wait, because the sale can end in between.
  for (;;) {
    // Wakes on each full minute of the local clock.
    co_await engine::Seconds{static_cast<float>(60 - DateString::Now().Second())};
    PriceObj* price = entry ? entry->price() : nullptr;
    if (price && IsOnSale(entry)) {
      setText(price->productInfo.expiresAtString());
      continue;
    }
    // Reached once, when the entry has no price or is no longer on sale. The routine then ends,
    // and a new countdown needs a new StartSaleCountdown.
    onSaleEnded();
    co_return;
  }
}

void CollectionMenu::UpdateApplyLock(ProductItemObj* entry, engine::Text* text, const engine::Sprite& lockFrame,
                                     const engine::Sprite& coinFrame, std::function<void()> onSaleEnded) {
  UICollection* ui = systemUI.get();
  if (!ui) return;
  // The balloon is hidden and the countdown stopped before any of the returns below, so an
  // unlocked entry or one without a shown sale end leaves nothing behind from the previous choice.
  ui->SetActive("ballon", false);
  StopSaleCountdown();
  const bool locked = IsLocked(entry);
  ui->SetActive("apply_lock", locked);
  if (!locked) return;
  const bool onSale = IsOnSale(entry);
  if (engine::Button* b = FindButton("apply_lock")) {
    // A locked entry that is not on sale keeps the button visible but dead, with the lock frame
    // and the "price_noSale" text. The coin frame needs both a running sale and a coin price.
    b->interactable(onSale);
    if (auto* image = b->GetComponent<engine::Image>()) image->sprite(onSale && IsCoinPrice(entry) ? coinFrame : lockFrame);
  }
  if (text)
    text->text(onSale ? entry->displayName() + "\n" + entry->price()->consumeString().value_or("")
                      : LocalizationString::GetUIText("price_noSale"));
  if (!onSale || !IsSaleEndShown(entry)) return;
  ui->SetActive("ballon", true);
  ui->SetText("ballonMsg", entry->price()->productInfo.expiresAtString());
  // The countdown outlives this call, so it holds the collection by Ref and skips the text once
  // the screen is gone.
  engine::Ref<UICollection> uiRef(ui);
  StartSaleCountdown(entry, [uiRef](const std::string& t) {
    if (uiRef) uiRef->SetText("ballonMsg", t);
  }, std::move(onSaleEnded));
}

void CollectionMenu::ScrollToSelectItem(engine::ScrollRect* scroll, engine::SceneObject* row) {
  if (scroll && row) StartRoutine(ScrollLater(scroll, row));
}

// The Refs are taken by value and so live in the routine's own frame. A Rebuild during the awaited
// frame may destroy the row, hence the test after the wait.
engine::Routine CollectionMenu::ScrollLater(engine::Ref<engine::ScrollRect> scroll, engine::Ref<engine::SceneObject> row) {
  co_await engine::NextFrame{};
  if (scroll && row) ScrollRectExtension::ScrollToAuto(scroll.get(), row.get());
}

// ---- leaving --------------------------------------------------------------------------------

void CollectionMenu::OnBack() { Leave(nextSceneName, true); }

void CollectionMenu::Leave(SceneNames scene, bool viaDummy) {
  // Further presses are ignored while a leave is under way. If BeforeLeave sets stay, the routine
  // ends and the next press starts a new one.
  if (leaving_.running()) return;
  leaving_ = StartRoutine(BackProcess(scene, viaDummy));
}

engine::Routine CollectionMenu::BackProcess(SceneNames scene, bool viaDummy) {
  bool stay = false;
  // The derived menu finishes its own work first, so that whatever it changes is included in the
  // save below, and the save comes before the scene switch.
  co_await BeforeLeave(stay);
  if (stay) co_return;
  if (WaitsBeforeLeave()) co_await engine::NextFrame{};
  if (UserManager* user = UserManager::instance()) user->Save();
  SceneLoader::LoadScene(scene, 0.0f, {});
  if (SceneLoadingManager* loading = SceneLoadingManager::instance()) loading->isViaDummy = viaDummy;
}

void CollectionMenu::OnCoinButton() {
  // The loader is captured instead of the menu, so the store's "back" does not depend on this
  // menu. The store is looked up inside the callback because it exists only once its scene is
  // loaded.
  engine::Ref<SceneLoader> loader = coinStoreLoader;
  if (!loader) return;
  // The store's "back" takes its scene away again.
  loader->LoadScenes([loader] {
    PurchaseCoinMenu* store = engine::FindObjectOfType<PurchaseCoinMenu>();
    if (!store || !loader) return;
    store->onBack.RemoveAll(loader.get());
    store->onBack.Add(loader.get(), [loader] {
      if (SceneLoader* l = loader.get()) l->UnloadScenes();
    });
  });
}

// ---- developer buttons ----------------------------------------------------------------------

void CollectionMenu::OnDebugLock() {
  // OwnedList returns a reference, so this empties the player's real list. Marking it dirty and
  // rebuilding then brings the saved state and the rows in line.
  OwnedList().clear();
  if (UserItems* items = UserItems::instance()) items->SetDirty();
  Rebuild();
}

void CollectionMenu::OnDebugUnlock() {
  UnlockAll();
  Rebuild();
}

void CollectionMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("systemUI", systemUI)("purchaseDlgLoader", purchaseDlgLoader)("coinStoreLoader", coinStoreLoader);
  v("nextSceneName", nextSceneName);
}
