#pragma once
// The ownable and sellable kinds of catalogue entry. Designer data bound at run time to the
// backend (inventory model, shop price, exchanges); answers how many the player owns, whether it
// is unlocked, what it costs and how its count reads, and adds or spends it locally after the
// backend granted or took it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

#include "game/backend/core/gift_model.h"
#include "game/backend/services/gs_exchange.h"
#include "game/backend/services/gs_showcase.h"
#include "game/playerdata/collect_type.h"
#include "game/playerdata/item_collection.h"

class PriceObj;
class ModelTemplate;
namespace engine {
class SceneObject;
}

class ProductItemObj : public ItemCollectionObject {
 public:
  struct ProductInfo {
    std::string inventroyName;
    std::string itemName;
    int limit = 0;
    bool isInventoryItem = false;
  };

  bool isDisplayed = true;
  ProductInfo product;  // not saved

  bool isInventoryItem() const { return product.isInventoryItem; }
  std::string itemName() const override { return product.itemName; }

  virtual int Quantity() const { return 1; }
  virtual std::string equipmentPartName() const { return {}; }
  virtual PriceObj* price() const { return nullptr; }
  virtual bool isUnlocked() const { return !isInventoryItem(); }
  virtual void AddItem(int count, std::int64_t expiresAt, const std::string& transactionContext);
  virtual void ConsumeItem(int count) { (void)count; }
  virtual int NbOfItem() const { return 0; }
  virtual bool HaveExtra() const { return false; }
  virtual int LimitOfItem() const { return product.limit; }
  virtual std::int64_t CreateExpiresAt() const { return 0; }
  virtual std::string GetCountDisplayString(int count) const { return GetCountDisplayString(displayName(), count); }
  virtual std::string GetCountDisplayString(const std::string& name, int count) const;
  virtual std::string GetSimpleCountDisplayString(const std::string& name, int count) const {
    return GetCountDisplayString(name, count);
  }
  virtual GsExchange::EzRateModel* GetConsumeExchangeModel(GsExchange::ExchangeType type) const;
  virtual GsExchange::EzRateModel* GetConsumeExchangeBodyModel() const;
  virtual GsExchange::EzRateModel* GetAcquireExchangeBodyModel() const;
  virtual GsExchange::EzRateModel* GetExchangeCoins() const { return nullptr; }

  using CreatedCallback = std::function<void(engine::SceneObject*)>;
  // A copy of the entry's model, handed to the callback once it exists; kinds without a model
  // report none at once.
  virtual void LoadModel(CreatedCallback onCreated) const;
  // A pooled copy of the model placed at the position; kinds without a pool report none.
  virtual void Spawn(CreatedCallback onCreated, engine::Vector3 position, engine::Quaternion rotation) const;
  // Makes copies ahead of their first spawn; nothing for kinds without a pool.
  virtual void Preload(std::function<void()> onDone, int count) const {
    (void)onDone;
    (void)count;
  }

  // Slot 13 with the entry's own expiry.
  void AddItem(int count, const std::string& transactionContext) { AddItem(count, CreateExpiresAt(), transactionContext); }
  std::optional<Gs2Data::GiftModel> GetExchangeConsumeGift() const;
  std::string displayNameAndPartName() const;
  bool IsDisplayedNew() const;
  GsShowcase::Showcase* showcase() const;
  bool IsSale() const;

  static ProductItemObj* FindByInventoryItemName(const ItemCollection* collection, const std::string& itemName);
  static ProductItemObj* FindByInventoryItemName(const std::string& inventoryName, const std::string& itemName);
  static ItemCollection* GetCollectionByInventory(const std::string& inventoryName);
  static std::string GetInventoryByType(CollectType type);

  template <class V> void Fields(V& v) {
    ItemCollectionObject::Fields(v);
    v("isDisplayed", isDisplayed);
  }
  RecordJson::ReadResult LoadFields(const RecordJson::Json& j) override { return LoadAs(*this, j); }

 protected:
  // The analytics event of an acquired item; nothing for an empty context.
  void SendAcquired(int count, const std::string& transactionContext) const;
  PriceObj* FindPrice(int showcaseType) const;
  // One copy of an addressable model through the asset instances (released with the copy).
  static void InstantiateModel(const ModelTemplate& model, const std::string& entryId, CreatedCallback onCreated);
};
