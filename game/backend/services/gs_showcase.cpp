#include "game/backend/services/gs_showcase.h"

#include <algorithm>

#include "engine/text/format.h"
#include "game/backend/core/gs_schedule.h"
#include "game/core/date_string.h"
#include "game/backend/services/iap_manager.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/user_gs2.h"

std::string GsShowcase::ConsumeActionBase::consumeString() const {
  return engine::text::Format("{0}", consumeValue());
}
std::string GsShowcase::ConsumeActionBase::GetConsumeString(float value) const {
  return engine::text::Format("{0}", value);
}

std::string GsShowcase::ConsumeCoinAction::GetConsumeString(float value) const {
  return engine::text::Format("<sprite=\"icons\" name=\"coin\">{0}", value);
}
float GsShowcase::ConsumeCoinAction::consumeItemRemainingValue() const {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? static_cast<float>(gs2->coin.value()) : 0.0f;
}

float GsShowcase::ConsumeCashAction::consumeValue() const {
  const auto* product = IAPManager::instance().GetProduct(contentsId);
  return product ? product->localizedPrice : 0.0f;
}
std::string GsShowcase::ConsumeCashAction::consumeString() const {
  const auto* product = IAPManager::instance().GetProduct(contentsId);
  if (product) return product->localizedPriceString;
  return engine::text::Format("¥{0}", consumeValue());
}

float GsShowcase::ConsumeItemAction::consumeItemRemainingValue() const {
  const ItemObj* item = ItemObj::FindByInventoryItemName(itemName);
  return item ? static_cast<float>(item->NbOfItem()) : 0.0f;
}

std::optional<Gs2Data::GiftModel> GsShowcase::DisplayItem::consumeItem() const {
  for (const auto& a : salesItem.ConsumeActions)
    if (auto g = Gs2Data::GiftModel::GetConsumeItem(a.Action, a.Request)) return g;
  return std::nullopt;
}

std::optional<Gs2Data::GiftModel> GsShowcase::DisplayItem::acquireItem() const {
  for (const auto& a : salesItem.AcquireActions)
    if (auto g = Gs2Data::GiftModel::GetAcquireItem(a.Action, a.Request)) return g;
  return std::nullopt;
}

std::int64_t GsShowcase::DisplayItem::expiresAt() const { return EventExpiresAt(salesPeriodEventName); }

std::optional<GsLimit::CountUpRequest> GsShowcase::DisplayItem::GetConsumeCountUpRequest() const {
  for (const auto& a : salesItem.ConsumeActions) {
    if (a.Action != "Gs2Limit:CountUpByUserId") continue;
    GsLimit::CountUpRequest r;
    if (GsLimit::ParseCountUpRequest(a.Request, r)) return r;
  }
  return std::nullopt;
}

GsShowcase::PurchaseState GsShowcase::DisplayItem::GetPurchaseState() const {
  for (const auto& a : salesItem.AcquireActions) {
    auto g = Gs2Data::GiftModel::GetAcquireItem(a.Action, a.Request);
    if (!g) continue;
    if (const ProductItemObj* p = g->GetProductObj(); p && p->LimitOfItem() != 0 && p->NbOfItem() >= p->LimitOfItem())
      return PurchaseState::CannotMore;
  }
  if (auto r = GetConsumeCountUpRequest(); r && r->hasMaxValue) {
    const auto* c = GsLimit::instance().GetCounter(r->limitName, r->counterName);
    if (c && c->count >= r->maxValue) return PurchaseState::CannotMore;
  }
  for (const auto& a : salesItem.ConsumeActions) {
    auto g = Gs2Data::GiftModel::GetConsumeItem(a.Action, a.Request);
    if (!g) continue;
    const ProductItemObj* p = g->GetProductObj();
    if (p && p->NbOfItem() < g->count) return PurchaseState::NotEnoughItem;  // no entry counts as held
  }
  return PurchaseState::Available;
}

const GsShowcase::DisplayItem* GsShowcase::Showcase::GetDisplayItem(const std::string& displayItemId) const {
  for (const auto& d : displayItems)
    if (d.displayItemId == displayItemId) return &d;
  return nullptr;
}

std::int64_t GsShowcase::Showcase::expiresAt() const { return EventExpiresAt(salesPeriodEventName); }

bool GsShowcase::Showcase::IsSale() const {
  if (!sale) return false;
  std::int64_t e = expiresAt();
  if (e == 0) return true;
  return e > DateString::NowServerTime();
}

GsShowcase& GsShowcase::instance() {
  static GsShowcase showcase;
  return showcase;
}

GsShowcase::Showcase* GsShowcase::GetShowcase(const std::string& showcaseName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  for (auto& s : gs2->showcaseList)
    if (s.name == showcaseName) return &s;
  return nullptr;
}

std::vector<GsShowcase::Showcase*> GsShowcase::GetShowcases(ShowcaseType type, bool sortByPriority) const {
  std::vector<Showcase*> out;
  UserGs2* gs2 = UserGs2::instance();
  const int t = static_cast<int>(type);
  if (!gs2 || t < 0 || t > 5) return out;
  for (auto& s : gs2->showcaseList)
    if (s.type == showcaseTypeNames[t]) out.push_back(&s);
  if (sortByPriority)
    std::stable_sort(out.begin(), out.end(), [](const Showcase* a, const Showcase* b) { return a->priority > b->priority; });
  return out;
}

PriceObj* GsShowcase::FindPriceObj(ShowcaseType type, const std::string& id) const {
  for (Showcase* s : GetShowcases(type, true))
    for (const auto& p : s->priceItems) {
      if (!p) continue;
      const ProductItemObj* ref = p->GetRefProductItem();
      if (ref && ref->id == id) return p.get();
    }
  return nullptr;
}

std::int64_t GsShowcase::EventExpiresAt(const std::string& eventName) {
  if (eventName.empty()) return 0;
  GsSchedule* schedule = GsSchedule::instance();
  const GsSchedule::EventData* e = schedule ? schedule->GetEvent(eventName) : nullptr;
  if (!e) return 1;
  return e->absoluteEnd;
}
