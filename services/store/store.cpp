/*
 * Simulates a store whose answers are closures queued by Later and run by Update once their time
 * has come. A successful purchase is charged first, which signs a receipt and adds an entry to the
 * pending file, and only then delivered to the listener. Confirming removes the entry; a
 * successful initialisation delivers whatever the file still holds. Settings, scripted outcomes
 * and counters live in one process-wide Script, through which StoreControl also reaches the
 * running store.
 */
#include "services/store/store.h"

#include <algorithm>
#include <deque>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "services/backend/crypto.h"
#include "services/backend/receipt.h"

namespace svc::store {

namespace {

using Json = nlohmann::json;
constexpr const char* kPendingFile = "store_pending.json";

// A charged purchase the game has not confirmed yet.
struct Charged {
  std::string productId;
  std::string transactionId;
  std::string receipt;
};

struct Script {
  std::int64_t latencyMs = 0;
  // Unset means not loaded yet. An empty list counts as loaded and is not read again.
  std::optional<std::vector<ProductDefinition>> products;
  InitOutcome init = InitOutcome::Success;
  std::deque<PurchaseOutcome> purchases;
  std::vector<std::string> deferred;  // product ids held back by Pending
  std::string keyId;
  std::string privateKey;
  // True once a load was tried or a key was set, so it does not promise that privateKey holds a
  // key.
  bool keyLoaded = false;
  int purchaseCount = 0;
  int confirmedCount = 0;
  // Not owned; the store's destructor clears it.
  Store* running = nullptr;
};

Script& S() {
  static Script script;
  return script;
}

const std::vector<ProductDefinition>& Definitions() {
  if (!S().products) {
    std::vector<ProductDefinition> list;
    // The object test has to come before the lookup, since a string key on an array or scalar
    // throws. A missing "products" gives null, and the list stays empty.
    if (auto j = engine::Resources::LoadJson("store/products.json"); j && j->is_object() && (*j)["products"].is_array())
      for (const auto& p : (*j)["products"])
        if (p.is_object())
          list.push_back({p.value("id", std::string()), p.value("price", 0.0), p.value("priceText", std::string())});
    S().products = std::move(list);
  }
  return *S().products;
}

std::vector<Charged> ReadCharged() {
  std::vector<Charged> out;
  auto content = engine::AtomicFile::Read(engine::DataFolder::File(kPendingFile));
  // No file is the normal state before the first purchase, so a failed read means nothing pending
  // and logs nothing.
  if (!content.ok()) return out;
  // With exceptions off, bad JSON gives a discarded value, which the array test below turns away.
  auto j = Json::parse(content.data, nullptr, false);
  if (!j.is_array()) {
    engine::Log::Warning("Store: the pending purchases file is unreadable; it is set aside");
    engine::AtomicFile::SetAside(engine::DataFolder::File(kPendingFile));
    return out;
  }
  for (const auto& e : j)
    if (e.is_object())
      out.push_back({e.value("productId", std::string()), e.value("transactionId", std::string()), e.value("receipt", std::string())});
  return out;
}

// Replaces the whole list, so callers read it, change it and write it back.
void WriteCharged(const std::vector<Charged>& list) {
  Json j = Json::array();
  for (const auto& c : list) j.push_back({{"productId", c.productId}, {"transactionId", c.transactionId}, {"receipt", c.receipt}});
  engine::AtomicFile::Write(engine::DataFolder::File(kPendingFile), j.dump(), {false, 0600});
}

void EnsureKey() {
  if (S().keyLoaded) return;
  // Set before the attempt, so a missing or bad key file is tried once and not again for each
  // receipt.
  S().keyLoaded = true;
  auto settings = engine::Resources::LoadJson("settings.json");
  std::string file;
  if (settings && settings->is_object() && (*settings)["store"].is_object())
    file = (*settings)["store"].value("signingKeyFile", std::string());
  if (file.empty()) return;
  auto path = engine::Resources::contentRoot() / file;
  StoreControl::LoadSigningKey(path.string());
}

std::string SignedReceipt(const std::string& transactionId, const std::string& productId) {
  // Has to run before the next line copies the key id into the receipt.
  EnsureKey();
  // The signature covers the message built from r, so the JSON below must carry these same values;
  // a second clock reading for purchasedAt could make the two disagree.
  backend::Receipt r{transactionId, productId, S().keyId, engine::Clock::NowUnixMillis(), {}};
  auto sig = S().privateKey.empty() ? std::nullopt : backend::crypto::Ed25519Sign(S().privateKey, backend::ReceiptMessage(r));
  if (!sig) engine::Log::Warning("Store: no signing key; the receipt is unsigned");
  Json j = Json::object();
  j["transactionId"] = transactionId;
  j["productId"] = productId;
  j["purchasedAt"] = r.purchasedAt;
  j["keyId"] = r.keyId;
  j["signature"] = backend::crypto::B64Encode(sig.value_or(std::string(64, '\0')));
  return j.dump();
}

// The charge is written to the file before the caller delivers it, so a run that ends in between
// still finds it at the next initialisation.
Charged Charge(const std::string& productId) {
  Charged c{productId, "tx-" + backend::crypto::RandomHex(12), {}};
  c.receipt = SignedReceipt(c.transactionId, productId);
  auto list = ReadCharged();
  list.push_back(c);
  WriteCharged(list);
  return c;
}

}  // namespace

std::string ToString(InitializationFailureReason reason) {
  switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
    case InitializationFailureReason::NoProductsAvailable: return "NoProductsAvailable";
    case InitializationFailureReason::AppNotKnown: return "AppNotKnown";
  }
  return "Unknown";
}

std::string ToString(PurchaseFailureReason reason) {
  static const char* kNames[] = {"PurchasingUnavailable", "ExistingPurchasePending", "ProductUnavailable", "SignatureInvalid",
                                 "UserCancelled",         "PaymentDeclined",         "DuplicateTransaction", "Unknown"};
  const int i = static_cast<int>(reason);
  // The table follows the enum's numeric order, so 5 gives PaymentDeclined. A new reason needs a
  // name at its index and a higher bound.
  return i >= 0 && i < 8 ? kNames[i] : "Unknown";
}

Store::~Store() {
  // A newer store may have registered since; only its own registration is removed.
  if (S().running == this) S().running = nullptr;
}

void Store::Later(std::function<void()> run) {
  // The latency is added when the answer is queued, so changing it later does not move answers
  // already waiting.
  due_.push_back({engine::Clock::NowUnixMillis() + S().latencyMs, std::move(run)});
}

void Store::Update() {
  S().running = this;
  const std::int64_t now = engine::Clock::NowUnixMillis();
  // Answers run in the order they were made; one may schedule further answers.
  std::vector<Due> ready;
  // Due answers are moved out before any of them runs, because a callback may call Later, and a
  // push into due_ during this loop would invalidate the iterator. An answer queued by a callback
  // therefore waits for the next Update, even with no latency.
  for (auto it = due_.begin(); it != due_.end();) {
    if (it->at <= now) {
      ready.push_back(std::move(*it));
      it = due_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& d : ready) d.run();
}

void Store::Initialize(std::vector<std::string> productIds, StoreListener* listener) {
  listener_ = listener;
  S().running = this;
  // Read now, so an outcome scripted after this call applies to the next initialisation.
  const InitOutcome outcome = S().init;
  Later([this, productIds = std::move(productIds), outcome] {
    if (!listener_) return;
    switch (outcome) {
      case InitOutcome::NoAnswer: return;
      case InitOutcome::Fail:
        listener_->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable, "The store is not available.");
        return;
      case InitOutcome::FailWithoutMessage:
        listener_->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable, std::nullopt);
        return;
      case InitOutcome::Success: break;
    }
    // Starts afresh so that a second initialisation does not list products twice.
    products_.clear();
    // Products come out in the order requested, and ids without a definition are dropped. With a,
    // b requested and only b defined, the initialisation succeeds with b alone.
    for (const auto& id : productIds)
      for (const auto& d : Definitions())
        if (d.id == id) products_.push_back({d.id, true, d.price, d.priceText, {}, {}});
    if (products_.empty()) {
      listener_->OnInitializeFailed(InitializationFailureReason::NoProductsAvailable, "No products are available.");
      return;
    }
    // Set before the callback, so the listener already sees an initialised store.
    initialized_ = true;
    listener_->OnInitialized();
    DeliverPending();
  });
}

// The pointer goes into products_ and is invalid once another initialisation rebuilds the list.
const Product* Store::WithId(const std::string& productId) const {
  for (const auto& p : products_)
    if (p.id == productId) return &p;
  return nullptr;
}

void Store::DeliverPending() {
  for (const auto& c : ReadCharged()) DeliverPurchase(c.productId, c.transactionId, c.receipt);
}

void Store::DeliverPurchase(const std::string& productId, const std::string& transactionId, const std::string& receipt) {
  Product p;
  // A purchase left from an earlier run may name a product that is no longer listed; it is still
  // delivered, with just its id, receipt and transaction id filled in.
  if (const Product* known = WithId(productId)) p = *known;
  else p.id = productId;
  p.receipt = receipt;
  p.transactionID = transactionId;
  // Captures the product by value, since products_ may be rebuilt before the answer runs.
  Later([this, p] {
    if (listener_) listener_->ProcessPurchase(p);
  });
}

void Store::InitiatePurchase(const std::string& productId) {
  const Product* product = initialized_ ? WithId(productId) : nullptr;
  if (!product) {
    const auto reason = initialized_ ? PurchaseFailureReason::ProductUnavailable : PurchaseFailureReason::PurchasingUnavailable;
    Later([this, reason] {
      // There is no known product to report here, so listeners must accept a null pointer.
      if (listener_) listener_->OnPurchaseFailed(nullptr, reason);
    });
    return;
  }
  ++S().purchaseCount;
  PurchaseOutcome outcome = PurchaseOutcome::Success;
  // Each purchase of a known product uses up one scripted outcome. With just Cancel queued, the
  // first is cancelled and the second succeeds.
  if (!S().purchases.empty()) {
    outcome = S().purchases.front();
    S().purchases.pop_front();
  }
  Product p = *product;
  switch (outcome) {
    case PurchaseOutcome::NoAnswer: return;
    // Nothing is charged or written yet; only the id is kept, until ApprovePending.
    case PurchaseOutcome::Pending: S().deferred.push_back(productId); return;
    case PurchaseOutcome::Cancel:
    case PurchaseOutcome::Failure: {
      const auto reason = outcome == PurchaseOutcome::Cancel ? PurchaseFailureReason::UserCancelled
                                                             : PurchaseFailureReason::PaymentDeclined;
      // The listener gets a pointer to the closure's own copy, which is destroyed when Update
      // ends, so it must not keep it.
      Later([this, p, reason] {
        if (listener_) listener_->OnPurchaseFailed(&p, reason);
      });
      return;
    }
    case PurchaseOutcome::Success: break;
  }
  const Charged c = Charge(productId);
  DeliverPurchase(c.productId, c.transactionId, c.receipt);
}

void Store::ConfirmPendingPurchase(const std::string& productId) {
  auto list = ReadCharged();
  // Finds the oldest charge for the product. If it was bought twice, one call confirms the first
  // and the second stays pending.
  auto it = std::find_if(list.begin(), list.end(), [&](const Charged& c) { return c.productId == productId; });
  if (it == list.end()) return;
  list.erase(it);
  WriteCharged(list);
  ++S().confirmedCount;
}

void Store::RestoreTransactions(std::function<void(bool, const std::string&)> callback) {
  Later([this, callback = std::move(callback)] {
    // Tested when the answer runs, not when restore is called, so a restore queued right after
    // Initialize can still succeed.
    if (!initialized_) {
      if (callback) callback(false, "Not initialized.");
      return;
    }
    if (callback) callback(true, "");
  });
}

void StoreControl::Reset() {
  // This also forgets the running store, which registers again at its next Update or Initialize.
  S() = Script{};
  std::error_code ec;
  // The error_code overload reports a failed removal instead of throwing.
  std::filesystem::remove(engine::DataFolder::File(kPendingFile), ec);
}
void StoreControl::SetLatencyMillis(std::int64_t ms) { S().latencyMs = ms; }
void StoreControl::SetProducts(std::vector<ProductDefinition> products) { S().products = std::move(products); }
void StoreControl::SetInitOutcome(InitOutcome outcome) { S().init = outcome; }
void StoreControl::ScriptPurchases(std::vector<PurchaseOutcome> outcomes) {
  S().purchases.assign(outcomes.begin(), outcomes.end());
}
void StoreControl::ApprovePending() {
  // The list is emptied before charging, so a second call does not charge the same purchases
  // again.
  auto deferred = std::move(S().deferred);
  S().deferred.clear();
  for (const auto& id : deferred) {
    const Charged c = Charge(id);
    // The running store delivers it now; otherwise the next initialisation does.
    if (S().running && S().running->initialized()) S().running->DeliverPurchase(c.productId, c.transactionId, c.receipt);
  }
}
void StoreControl::SetSigningKey(std::string keyId, std::string privateKey) {
  S().keyId = std::move(keyId);
  S().privateKey = std::move(privateKey);
  // Keeps EnsureKey from replacing this key with the one named in the settings.
  S().keyLoaded = true;
}
bool StoreControl::LoadSigningKey(const std::string& path) {
  auto content = engine::AtomicFile::Read(path);
  // A failed read gives null and bad JSON a discarded value; neither is an object, so both end at
  // the single check below.
  auto j = content.ok() ? Json::parse(content.data, nullptr, false) : Json();
  auto key = j.is_object() ? backend::crypto::B64Decode(j.value("privateKey", std::string())) : std::nullopt;
  // Returns before SetSigningKey, so a key set earlier stays in use.
  if (!key || key->size() != 32) {
    engine::Log::Warning("Store: the signing key file is unreadable: " + path);
    return false;
  }
  SetSigningKey(j.value("keyId", std::string()), *key);
  return true;
}
int StoreControl::purchaseCount() { return S().purchaseCount; }
int StoreControl::confirmedCount() { return S().confirmedCount; }
// Counts from the file, so charges left by an earlier run are included.
int StoreControl::pendingCount() { return static_cast<int>(ReadCharged().size()); }

}  // namespace svc::store
