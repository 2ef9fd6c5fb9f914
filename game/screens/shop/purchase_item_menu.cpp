/*
 * Carries one purchase at a time from Buy to Close. Buy records the price and the callback, then
 * branches: cash goes straight to BuyProcess, a count-up price first plays an advertisement, and
 * other prices ask for confirmation through SetQuantityDisplay. BuyProcess talks to the backend
 * and announces the gifts. An accepted purchase ends in Close, which frees the dialog for the next
 * one, raises onBack and answers the callback. Open is the way in for other screens: it loads the
 * dialog's scene if needed and hands the dialog to the caller.
 */
#include "game/screens/shop/purchase_item_menu.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/text/format.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/firebase_manager.h"
#include "game/backend/services/gs_money.h"
#include "game/backend/services/gs_showcase.h"
#include "game/core/localization_string.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/product_item_obj.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/ui_button_long_tap.h"

ENGINE_REGISTER_COMPONENT(PurchaseItemMenu, "PurchaseItemMenu");

using engine::Log;
using Gifts = std::vector<Gs2Data::GiftModel>;

namespace {
// Shared by the IsShowing check and the Show call, which must refer to the same advertisement.
constexpr const char* kRewardAd = "reward";
}

// The counter is optional. Without it the quantity stays at the one given to Buy.
void PurchaseItemMenu::Start() {
  UICollection* c = counter.get();
  if (!c) return;
  if (auto* up = c->Find<UIButtonLongTap>("countUp")) up->onLongTapped.Add(this, [this] { OnAddCount(1); });
  if (auto* down = c->Find<UIButtonLongTap>("countDown")) down->onLongTapped.Add(this, [this] { OnAddCount(-1); });
}

void PurchaseItemMenu::OnDestroy() {
  // A dialog taken away mid-purchase still answers its caller once.
  if (isPurchasing_) Close(false);
  SingletonBehaviour::OnDestroy();
}

engine::Routine PurchaseItemMenu::Open(engine::Ref<SceneLoader> loader, std::function<void(PurchaseItemMenu&)> use) {
  if (!loader) {
    Log::Error("PurchaseItemMenu.Open > no loader for the purchase dialog");
    co_return;
  }
  // A dialog that is already present is reused. Otherwise the wait below ends when the loaded
  // dialog registers itself, or when the loader is gone and it never will.
  if (!instance()) loader->LoadScenes();
  // Named first: GCC 12 destroys a capturing temporary in a co_await twice.
  engine::Until opened{[loader] { return !loader || instance() != nullptr; }};
  co_await opened;
  PurchaseItemMenu* menu = instance();
  if (!menu || !loader) co_return;
  // The old listener is removed first, as a reused dialog would otherwise gain one more unload
  // call with each opening. This must happen before use runs, because a Buy in there can close at
  // once and raise onBack.
  menu->onBack.RemoveAll(loader.get());
  menu->onBack.Add(loader.get(), [loader] {
    if (SceneLoader* l = loader.get()) l->UnloadScenes();
  });
  use(*menu);
}

// ---- starting -------------------------------------------------------------------------------

bool PurchaseItemMenu::Buy(PriceObj* price, std::function<void(bool)> callback, int startQuantity) {
  return Buy(price, std::move(callback), startQuantity, DisplaySettings{});
}

// True means the purchase was accepted, not that it succeeded; the outcome comes through the
// callback, possibly before Buy returns. A refused call answers its own callback with false and
// leaves a running purchase untouched.
bool PurchaseItemMenu::Buy(PriceObj* price, std::function<void(bool)> callback, int startQuantity,
                           DisplaySettings settings) {
  if (isPurchasing_) {
    Log::Warning("PurchaseItemMenu.Buy > a purchase is already running; this one is refused");
    if (callback) callback(false);
    return false;
  }
  if (!price || !price->GetConsumeActonBase()) {
    Log::Error("PurchaseItemMenu.Buy > no price to buy");
    if (callback) callback(false);
    return false;
  }
  // The state is complete before any branch starts, since a branch may reach Close immediately.
  isPurchasing_ = true;
  settings_ = settings;
  onResult = std::move(callback);
  priceObj = price;
  // SetQuantityDisplay ignores an unchanged quantity. Without this reset, a purchase of 1
  // following another purchase of 1 would show no dialog.
  quantity_ = 0;
  if (price->isConsumeCash()) {
    // For cash the quantity only reaches the log; the money service is given the price alone.
    quantity_ = startQuantity;
    buyRoutine_ = StartRoutine(BuyProcess());
  } else if (price->isConsumeCountUp()) {
    quantity_ = startQuantity;
    OnWatchAd();
  } else {
    SetQuantityDisplay(startQuantity);
  }
  return true;
}

// ---- confirmation ---------------------------------------------------------------------------

void PurchaseItemMenu::SetQuantityDisplay(int q) {
  // Also catches a tap on the counter at its limit, so the dialog is not closed and reopened for
  // nothing.
  if (q == quantity_ || !priceObj) return;
  quantity_ = q;
  UICollection* c = counter.get();
  // The counter appears only if at least two can be bought.
  if (c && priceObj->NbOfPurchasesCount() >= 2) {
    c->gameObject()->SetActive(true);
    c->SetText("count", q);
  }
  MessageDialog* dlg = messageDlg.get();
  if (!dlg) {
    Log::Error("PurchaseItemMenu.SetQuantityDisplay > no message dialog");
    Close(false);
    return;
  }
  if (dlg->IsOpen()) dlg->Close();

  GsShowcase::ConsumeActionBase* action = priceObj->GetConsumeActonBase();
  // A unit price of 30 and a quantity of 3 give a total of 90.
  const float total = action->consumeValue() * static_cast<float>(q);
  // A mission condition cannot be paid here. The dialog only states what is required, and its
  // single button ends the purchase with false.
  if (priceObj->GetConsumeActon<GsShowcase::ConsumeMissionAction>()) {
    const GsShowcase::Showcase* showcase = priceObj->productInfo.showcase();
    const std::string season = showcase ? LocalizationString::GetUIText(showcase->eventName) : std::string();
    dlg->SetActiveButtons({"ok"});
    dlg->message(engine::text::Format(LocalizationString::GetUIText("purchaseMenu_seasonLv"), season,
                                      action->GetConsumeString(total)));
    dlg->Display([this](const std::string&) { Close(false); });
    return;
  }
  const float owned = action->consumeItemRemainingValue();
  if (owned >= total) {
    const ProductItemObj* product = priceObj->GetRefProductItem();
    std::string itemName = product ? product->displayName() : priceObj->displayName();
    if (q > 1) itemName += engine::text::Format(" x{0}", q);
    dlg->SetActiveButtons({"yes", "no"});
    dlg->message(engine::text::Format(LocalizationString::GetUIText(confirmationMsgBuyKey), itemName,
                                      action->GetConsumeString(total)));
    dlg->Display([this](const std::string& b) { OnDlgButtonDown(b); });
    return;
  }
  // Not enough is owned: with 50 held against 90 the message names the missing 40. Lowering the
  // counter to 1 brings the total to 30, and the yes/no question returns.
  if (settings_.isShowCoinshop) dlg->SetActiveButtons({"charge", "ok"});
  else dlg->SetActiveButtons({"ok"});
  dlg->message(engine::text::Format(LocalizationString::GetUIText(confirmationMsgNotKey),
                                    action->GetConsumeString(total - owned)));
  dlg->Display([this](const std::string& b) { OnBuyNotCoinSelect(b); });
}

void PurchaseItemMenu::OnAddCount(int step) {
  // Once BuyProcess runs, the quantity is fixed, so that the amount confirmed, sent and logged
  // stays the same.
  if (!isPurchasing_ || !priceObj || buyRoutine_.running()) return;
  // The result is kept between 1 and the purchase limit: with a limit of 5, a step up from 5 gives
  // 6 and is set back to 5.
  int next = quantity_ + step;
  if (next < 1) next = 1;
  else if (next > priceObj->NbOfPurchasesCount()) next = priceObj->NbOfPurchasesCount();
  SetQuantityDisplay(next);
}

// Any answer other than "yes" counts as a refusal.
void PurchaseItemMenu::OnDlgButtonDown(const std::string& button) {
  if (button == "yes") buyRoutine_ = StartRoutine(BuyProcess());
  else Close(false);
}

void PurchaseItemMenu::OnBuyNotCoinSelect(const std::string& button) {
  // The purchase still counts as running while onCoinShop is raised, so a listener calling Buy
  // directly would be refused. The purchase is not resumed after charging; it has to be started
  // again.
  if (button == "charge") onCoinShop.Invoke();
  Close(false);
}

// ---- advertisement --------------------------------------------------------------------------

void PurchaseItemMenu::OnWatchAd() {
  AdManager* ads = AdManager::instance();
  if (!ads || ads->IsShowing(kRewardAd)) {
    Log::Warning("PurchaseItemMenu.OnWatchAd > no advertisement can be played now");
    Close(false);
    return;
  }
  // The advertisement may finish after this dialog has been destroyed, so the callback tests a
  // reference.
  engine::Ref<PurchaseItemMenu> self(this);
  ads->Show(kRewardAd, [self](bool rewarded) {
    if (PurchaseItemMenu* menu = self.get()) menu->OnAdComplated(rewarded);
  });
}

void PurchaseItemMenu::OnAdComplated(bool rewarded) {
  // A late answer for a purchase that has already been closed is dropped.
  if (!isPurchasing_) return;
  if (rewarded) buyRoutine_ = StartRoutine(BuyProcess());
  else Close(false);
}

// ---- buying ---------------------------------------------------------------------------------

engine::Routine PurchaseItemMenu::BuyProcess() {
  Gifts gifts;
  if (priceObj->isConsumeCash()) {
    // Starts as false, so a purchase whose callback never runs counts as failed. The callbacks may
    // write to these locals by reference because they live in the routine's frame while it is
    // suspended.
    bool success = false;
    std::function<void(bool, const Gifts&)> done = [&success, &gifts](bool ok, const Gifts& g) {
      success = ok;
      gifts = g;
    };
    co_await GsMoney::instance().Buy(done, priceObj);
    if (GsManager::IsError() || !success) {
      Close(false);
      co_return;
    }
  } else {
    // The showcase callback delivers gifts without a success flag, so failure is read from
    // GsManager alone.
    std::function<void(const Gifts&)> done = [&gifts](const Gifts& g) { gifts = g; };
    co_await GsShowcase::instance().Buy(done, priceObj, quantity_, std::nullopt);
    if (GsManager::IsError()) {
      Close(false);
      co_return;
    }
  }
  // An empty logName_ switches the logging off.
  if (!logName_.empty()) FirebaseManager::LogItemAcquired(logName_, quantity_, priceObj->productInfo.itemName);
  if (UISoundPlayer* se = purchaseSe.get()) se->Play();
  // Hidden already here, before Close does it again, so the counter does not stay up during the
  // gift popups.
  HideCounter();
  if (settings_.isUseResultMessage && giftDlg) {
    // Gifts are announced one after another, each popup waiting for the previous one to close. The
    // caller hears of the success only after the last.
    for (const Gs2Data::GiftModel& gift : gifts) {
      bool closed = false;
      giftDlg->Display([&closed] { closed = true; }, gift);
      co_await engine::Until{[&closed] { return closed; }};
    }
  }
  Close(true);
}

// ---- closing --------------------------------------------------------------------------------

void PurchaseItemMenu::HideCounter() {
  if (UICollection* c = counter.get()) c->gameObject()->SetActive(false);
}

void PurchaseItemMenu::Close(bool result) {
  HideCounter();
  // Cleared before onBack and the callback, because a Buy made from either would otherwise be
  // refused.
  isPurchasing_ = false;
  // Taken first: onBack or the callback may start the next purchase.
  auto callback = std::move(onResult);
  onResult = nullptr;
  // onBack may unload this dialog's scene. No member is read after it; the callback is called from
  // a local.
  onBack.Invoke();
  if (callback) callback(result);
}

// Only references, events and texts are listed. The state of a running purchase, such as the price
// and quantity, is set anew by Buy.
void PurchaseItemMenu::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("messageDlg", messageDlg)("giftDlg", giftDlg)("counter", counter)("purchaseSe", purchaseSe);
  v("onBack", onBack.calls)("onCoinShop", onCoinShop.calls);
  v("logName", logName_)("confirmationMsgBuyKey", confirmationMsgBuyKey)("confirmationMsgNotKey", confirmationMsgNotKey);
}
