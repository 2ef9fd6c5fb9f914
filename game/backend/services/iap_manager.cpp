/*
 * Connects the game's price entries to the platform store and reports the outcome of purchases
 * through one callback, onProcessPurchase. Initialize collects the sellable entries and starts the
 * store, which answers later through OnInitialized or OnInitializeFailed. A purchase runs from
 * BuyProductID to the store and comes back in ProcessPurchase, which keeps the product in
 * pendingProducts until ConfirmPendingPurchase settles it. Update has to be called regularly to
 * forward processing time to the store.
 */
#include "game/backend/services/iap_manager.h"

#include "engine/core/log.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "game/playerdata/price_obj.h"

IAPManager& IAPManager::instance() {
  static IAPManager manager;
  return manager;
}

void IAPManager::Initialize(const std::vector<std::shared_ptr<PriceObj>>& items) {
  if (IsInitialized()) return;
  // A failed earlier attempt may have left entries here; without clearing, a retry would list them
  // twice.
  DestoryItems();
  for (const auto& item : items)
    if (item && !item->contentsId().empty()) purchaseItems.push_back(item);
  // With nothing to sell no store is started, so no answer would arrive; the failure is flagged at
  // once instead.
  if (purchaseItems.empty()) {
    isInitializeFailed = true;
    return;
  }
  isInitializeFailed = false;
  initializeFailureReason.reset();
  std::vector<std::string> ids;
  for (const auto& item : purchaseItems) ids.push_back(item->contentsId());
  controller_ = std::make_unique<svc::store::Store>();
  // Cleared before the store starts, so that an answer given inside the call below is not
  // overwritten.
  initialized_ = false;
  controller_->Initialize(std::move(ids), this);
}

const IAPManager::Product* IAPManager::GetProduct(const std::string& productId) const {
  if (!IsInitialized()) return nullptr;
  return controller_->WithId(productId);
}

// The first entry with a matching contents id wins. The pointer is owned by purchaseItems, so do
// not keep it past DestoryItems or Reset.
PriceObj* IAPManager::GetItemObj(const Product& product) const {
  for (const auto& item : purchaseItems)
    if (item->contentsId() == product.id) return item.get();
  return nullptr;
}

// Only entries kept by Initialize can match; an unknown display item gives an empty string.
std::string IAPManager::ToProductId(const std::string& displayItemId) const {
  for (const auto& item : purchaseItems)
    if (item->productInfo.displayItemId == displayItemId) return item->contentsId();
  return {};
}

void IAPManager::BuyProductID(const std::string& productId) {
  if (IsInitialized()) {
    const Product* product = controller_->WithId(productId);
    if (product && product->availableToPurchase) {
      engine::Log::Info(engine::text::Format("Purchasing product asychronously: '{0}'", productId));
      controller_->InitiatePurchase(productId);
      // Leaves before the Fail report below, since the result of a started purchase arrives
      // through the store's callbacks.
      return;
    }
    engine::Log::Info("BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase");
  } else {
    engine::Log::Info("BuyProductID FAIL. Not initialized.");
  }
  if (onProcessPurchase) onProcessPurchase({std::nullopt, PurchaseResult::Fail});
}

void IAPManager::ConfirmPendingPurchase(const std::string& productId) {
  auto it = pendingProducts.find(productId);
  if (it == pendingProducts.end() || !controller_) return;
  controller_->ConfirmPendingPurchase(productId);
  // Once erased, a second confirm for the same id does nothing.
  pendingProducts.erase(it);
}

void IAPManager::RestorePurchases(std::function<void(bool)> callback) {
  if (!IsInitialized()) {
    engine::Log::Info("RestorePurchases FAIL. Not initialized.");
    if (callback) callback(false);
    return;
  }
  engine::Log::Info("RestorePurchases started ...");
  controller_->RestoreTransactions([callback](bool ok, const std::string& message) {
    if (ok) engine::Log::Info("This does not mean anything was restored, merely that the restoration process succeeded.");
    else engine::Log::Info("Restoration failed. > " + message);
    if (callback) callback(ok);
  });
}

void IAPManager::DestoryItems() { purchaseItems.clear(); }

void IAPManager::Update() {
  if (controller_) controller_->Update();
}

// Returns to the state before Initialize. The purchase callback is dropped too, so it must be set
// again before the next purchase.
void IAPManager::Reset() {
  controller_.reset();
  initialized_ = false;
  isInitializeFailed = false;
  initializeFailureReason.reset();
  pendingProducts.clear();
  purchaseItems.clear();
  onProcessPurchase = {};
}

void IAPManager::OnInitialized() {
  engine::Log::Info("OnInitialized: IAP PASS Success");
  // Must come before the restore: ProcessPurchase answers UnknownItem for redelivered products
  // while the manager is not initialized.
  initialized_ = true;
  isInitializeFailed = false;
  // The desktop and phone stores of this build are not the Apple one: restore at start, which
  // also redelivers what an earlier run left unconfirmed.
  controller_->RestoreTransactions([](bool ok, const std::string& message) {
    if (ok) engine::Log::Info("This does not mean anything was restored, merely that the restoration process succeeded.");
    else engine::Log::Info("Restoration failed. > " + message);
  });
}

void IAPManager::OnInitializeFailed(svc::store::InitializationFailureReason reason,
                                    const std::optional<std::string>& message) {
  engine::Log::Info("OnInitializeFailed InitializationFailureReason:" + svc::store::ToString(reason) + message.value_or(""));
  // A failure without a message is reported as failed too: the wallet's start-up would
  // otherwise wait for an answer that never comes.
  isInitializeFailed = true;
  initializeFailureReason = reason;
}

void IAPManager::ProcessPurchase(const Product& product) {
  if (IsInitialized() && controller_->WithId(product.id)) {
    engine::Log::Info(engine::text::Format("ProcessPurchase OK:{0}  > time:{1}", product.id, engine::Time::time()));
    // Stored before the callback runs, so the handler may call ConfirmPendingPurchase straight
    // away. Entries are keyed by product id, so a redelivery replaces the earlier one.
    pendingProducts[product.id] = product;
    if (onProcessPurchase) onProcessPurchase({product, PurchaseResult::Pending});
  } else {
    engine::Log::Info("ProcessPurchase NG (Unknown Item): " + product.id);
    if (onProcessPurchase) onProcessPurchase({std::nullopt, PurchaseResult::UnknownItem});
  }
}

// The product may be null, which logs an empty id. Listeners get Fail without a product, the same
// result as a refusal in BuyProductID.
void IAPManager::OnPurchaseFailed(const Product* product, svc::store::PurchaseFailureReason reason) {
  engine::Log::Info(engine::text::Format("OnPurchaseFailed: FAIL. Product: '{0}', PurchaseFailureReason: {1}",
                                         product ? product->id : std::string(), svc::store::ToString(reason)));
  if (onProcessPurchase) onProcessPurchase({std::nullopt, PurchaseResult::Fail});
}
