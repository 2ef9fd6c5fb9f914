#pragma once
// Items and currencies (coins, tickets, experience, tips, pieces, gems, activity points), and
// throwable toys.
#include <cstdint>
#include <functional>
#include <string>

#include "game/playerdata/collect_type.h"
#include "game/playerdata/model_template.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/throw_item.h"
#include "game/playerdata/user_items.h"

class ItemObj : public ProductItemObj {
 public:
  enum class ItemType : int { None = 0, Coin = 1, Ticket = 2, Exp = 3, Tip = 4, Piece = 5, Gem = 6, ActivityPoint = 7 };
  static constexpr const char* paidCoinId = "xPwb9y78";

  ItemType itemType = ItemType::None;
  std::string _name;
  std::string _desc;
  std::string countDisplayText;  // a format whose "{0}" is the count
  std::string icon;
  int quantity = 1;
  int availableHours = 0;
  bool is24HourUnit = false;

  std::string displayName() const override { return Localized(LocalizeKey::Item, _name); }
  std::string displaySprite() const override { return icon; }
  std::string displayDescription() const override { return Localized(LocalizeKey::Item, _desc, {}); }
  int Quantity() const override { return quantity; }
  PriceObj* price() const override;
  void AddItem(int count, std::int64_t expiresAt, const std::string& transactionContext) override;
  using ProductItemObj::AddItem;
  void ConsumeItem(int count) override;
  int NbOfItem() const override;
  bool HaveExtra() const override;
  int LimitOfItem() const override { return itemType == ItemType::Piece ? 100 : product.limit; }
  std::int64_t CreateExpiresAt() const override;
  std::string GetCountDisplayString(const std::string& name, int count) const override;
  using ProductItemObj::GetCountDisplayString;
  std::string GetSimpleCountDisplayString(const std::string& name, int count) const override;
  GsExchange::EzRateModel* GetExchangeCoins() const override;

  bool IsCurrency() const {
    return itemType == ItemType::Coin || itemType == ItemType::Exp || itemType == ItemType::Tip || itemType == ItemType::Gem;
  }
  UserItems::ItemData* itemData() const;

  static ItemObj* Find(const std::string& id);
  static ItemObj* FindByInventoryItemName(const std::string& itemName);

  template <class V> void Fields(V& v) {
    ProductItemObj::Fields(v);
    v("itemType", itemType);
    v("_name", _name);
    v("_desc", _desc);
    v("countDisplayText", countDisplayText);
    v("icon", icon);
    v("quantity", quantity);
    v("availableHours", availableHours);
    v("is24HourUnit", is24HourUnit);
  }
  RecordJson::ReadResult LoadFields(const RecordJson::Json& j) override { return LoadAs(*this, j); }
};

class ToyObj : public ProductItemObj {
 public:
  using UsageType = ThrowItem::UsageType;

  // A throw item made from a toy, with the collection it came from (toys from the bag, field
  // items from item boxes).
  class ToyThrowItem : public ThrowItem {
   public:
    ToyThrowItem() = default;
    ToyThrowItem(CollectType type, ToyObj* toy, int stockCount) : type(type), toy(toy) { this->stockCount = stockCount; }

    CollectType type = CollectType::Toy;
    ToyObj* toy = nullptr;

    // Has the networking layer make the toy at its appear point (networkCreate), then waits up
    // to 10 s for the copy under `newSyncId` to be ready and hands it over (none after 10 s).
    engine::Routine Create(CreatedCallback onCreated, int32_t newSyncId, bool isMine, engine::Vector3 position,
                           engine::Quaternion rotation) override;
    UsageType usageType() const override { return toy ? toy->usageType : UsageType::Throw; }
    std::string throwIcon() const override { return toy ? toy->displaySprite() : std::string(); }

    // How long a created toy is waited for, in real (unscaled) seconds.
    static constexpr float kCreateTimeout = 10.0f;

    // The copy under the agreed sync id once it is ready for the lift, else none.
    using ReadyToy = std::function<engine::SceneObject*()>;
    // The networking layer's part of Create, set when that layer is loaded: starts making the
    // toy of that kind under `syncId` at the given place (outside a room here, inside one by the
    // owner's client for every client) and says how to find the copy. Unset, no toy is made.
    using NetworkCreate = ReadyToy (*)(const ToyObj& toy, CollectType kind, int32_t syncId, bool isMine,
                                       engine::Vector3 position, engine::Quaternion rotation);
    static NetworkCreate networkCreate;
  };

  static constexpr const char* poolName = "item";

  std::string _name;
  std::string _description;
  ModelTemplate modelTemplate;
  std::string icon;
  UsageType usageType = UsageType::Throw;
  bool canDrop = true;
  engine::Vector3 appearPosition;
  engine::Vector3 appearRotation;  // Euler degrees

  std::string displayName() const override { return Localized(LocalizeKey::Item, _name); }
  std::string displaySprite() const override { return icon; }
  std::string displayDescription() const override { return Localized(LocalizeKey::Item, _description, {}); }
  PriceObj* price() const override;
  void AddItem(int count, std::int64_t expiresAt, const std::string& transactionContext) override;
  using ProductItemObj::AddItem;
  void ConsumeItem(int count) override;
  int NbOfItem() const override;
  bool IsSoldout() const { return NbOfItem() >= LimitOfItem(); }
  void LoadModel(CreatedCallback onCreated) const override { InstantiateModel(modelTemplate, id, std::move(onCreated)); }
  void Spawn(CreatedCallback onCreated, engine::Vector3 position, engine::Quaternion rotation) const override;
  void Preload(std::function<void()> onDone, int count) const override;
  UserItems::ItemData* itemData() const;

  static ToyObj* Find(const std::string& id);
  static ToyObj* Find(CollectType type, const std::string& id);
  static ToyObj* FindByInventoryItemName(const std::string& itemName);
  static std::optional<ToyThrowItem> CreateThrowItem(CollectType type, const std::string& id, int stockCount);

  template <class V> void Fields(V& v) {
    ProductItemObj::Fields(v);
    v("_name", _name);
    v("_description", _description);
    v("modelTemplate", modelTemplate);
    v("icon", icon);
    v("usageType", usageType);
    v("canDrop", canDrop);
    v("appearPosition", appearPosition);
    v("appearRotation", appearRotation);
  }
  RecordJson::ReadResult LoadFields(const RecordJson::Json& j) override { return LoadAs(*this, j); }
};

template <> struct RecordJson::EnumBounds<ItemObj::ItemType> { static constexpr int min = 0, max = 7; };
template <> struct RecordJson::EnumBounds<ToyObj::UsageType> { static constexpr int min = 0, max = 2; };
