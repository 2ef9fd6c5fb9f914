#pragma once
// GsExchange: the exchange service's cached rates, the state questions the screens and the
// catalogue ask of them, and the exchanges themselves, mirrored on the local records like
// purchases.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"
#include "game/backend/core/gs_utility.h"
#include "game/backend/core/gs_limit.h"

class GsExchange : public GsBase {
 public:
  enum class ExchangeType : int { None = 0, Roulette = 1, ExchangeCoins = 2, ExchangeBody = 3, Park = 4 };
  enum class ExchangeState : int { NotEnoughItem = 0, CannotMore = 1, Available = 2 };
  using Config = std::vector<GsUtility::EzConfig>;
  using GiftList = std::vector<Gs2Data::GiftModel>;

  static constexpr const char* exchangeName_enter_park_exchange = "enter_park_exchange";
  static constexpr const char* exchangeName_collected_treasure_exchange = "collected_treasure_exchange";
  static constexpr const char* exchangeName_daily_roulette = "daily_roulette";
  static constexpr const char* exchangeName_daily_roulette_ticket = "daily_roulette_ticket";
  static constexpr const char* exchangeName_s02_pupas_ticket = "s02_pupas_ticket";
  static constexpr const char* exchangeName_s02_pupas_ticket_gold = "s02_pupas_ticket_gold";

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
    std::optional<GsJson> MetaObject() const;
    ExchangeType exchangeType() const;
    GiftList consumeItems() const { return GetConsumeItems(nullptr); }
    GiftList GetConsumeItems(const Config* config) const;
    GiftList acquireItems() const;
    std::optional<GsJson> GetConsumeAction(const std::string& actionName) const;
    std::optional<GsLimit::CountUpRequest> GetExchangeCountUpRequest() const;
    ExchangeState GetExchangeState(const Config* config = nullptr) const;
    // How many exchanges the owned items allow; a rate without consume gifts allows any number.
    int NbExchanged(const Config* config = nullptr) const;
    // The count-up's "maxValue"; 0 without one.
    int NbExchangeLimit() const;
    engine::Routine Exchange(std::function<void(const GiftList&)> onResult, int count, std::optional<Config> config) const;
  };

  static GsExchange& instance();
  static std::vector<EzRateModel>* exchangeRateModelList();
  static EzRateModel FromModel(const GsJson& model);

  engine::Routine Initalize();
  engine::Routine ListRateModels(std::function<void(const GsJson&)> onResult);

  EzRateModel* FindExchangeModel(const std::string& rateName) const;
  EzRateModel* FindExchangeModelByConsumeItemName(ExchangeType type, const std::string& itemName) const;
  EzRateModel* FindExchangeModelByAcquireItemName(ExchangeType type, const std::string& itemName) const;
  std::vector<EzRateModel*> FindExchangeModelByExchangeType(ExchangeType type) const;

  // The exchange by rate name, mirrored locally; an unknown name logs and calls nothing back.
  engine::Routine Exchange(std::function<void(const GiftList&)> onResult, std::string rateName, int count,
                           std::optional<Config> config);
  // The service call: onResult gets the exchange result (its rate with the config filled in)
  // and the executed stamp results (null when there were none).
  using ServiceResult = std::function<void(const GsJson&, const std::vector<GsUtility::StampExecuteResult>*)>;
  engine::Routine Exchange(ServiceResult onResult, std::string rateName, int count, std::optional<Config> config);
  // One exchange of a rate whose acquired side is a lottery draw; the rate name is the context.
  engine::Routine ExchangeLottery(std::function<void(const GiftList&)> onResult, std::string rateName);

  // Actions of a result's item ("ConsumeActions"/"AcquireActions") as {Action, Request}.
  static std::vector<Gs2Data::ActionRecord> ActionsOf(const GsJson& item, const char* key);
};
