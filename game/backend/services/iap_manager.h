#pragma once
// IAPManager: the game's adapter to the store's in-app purchases. It initialises the store with
// the consumable products the "coin" showcases sell, answers product lookups (price texts,
// availability, receipts), starts purchases and keeps delivered purchases pending until the
// wallet has had the backend record them and confirms them. Every outcome reaches the one
// callback onProcessPurchase. The store is the stand-in of services/store; the manager is its
// listener and hands its answers on when the backend manager pumps it once per frame.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/store/store.h"

class PriceObj;

enum class PurchaseResult : int { None = 0, Fail = 1, UnknownItem = 2, Pending = 3, Success = 4 };

struct IAPResult {
  std::optional<svc::store::Product> product;
  PurchaseResult result = PurchaseResult::None;
};

// Delivered purchases not yet confirmed, by product id.
using IAPPedingProduct = std::map<std::string, svc::store::Product>;

class IAPManager : public svc::store::StoreListener {
 public:
  using Product = svc::store::Product;

  std::function<void(const IAPResult&)> onProcessPurchase;
  bool isInitializeFailed = false;
  // Why the last initialisation failed (none while it has not).
  std::optional<svc::store::InitializationFailureReason> initializeFailureReason;
  IAPPedingProduct pendingProducts;
  std::vector<std::shared_ptr<PriceObj>> purchaseItems;

  static IAPManager& instance();

  void Initialize(const std::vector<std::shared_ptr<PriceObj>>& items);
  bool IsInitialized() const { return controller_ != nullptr && initialized_; }
  // None while the store is not initialised or has no such product.
  const Product* GetProduct(const std::string& productId) const;
  PriceObj* GetItemObj(const Product& product) const;
  std::string ToProductId(const std::string& displayItemId) const;
  void BuyProductID(const std::string& productId);
  void ConfirmPendingPurchase(const std::string& productId);
  void ConfirmPendingPurchase(const Product& product) { ConfirmPendingPurchase(product.id); }
  void RestorePurchases(std::function<void(bool)> callback);
  void DestoryItems();
  // Hands the store's due answers on; the backend manager calls it once per frame.
  void Update();
  // Back to a store never initialised (a restart of the game makes a new store session).
  void Reset();

  // ---- the store's listener ----
  void OnInitialized() override;
  void OnInitializeFailed(svc::store::InitializationFailureReason reason, const std::optional<std::string>& message) override;
  void ProcessPurchase(const Product& product) override;
  void OnPurchaseFailed(const Product* product, svc::store::PurchaseFailureReason reason) override;

 private:
  std::unique_ptr<svc::store::Store> controller_;
  bool initialized_ = false;
};

// The desktop build's store component; it has no operations and nothing uses it.
namespace Steam {
class SteamIAPManager {};
}  // namespace Steam
