#pragma once
// The exchange service's cached rates and the lookups the catalogue needs.
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"

class GsExchange {
 public:
  enum class ExchangeType : int { None = 0, Roulette = 1, ExchangeCoins = 2, ExchangeBody = 3, Park = 4 };
  enum class ExchangeState : int { NotEnoughItem = 0, CannotMore = 1, Available = 2 };

  struct EzRateModel {
    std::string name;
    std::string metadata;  // {"type": "roulette" | "exchangeCoins" | "exchangeBody" | "park"}
    std::vector<Gs2Data::ActionRecord> consumeActions;
    std::vector<Gs2Data::ActionRecord> acquireActions;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("metadata", metadata);
      v("consumeActions", consumeActions);
      v("acquireActions", acquireActions);
    }
    ExchangeType exchangeType() const;
    std::vector<Gs2Data::GiftModel> consumeItems() const;
    std::vector<Gs2Data::GiftModel> acquireItems() const;
    ExchangeState GetExchangeState() const;
  };

  static GsExchange& instance();

  EzRateModel* FindExchangeModel(const std::string& rateName) const;
  EzRateModel* FindExchangeModelByConsumeItemName(ExchangeType type, const std::string& itemName) const;
  EzRateModel* FindExchangeModelByAcquireItemName(ExchangeType type, const std::string& itemName) const;
};
