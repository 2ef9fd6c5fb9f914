#pragma once
// GsShowcase: the showcase (shop) service's cached shelves, the price entries built from them
// at every load, purchase states and new-marks, and the purchase of a display item with its
// local mirror.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"
#include "game/backend/core/gs_utility.h"
#include "game/backend/core/gs_limit.h"

class PriceObj;

class GsShowcase : public GsBase {
 public:
  using Config = std::vector<GsUtility::EzConfig>;
  using GiftList = std::vector<Gs2Data::GiftModel>;
  // The wallet slot of every purchase.
  static constexpr int Slot = 2;
  enum class ShowcaseType : int { Coin = 0, Skin = 1, Acce = 2, Emote = 3, Toy = 4, GemRed = 5 };
  static constexpr const char* showcaseTypeNames[] = {"coin", "skin", "acce", "emote", "toy", "gem_red"};

  enum class PurchaseState : int { NotEnoughItem = 0, CannotMore = 1, Available = 2 };

  // What an offer costs.
  class ConsumeActionBase {
   public:
    virtual ~ConsumeActionBase() = default;
    virtual float consumeValue() const { return 0.0f; }
    virtual std::string consumeString() const;
    virtual std::string GetConsumeString(float value) const;
    virtual void Consume(int quantity) { (void)quantity; }
    virtual float consumeItemRemainingValue() const { return 0.0f; }
    virtual bool CanPurchased() const { return true; }
  };

  class ConsumeCoinAction : public ConsumeActionBase {
   public:
    int price = 0;
    bool paidOnly = false;
    float consumeValue() const override { return static_cast<float>(price); }
    std::string consumeString() const override { return GetConsumeString(consumeValue()); }
    std::string GetConsumeString(float value) const override;
    void Consume(int quantity) override;
    // A paid-only price is paid from paid coins alone.
    float consumeItemRemainingValue() const override;
  };

  class ConsumeMissionAction : public ConsumeActionBase {
   public:
    std::string groupName;
    std::string taskName;
    float consumeValue() const override;
    std::string consumeString() const override;
    bool CanPurchased() const override;
  };

  // A store purchase.
  class ConsumeCashAction : public ConsumeActionBase {
   public:
    std::string contentsId;
    float consumeValue() const override;
    std::string consumeString() const override;
  };

  class ConsumeItemAction : public ConsumeActionBase {
   public:
    std::string itemName;
    int consumeCount = 0;
    float consumeValue() const override { return static_cast<float>(consumeCount); }
    std::string GetConsumeString(float value) const override;
    void Consume(int quantity) override;
    float consumeItemRemainingValue() const override;
  };

  class ConsumeCountUpAction : public ConsumeActionBase {
   public:
    std::string limitName;
    std::string counterName;
    int countUpValue = 0;
    int maxValue = 0;
    float consumeValue() const override { return static_cast<float>(countUpValue); }
    std::string consumeString() const override;
    bool CanPurchased() const override;
  };

  struct SalesItem {
    std::string Name;
    std::string Metadata;
    std::vector<Gs2Data::ActionRecord> ConsumeActions;
    std::vector<Gs2Data::ActionRecord> AcquireActions;
    template <class V> void Fields(V& v) {
      v("Name", Name);
      v("Metadata", Metadata);
      v("ConsumeActions", ConsumeActions);
      v("AcquireActions", AcquireActions);
    }
  };

  struct DisplayItem {
    std::string displayItemId;
    SalesItem salesItem;
    std::string salesPeriodEventName;
    template <class V> void Fields(V& v) {
      v("displayItemId", displayItemId);
      v("salesItem", salesItem);
      v("salesPeriodEventName", salesPeriodEventName);
    }
    std::optional<GsJson> MetaObject() const { return GsUtility::JsonToObject(salesItem.Metadata); }
    const std::vector<Gs2Data::ActionRecord>& consumeActions() const { return salesItem.ConsumeActions; }
    const std::vector<Gs2Data::ActionRecord>& acquireActions() const { return salesItem.AcquireActions; }
    GiftList consumeItems() const { return GetConsumeItems(nullptr); }
    GiftList GetConsumeItems(const Config* config) const;
    GiftList acquireItems() const;
    std::optional<Gs2Data::GiftModel> consumeItem() const;
    std::optional<Gs2Data::GiftModel> acquireItem() const;
    std::optional<Gs2Data::GiftModel> acquireItemSecond() const;
    std::int64_t expiresAt() const;
    bool IsExpired() const;
    bool IsSale() const { return !IsExpired(); }
    std::optional<GsLimit::CountUpRequest> GetConsumeCountUpRequest() const;
    std::optional<GsJson> GetConsumeMissionReceiveRequest() const;
    PurchaseState GetPurchaseState(const Config* config = nullptr) const;
    static DisplayItem FromModel(const GsJson& model);
  };

  struct Showcase;

  struct DisplayShowcase {
    std::string showcaseName;
    int displayVer = 0;
    template <class V> void Fields(V& v) {
      v("showcaseName", showcaseName);
      v("displayVer", displayVer);
    }
    Showcase* showcase() const;
    std::optional<std::string> type() const;
    bool IsNew() const;
    void SetDisplayed();
  };

  struct Showcase {
    bool enable = true;  // not saved: only enabled showcases are kept
    int ver = 0;
    bool sale = false;
    int priority = 0;
    std::string name;
    std::string type;
    std::string eventName;
    std::vector<DisplayItem> displayItems;
    std::string salesPeriodEventName;
    std::vector<std::shared_ptr<PriceObj>> priceItems;  // not saved: rebuilt at every load
    template <class V> void Fields(V& v) {
      v("ver", ver);
      v("sale", sale);
      v("priority", priority);
      v("name", name);
      v("type", type);
      v("eventName", eventName);
      v("displayItems", displayItems);
      v("salesPeriodEventName", salesPeriodEventName);
    }
    const DisplayItem* GetDisplayItem(const std::string& displayItemId) const;
    std::int64_t expiresAt() const;
    bool IsExpired() const;
    bool IsSale() const;
    PriceObj* FindPriceObj(const std::string& collectId) const;
    static Showcase FromModel(const GsJson& model);
  };

  static GsShowcase& instance();
  static std::string ShowcaseTypeToId(ShowcaseType type);

  engine::Routine Initalize();
  engine::Routine DescribeShowcases(std::function<void(const std::vector<GsJson>&)> onResult);
  std::vector<Showcase*> GetShowcases(const std::string& typeId, bool sortByPriority = true) const;
  bool IsNewShowcases(const std::string& typeId);
  void SetDisplayedShowcases(const std::string& typeId);
  void MakeShowcase(const std::vector<Showcase*>& showcases);
  // One price entry per display item, in display item order, each bound to its price record
  // (the record type lives with the price entry, which this header cannot see).
  void ListProducts(const std::function<void(std::vector<std::shared_ptr<PriceObj>>&)>& callback, const Showcase& showcase);
  // Buys a display item and mirrors the purchase on the local records.
  engine::Routine Buy(std::function<void(const GiftList&)> onResult, PriceObj* priceObj, int quantity,
                      std::optional<Config> config);

  Showcase* GetShowcase(const std::string& showcaseName) const;
  // The showcases of a type; highest priority first when sorted.
  std::vector<Showcase*> GetShowcases(ShowcaseType type, bool sortByPriority = true) const;
  // The first price entry whose referenced entry has the id, searching the type's showcases in
  // their sort order.
  PriceObj* FindPriceObj(ShowcaseType type, const std::string& id) const;
  // Coins the player may pay with: paid coins alone for a paid-only price.
  static int PayableCoins(bool paidOnly);

  // The period end of a schedule event: 0 without an event name, 1 when it is not running.
  static std::int64_t EventExpiresAt(const std::string& eventName);
};
