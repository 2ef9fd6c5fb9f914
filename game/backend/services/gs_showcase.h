#pragma once
// The showcase (shop) service's cached shelves and the price entries built from them, with the
// lookups the catalogue needs. Purchases themselves are the backend flow's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"
#include "game/backend/services/gs_limit.h"

class PriceObj;

class GsShowcase {
 public:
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
    float consumeItemRemainingValue() const override;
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
    float consumeItemRemainingValue() const override;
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
    std::optional<Gs2Data::GiftModel> consumeItem() const;
    std::optional<Gs2Data::GiftModel> acquireItem() const;
    std::int64_t expiresAt() const;
    std::optional<GsLimit::CountUpRequest> GetConsumeCountUpRequest() const;
    PurchaseState GetPurchaseState() const;
  };

  struct DisplayShowcase {
    std::string showcaseName;
    int displayVer = 0;
    template <class V> void Fields(V& v) {
      v("showcaseName", showcaseName);
      v("displayVer", displayVer);
    }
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
    bool IsSale() const;
  };

  static GsShowcase& instance();

  Showcase* GetShowcase(const std::string& showcaseName) const;
  // The showcases of a type; highest priority first when sorted.
  std::vector<Showcase*> GetShowcases(ShowcaseType type, bool sortByPriority = true) const;
  // The first price entry whose referenced entry has the id, searching the type's showcases in
  // their sort order.
  PriceObj* FindPriceObj(ShowcaseType type, const std::string& id) const;

  // The period end of a schedule event: 0 without an event name, 1 when it is not running.
  static std::int64_t EventExpiresAt(const std::string& eventName);
};
