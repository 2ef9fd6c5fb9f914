/*
 * Describes catalogue entries as records whose Fields template hands name and member pairs to a
 * visitor. Shop prices take another path: SetProduct fills them with an offer, and the purchase
 * queries then work from productInfo, several of them through a consume action that may be null.
 * Stages add small derived answers to their stored values, such as the time of a final round.
 */
#pragma once
// Stages, shop prices, loading tips and treasure contents: the catalogue entries that are not
// owned items.
#include <cstdint>
#include <optional>
#include <string>

#include "game/backend/services/gs_showcase.h"
#include "game/backend/services/iap_manager.h"
#include "game/playerdata/collect_type.h"
#include "game/playerdata/product_item_obj.h"

class StageObj : public ItemCollectionObject {
 public:
  // The numbers must stay within the EnumBounds given for this type at the end of the header.
  enum class StageType : int { Athletic = 0, Survive = 1, CoinRace = 2, Unknown = 3 };
  // Each action is a separate bit so that allowActions can hold a set: Punch | Jump is 5, which
  // leaves out Lift.
  enum AllowAction : int { Punch = 1, Lift = 2, Jump = 4 };
  enum class TransitionAction : int { Respawn = 0, Failure = 1, Clear = 2 };
  // All three bits together, 1 + 2 + 4; a new action has to be added here to be allowed by
  // default.
  static constexpr int allowAllAction = 7;

  std::string sceneName;
  StageType stageType = StageType::Athletic;
  int allowActions = allowAllAction;
  TransitionAction fallAction = TransitionAction::Respawn;
  TransitionAction timeupAction = TransitionAction::Failure;
  float respawnFreezeTime = 0;
  float weight = 1;
  float eventWeight = 10;
  std::string eventName;
  int displaySeasonNumber = 0;
  float dropHeight = 5;
  int quota = 0;
  std::string quotaIcon;
  std::string stageName;  // key of a format whose "{0}" takes subName (table Stage)
  std::string subName;
  std::string stageOverview;
  std::string stageDescription;
  std::string stagePicture;
  std::string stageTrack;
  std::string transitionName;
  bool isDebugStage = false;

  std::string displayName() const override;
  std::string displayDescription() const override { return Localized(LocalizeKey::Stage, stageDescription, {}); }
  std::string displaySprite() const override { return stagePicture; }
  int stageTime() const;
  // A final round lasts twice as long: a stageTime of 60 gives 120.
  int finalStageTime() const { return 2 * stageTime(); }
  int GetStageTime(bool isFinal) const { return isFinal ? finalStageTime() : stageTime(); }
  float GetWeight(bool useEvent) const;
  // True for the two types Athletic and CoinRace; Survive and Unknown give false.
  bool isFastestOrderRank() const { return stageType == StageType::Athletic || stageType == StageType::CoinRace; }

  static StageObj* Find(const std::string& id);

  template <class V> void Fields(V& v) {
    // The base fields are visited first, then this class's own. A member left out of this list is
    // not seen by any visitor.
    ItemCollectionObject::Fields(v);
    v("sceneName", sceneName);
    v("stageType", stageType);
    v("allowActions", allowActions);
    v("fallAction", fallAction);
    v("timeupAction", timeupAction);
    v("respawnFreezeTime", respawnFreezeTime);
    v("weight", weight);
    v("eventWeight", eventWeight);
    v("eventName", eventName);
    v("displaySeasonNumber", displaySeasonNumber);
    v("dropHeight", dropHeight);
    v("quota", quota);
    v("quotaIcon", quotaIcon);
    v("stageName", stageName);
    v("subName", subName);
    v("stageOverview", stageOverview);
    v("stageDescription", stageDescription);
    v("stagePicture", stagePicture);
    v("stageTrack", stageTrack);
    v("transitionName", transitionName);
    v("isDebugStage", isDebugStage);
  }
  // Fields is a template and so cannot be virtual. This override passes *this with its concrete
  // type, so a load through a base pointer still reaches the stage's own fields.
  RecordJson::ReadResult LoadFields(const RecordJson::Json& j) override { return LoadAs(*this, j); }
};

// The catalogue's view of one showcase offer; made at run time by the showcase service.
class PriceObj : public ItemCollectionObject {
 public:
  struct ProductInfo {
    std::string itemName;
    std::string refCollectId;
    CollectType refCollectType = CollectType::Unknown;
    // Shared ownership: copying a ProductInfo copies the pointer, and both copies then refer to
    // the same action. It is null until an offer supplies one, so the accessors below test it
    // first.
    std::shared_ptr<GsShowcase::ConsumeActionBase> consumeAction;
    std::string showcaseName;
    std::string displayItemId;
    bool isNew = false;

    GsShowcase::Showcase* showcase() const;
    const GsShowcase::DisplayItem* displayItem() const;
    // Without an action the value reads as 0, the same as an action that reports 0; consumeString
    // tells the two apart by returning nothing.
    float consumeValue() const { return consumeAction ? consumeAction->consumeValue() : 0.0f; }
    std::optional<std::string> consumeString() const {
      if (!consumeAction) return std::nullopt;
      return consumeAction->consumeString();
    }
    std::int64_t expiresAt() const;
    // The time left until expiresAt, in local time, as the UI's "time left" text.
    std::string expiresAtString() const;
    bool IsDisplayedExpiresAt() const;
    bool IsExpired() const;
  };

  ProductInfo productInfo;

  void SetProduct(ProductInfo info) {
    // The name has to be copied before the next line moves info away, or it could be taken from an
    // emptied string.
    name = info.itemName;
    productInfo = std::move(info);
  }
  const GsShowcase::DisplayItem* displayItem() const { return productInfo.displayItem(); }
  std::optional<Gs2Data::GiftModel> consumeItem() const;
  std::optional<Gs2Data::GiftModel> acquireItem() const;
  bool isConsumeCoin() const { return IsConsume(Gs2Data::GiftType::Coin); }
  bool isConsumeCash() const { return IsConsume(Gs2Data::GiftType::Cash); }
  bool isConsumeItem() const { return IsConsume(Gs2Data::GiftType::Item); }
  bool isConsumeMission() const { return IsConsume(Gs2Data::GiftType::ReceiveMission); }
  bool isConsumeCountUp() const { return IsConsume(Gs2Data::GiftType::CountUp); }
  float consumeValue() const { return productInfo.consumeValue(); }
  std::optional<std::string> consumeString() const { return productInfo.consumeString(); }
  // Formats a value supplied by the caller, not the offer's own consumeValue; the text is empty
  // when there is no action.
  std::string GetConsumeString(float value) const {
    return productInfo.consumeAction ? productInfo.consumeAction->GetConsumeString(value) : std::string();
  }
  // Null when there is no action or when it is of another type than T, so callers must test the
  // result.
  template <class T>
  T* GetConsumeActon() const { return dynamic_cast<T*>(productInfo.consumeAction.get()); }
  // The pointer is not owned by the caller: productInfo keeps the action alive, and a later
  // SetProduct may release it.
  GsShowcase::ConsumeActionBase* GetConsumeActonBase() const { return productInfo.consumeAction.get(); }
  // An offer without an action cannot be purchased.
  bool CanPurchased() const { return productInfo.consumeAction && productInfo.consumeAction->CanPurchased(); }
  bool IsSoldout() const;
  int NbOfPurchasesCount() const;
  int NbOfPurchasesLimit() const;
  std::string contentsId() const;
  const IAPManager::Product* GetPurchaseProduct() const;
  // Like GetConsumeActon, gives null both for a missing item and for one that is not a T.
  template <class T>
  T* GetAcquireItem() const { return dynamic_cast<T*>(GetAcquireProductItem()); }
  ProductItemObj* GetAcquireProductItem() const;
  ProductItemObj* GetRefProductItem() const;

  static PriceObj* Find(const std::string& id, CollectType type);
  static PriceObj* FindByItemId(const std::string& itemId, CollectType type);

 private:
  // An offer with no consume item matches no type, so all the isConsume checks are then false.
  bool IsConsume(Gs2Data::GiftType type) const {
    auto g = consumeItem();
    return g && g->type == type;
  }
};

// A loading tip.
class TipsObj : public CatalogueObject {
 public:
  std::string tips;       // localisation key
  std::string tipsImage;  // optional image
  template <class V> void Fields(V& v) {
    // Lists name itself instead of visiting the base fields first, as the stage and treasure
    // entries do.
    v("name", name);
    v("tips", tips);
    v("tipsImage", tipsImage);
  }
};

// Treasure contents.
class TresureItemObj : public ItemCollectionObject {
 public:
  int amount = 0;
  template <class V> void Fields(V& v) {
    ItemCollectionObject::Fields(v);
    v("amount", amount);
  }
  // Needed for the same reason as in StageObj: without its own override, amount would not be
  // visited by a load through the base.
  RecordJson::ReadResult LoadFields(const RecordJson::Json& j) override { return LoadAs(*this, j); }
};

// The range is inclusive and takes in Unknown (3). Widen it together with the enum when a type is
// added.
template <> struct RecordJson::EnumBounds<StageObj::StageType> { static constexpr int min = 0, max = 3; };
template <> struct RecordJson::EnumBounds<StageObj::TransitionAction> { static constexpr int min = 0, max = 2; };
