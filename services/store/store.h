#pragma once
// The platform store's in-app purchases, as a scripted stand-in. The game initialises it with
// the ids of the consumable products it sells and hands it a listener; every answer (the
// initialisation, a purchase, a failure, a restore) comes later, after the configured latency
// on the engine clock, from Update, which the game calls once per frame. A purchase that the
// game has not confirmed stays pending: it is kept in the data folder and delivered again after
// the next initialisation, as real stores do after a restart. Receipts are signed with the
// store's signing key (Ed25519), so that the backend's receipt check accepts them and refuses
// anything forged. Tests and the main job script the outcomes through StoreControl. Main thread
// only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace svc::store {

enum class InitializationFailureReason { PurchasingUnavailable = 0, NoProductsAvailable = 1, AppNotKnown = 2 };
enum class PurchaseFailureReason {
  PurchasingUnavailable = 0,
  ExistingPurchasePending = 1,
  ProductUnavailable = 2,
  SignatureInvalid = 3,
  UserCancelled = 4,
  PaymentDeclined = 5,
  DuplicateTransaction = 6,
  Unknown = 7,
};
std::string ToString(InitializationFailureReason reason);
std::string ToString(PurchaseFailureReason reason);

// One product as the store shows it.
struct Product {
  std::string id;
  bool availableToPurchase = false;
  double localizedPrice = 0;
  std::string localizedPriceString;
  // The signed receipt of the purchase being delivered; empty otherwise.
  std::string receipt;
  std::string transactionID;
};

// A product the store sells: its id, price and price text.
struct ProductDefinition {
  std::string id;
  double price = 0;
  std::string priceText;
};

class StoreListener {
 public:
  virtual ~StoreListener() = default;
  virtual void OnInitialized() = 0;
  // message: none when the store gave no text.
  virtual void OnInitializeFailed(InitializationFailureReason reason, const std::optional<std::string>& message) = 0;
  // A purchase to process; the store keeps it pending until it is confirmed.
  virtual void ProcessPurchase(const Product& product) = 0;
  virtual void OnPurchaseFailed(const Product* product, PurchaseFailureReason reason) = 0;
};

// The store of one run of the game.
class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();
  // Starts the initialisation with these product ids; the listener must outlive the store.
  void Initialize(std::vector<std::string> productIds, StoreListener* listener);
  bool initialized() const { return initialized_; }
  const std::vector<Product>& products() const { return products_; }
  const Product* WithId(const std::string& productId) const;
  void InitiatePurchase(const std::string& productId);
  // Completes a pending purchase of the product; nothing when none is pending.
  void ConfirmPendingPurchase(const std::string& productId);
  // The store's restore of earlier transactions; consumables are not restored (unconfirmed
  // ones come again at initialisation). The callback gets (success, message).
  void RestoreTransactions(std::function<void(bool, const std::string&)> callback);
  // Delivers the answers that are due.
  void Update();
  // Hands one charged purchase to the listener (after the latency).
  void DeliverPurchase(const std::string& productId, const std::string& transactionId, const std::string& receipt);

 private:
  struct Due {
    std::int64_t at = 0;
    std::function<void()> run;
  };
  void Later(std::function<void()> run);
  void DeliverPending();

  StoreListener* listener_ = nullptr;
  bool initialized_ = false;
  std::vector<Product> products_;
  std::vector<Due> due_;
};

// What the next initialisation or purchase does.
enum class InitOutcome { Success, Fail, FailWithoutMessage, NoAnswer };
enum class PurchaseOutcome { Success, Cancel, Pending, Failure, NoAnswer };

class StoreControl {
 public:
  // Back to the defaults: the products of content/store/products.json, no latency, every
  // initialisation and purchase succeeds, nothing pending (the pending file is removed).
  static void Reset();
  static void SetLatencyMillis(std::int64_t ms);
  static void SetProducts(std::vector<ProductDefinition> products);
  static void SetInitOutcome(InitOutcome outcome);
  // Outcomes of the next purchases, in order; the default afterwards is Success.
  static void ScriptPurchases(std::vector<PurchaseOutcome> outcomes);
  // The purchases held back with Pending are charged now: the running store delivers them.
  static void ApprovePending();
  // The key receipts are signed with (key id, raw 32-byte Ed25519 seed).
  static void SetSigningKey(std::string keyId, std::string privateKey);
  // Reads {"keyId", "privateKey" (base64)} from a file; false (logged) when unreadable.
  static bool LoadSigningKey(const std::string& path);
  static int purchaseCount();
  static int confirmedCount();
  // Purchases charged and not yet confirmed.
  static int pendingCount();
};

}  // namespace svc::store
