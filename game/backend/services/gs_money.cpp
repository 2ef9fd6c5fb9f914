/*
 * Brings the store up with the real-money prices of the coin showcases, keeps the player's coin
 * balance in UserGs2 and carries a store purchase through to the backend. Buy and ProcessPurchase
 * are separate routines joined by member flags: Buy raises isBuyProcess and hands the product to
 * the store, whose answer starts ProcessPurchase through OnIAPPurchase; that routine clears the
 * flag and leaves its outcome in isBuySucesss and buyGifts for Buy to report. isPurchaseBusy keeps
 * the processing to one purchase at a time. The showcases need their price entries before
 * Initalize runs, or it finds nothing to sell.
 */
#include "game/backend/services/gs_money.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/gs_showcase.h"
#include "game/core/localization_string.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/user_gs2.h"

namespace {

// Each level is checked for its kind before it is read, so a missing key, a wrong type, zero or a
// negative number all end in the fallback.
double StoreTimeoutSetting(double fallback) {
  auto settings = engine::Resources::LoadJson("settings.json");
  if (!settings || !settings->is_object()) return fallback;
  auto store = settings->find("store");
  if (store == settings->end() || !store->is_object()) return fallback;
  auto t = store->find("initializeTimeoutSeconds");
  return t != store->end() && t->is_number() && t->get<double>() > 0 ? t->get<double>() : fallback;
}

// The store's products: every real-money price of the "coin" showcases, highest priority first.
std::vector<std::shared_ptr<PriceObj>> CashPrices() {
  std::vector<std::shared_ptr<PriceObj>> out;
  for (GsShowcase::Showcase* s : GsShowcase::instance().GetShowcases(GsShowcase::ShowcaseType::Coin, true))
    for (const auto& p : s->priceItems)
      if (p && p->isConsumeCash()) out.push_back(p);
  return out;
}

}  // namespace

GsMoney& GsMoney::instance() {
  static GsMoney money;
  return money;
}

engine::Routine GsMoney::Initalize() {
  IAPManager& iap = IAPManager::instance();
  // The handler is set before Initialize because the store can hand over purchases left pending by
  // an earlier run as soon as it is up.
  iap.onProcessPurchase = [this](const IAPResult& r) { OnIAPPurchase(r); };
  bool hasStore = true;
  if (!iap.IsInitialized()) {
    engine::Log::Info("GsMoney IAP初期化");
    co_await engine::NextFrame{};
    auto prices = CashPrices();
    if (prices.empty()) {
      // Nothing sold for real money: the game runs without the coin store rather than
      // restarting at every start.
      engine::Log::Warning("GsMoney: no coin offer has a store price; the coin store is off");
      hasStore = false;
    } else {
      iap.Initialize(prices);
    }
  }
  const double timeout = StoreTimeoutSetting(initializeTimeout);
  // Unscaled time keeps the limit independent of the game's time scale: started at 12.0 with a
  // timeout of 30, the wait gives up at 42.0.
  const double started = engine::Time::unscaledTimeAsDouble();
  while (hasStore) {
    if (iap.IsInitialized()) break;
    // This one failure lets the game go on without the store; other failures restart it.
    if (iap.isInitializeFailed && iap.initializeFailureReason == svc::store::InitializationFailureReason::NoProductsAvailable) {
      engine::Log::Warning("GsMoney: the store sells none of the coin offers; the coin store is off");
      break;
    }
    const bool timedOut = engine::Time::unscaledTimeAsDouble() - started >= timeout;
    if (iap.isInitializeFailed || timedOut) {
      if (timedOut) engine::Log::Warning("GsMoney: the store did not answer in time");
      const std::string assertMsg = "IAPManager.InitializeFailed";
      OnError(LocalizationString::GetUIText("networkErrorToTitle"), assertMsg, GsErrorAction::Restart);
      co_return;
    }
    co_await engine::NextFrame{};
  }
  if (isDataDirty() && !isNewUser()) {
    engine::Log::Info("GsMoney 所持コイン取得");
    co_await UpdateCoin();
  }
}

engine::Routine GsMoney::Get(std::function<void(const GsJson&)> onResult) {
  std::function<void(const GsJson&)> onWallet = [onResult](const GsJson& r) {
    if (onResult) onResult(r.value("Item", GsJson::object()));
  };
  Starter start = [](svc::backend::CallOptions o) {
    return gs2()->money().getWallet({{"namespaceName", GsSetting::commonNamespaceName}, {"slot", Slot}}, std::move(o));
  };
  co_await Send(start, true, onWallet);
}

engine::Routine GsMoney::UpdateCoin() {
  std::function<void(const GsJson&)> onWallet = [this](const GsJson& w) { OnUpdateCoin(w); };
  co_await Get(onWallet);
}

void GsMoney::OnUpdateCoin(const GsJson& wallet) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return;
  gs2->coinBreakdown.Slot = wallet.value("Slot", Slot);
  gs2->coinBreakdown.Paid = wallet.value("Paid", 0);
  gs2->coinBreakdown.Free = wallet.value("Free", 0);
  gs2->coinBreakdown.UpdatedAt = wallet.value("UpdatedAt", std::int64_t(0));
  // The spendable total is paid plus free, so 300 paid and 120 free give 420.
  gs2->coin.value(gs2->coinBreakdown.Paid + gs2->coinBreakdown.Free);
  gs2->SetDirty();
}

engine::Routine GsMoney::Buy(std::function<void(bool, const std::vector<Gs2Data::GiftModel>&)> complateCallback,
                             PriceObj* priceObj) {
  buyGifts.clear();
  while (isPurchaseBusy) {
    if (isError()) co_return;
    co_await engine::NextFrame{};
  }
  const std::string productId = priceObj ? IAPManager::instance().ToProductId(priceObj->productInfo.displayItemId) : std::string();
  busyCount(busyCount() + 1);
  // The flags are set before the store is called, so an answer arriving within that call is not
  // overwritten.
  isBuyProcess = true;
  isBuySucesss = false;
  IAPManager::instance().BuyProductID(productId);
  while (isBuyProcess) {
    if (isError()) co_return;
    co_await engine::NextFrame{};
  }
  busyCount(busyCount() - 1);
  if (complateCallback) complateCallback(isBuySucesss, buyGifts);
}

void GsMoney::OnIAPPurchase(const IAPResult& result) {
  if (GsManager* m = manager()) m->StartTask(ProcessPurchase(result));
}

engine::Routine GsMoney::ProcessPurchase(IAPResult result) {
  engine::Log::Info("GsMoney.ProcessPurchase...");
  while (isPurchaseBusy) co_await engine::NextFrame{};
  isPurchaseBusy = true;
  // A result that is not Pending or has no product ends here; isBuySucesss is still false, so a
  // waiting Buy reports failure.
  if (result.result != PurchaseResult::Pending || !result.product) {
    isPurchaseBusy = false;
    isBuyProcess = false;
    co_return;
  }
  const IAPManager::Product product = *result.product;
  PriceObj* item = IAPManager::instance().GetItemObj(product);
  if (!item) {
    const std::string assertMsg = "Not Found Item > " + product.id;
    OnError(LocalizationString::GetUIText("networkErrorToTitle"), assertMsg, GsErrorAction::Restart);
    co_return;
  }
  std::function<void(const std::vector<Gs2Data::GiftModel>&)> onGifts = [this](const std::vector<Gs2Data::GiftModel>& g) {
    buyGifts = g;
  };
  // The receipt travels as a config entry of the showcase purchase, which is how the backend gets
  // it to record.
  GsUtility::EzConfig receipt;
  receipt.Key = "receipt";
  receipt.Value = product.receipt;
  std::optional<GsShowcase::Config> config(std::in_place);
  config->push_back(receipt);
  GsManager* m = manager();
  if (!m) co_return;
  engine::RoutineHandle buy = m->StartTask(GsShowcase::instance().Buy(onGifts, item, 1, std::move(config)));
  co_await buy;
  // A failure leaves the purchase pending with the store: it comes again at the next start.
  if (isError()) co_return;
  IAPManager::instance().ConfirmPendingPurchase(product.id);
  isPurchaseBusy = false;
  // Nothing suspends between these flag changes, so Buy cannot resume and see isBuyProcess cleared
  // while isBuySucesss is still false.
  isBuyProcess = false;
  isBuySucesss = true;
  engine::Log::Info("GsMoney.ProcessPurchase...Finish");
}

// Ends a purchase without success: Buy's wait stops and it reports the false it set at its start.
void GsMoney::BuyFailure() {
  isPurchaseBusy = false;
  isBuyProcess = false;
}
