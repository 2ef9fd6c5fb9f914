#pragma once
// A reward or cost {kind, backend item name, count}, built from the backend's stamp actions and
// applied to the local records through its catalogue entry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/time/routine.h"
#include "game/playerdata/collect_type.h"

class ItemCollection;
class ProductItemObj;

namespace Gs2Data {

enum class GiftType : int {
  None = 0,
  Coin = 1,
  Exp = 2,
  Skin = 3,
  Acce = 4,
  Emote = 5,
  Item = 6,
  Toy = 7,
  MissionCounter = 8,
  CountUp = 9,
  ReceiveMission = 10,
  Cash = 11,
};

// One stamp action as the backend stores it: its name and request JSON text.
struct ActionRecord {
  std::string Action;
  std::string Request;
  template <class V> void Fields(V& v) {
    v("Action", Action);
    v("Request", Request);
  }
};

class GiftModel {
 public:
  static constexpr const char* itemName_coin = "item_coin";
  static constexpr const char* itemName_coinPaid = "item_coin_paid";
  static constexpr const char* itemName_exp = "item_exp";
  static constexpr const char* itemName_activityPoint = "item_activityPoint";

  GiftType type = GiftType::None;
  std::string itemName;
  int count = 0;

  GiftModel() = default;
  GiftModel(GiftType t, std::string name, int c) : type(t), itemName(std::move(name)), count(c) {}

  template <class V> void Fields(V& v) {
    v("type", type);
    v("itemName", itemName);
    v("count", count);
  }

  bool operator==(const GiftModel& o) const { return type == o.type && itemName == o.itemName && count == o.count; }
  std::size_t GetHashCode() const;

  // The catalogue collection a gift kind lives in; Unknown for kinds without one.
  static CollectType GetCollectType(GiftType type);
  static ProductItemObj* GetProductObj(GiftType type, const std::string& itemName);
  // Resolved once and cached (a later change of type or name resolves again).
  ProductItemObj* GetProductObj() const;
  int TotalCount() const;
  static bool IsProductItem(GiftType type);
  bool IsEquipmentItem() const { return type == GiftType::Skin || type == GiftType::Acce || type == GiftType::Emote; }
  static ItemCollection* GetCollection(GiftType type);
  // The UI text naming the reward's kind; "exp" as it is; empty for kinds without a name.
  std::string GetRewardTypeName() const;
  // A request value as an int: a number directly, a text as a decimal integer; 0 otherwise.
  static int ToInt(const nlohmann::ordered_json& json, const char* key);

  // Adds the gift to (or, consuming, takes it from) the player's records through its catalogue
  // entry; nothing for a gift without one.
  void AcquireItem(const std::string& transactionContext) const;
  void ConsumeItem() const;
  // After an experience gift: the master mission counters are read again.
  engine::Routine AcquireItemUpdate() const;

  static std::optional<GiftModel> CreateInventoryGift(std::string_view inventoryName);
  static std::optional<GiftModel> GetConsumeItem(std::string_view action, std::string_view requestJson);
  static std::optional<GiftModel> GetAcquireItem(std::string_view action, std::string_view requestJson);

 private:
  mutable bool resolved_ = false;
  mutable std::uint64_t resolvedGeneration_ = 0;
  mutable GiftType resolvedType_ = GiftType::None;
  mutable std::string resolvedName_;
  mutable ProductItemObj* product_ = nullptr;
};

}  // namespace Gs2Data
