#include "game/backend/services/gs_exchange.h"

#include <nlohmann/json.hpp>

#include "game/backend/services/gs_limit.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/user_gs2.h"

GsExchange::ExchangeType GsExchange::EzRateModel::exchangeType() const {
  auto meta = nlohmann::json::parse(metadata, nullptr, false);
  if (!meta.is_object() || !meta.contains("type") || !meta["type"].is_string()) return ExchangeType::None;
  const std::string t = meta["type"].get<std::string>();
  if (t == "roulette") return ExchangeType::Roulette;
  if (t == "exchangeCoins") return ExchangeType::ExchangeCoins;
  if (t == "exchangeBody") return ExchangeType::ExchangeBody;
  if (t == "park") return ExchangeType::Park;
  return ExchangeType::None;
}

std::vector<Gs2Data::GiftModel> GsExchange::EzRateModel::consumeItems() const {
  std::vector<Gs2Data::GiftModel> out;
  for (const auto& a : consumeActions)
    if (auto g = Gs2Data::GiftModel::GetConsumeItem(a.Action, a.Request)) out.push_back(*g);
  return out;
}

std::vector<Gs2Data::GiftModel> GsExchange::EzRateModel::acquireItems() const {
  std::vector<Gs2Data::GiftModel> out;
  for (const auto& a : acquireActions)
    if (auto g = Gs2Data::GiftModel::GetAcquireItem(a.Action, a.Request)) out.push_back(*g);
  return out;
}

GsExchange::ExchangeState GsExchange::EzRateModel::GetExchangeState() const {
  for (const auto& g : acquireItems()) {
    const ProductItemObj* p = g.GetProductObj();
    if (p && p->LimitOfItem() != 0 && p->NbOfItem() >= p->LimitOfItem()) return ExchangeState::CannotMore;
  }
  for (const auto& a : consumeActions) {
    if (a.Action != "Gs2Limit:CountUpByUserId") continue;
    GsLimit::CountUpRequest r;
    if (!GsLimit::ParseCountUpRequest(a.Request, r) || !r.hasMaxValue) continue;
    const auto* c = GsLimit::instance().GetCounter(r.limitName, r.counterName);
    if (c && c->count >= r.maxValue) return ExchangeState::CannotMore;
  }
  for (const auto& g : consumeItems()) {
    const ProductItemObj* p = g.GetProductObj();
    if (p && p->NbOfItem() < g.count) return ExchangeState::NotEnoughItem;
  }
  return ExchangeState::Available;
}

GsExchange& GsExchange::instance() {
  static GsExchange exchange;
  return exchange;
}

GsExchange::EzRateModel* GsExchange::FindExchangeModel(const std::string& rateName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  for (auto& m : gs2->exchangeRateModelList)
    if (m.name == rateName) return &m;
  return nullptr;
}

GsExchange::EzRateModel* GsExchange::FindExchangeModelByConsumeItemName(ExchangeType type, const std::string& itemName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2 || itemName.empty()) return nullptr;
  for (auto& m : gs2->exchangeRateModelList) {
    if (m.exchangeType() != type) continue;
    for (const auto& g : m.consumeItems())
      if (g.itemName == itemName) return &m;
  }
  return nullptr;
}

GsExchange::EzRateModel* GsExchange::FindExchangeModelByAcquireItemName(ExchangeType type, const std::string& itemName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2 || itemName.empty()) return nullptr;
  for (auto& m : gs2->exchangeRateModelList) {
    if (m.exchangeType() != type) continue;
    for (const auto& g : m.acquireItems())
      if (g.itemName == itemName) return &m;
  }
  return nullptr;
}
