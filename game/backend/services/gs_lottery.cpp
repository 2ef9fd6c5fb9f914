/*
 * Fetches lottery models and prize tables and keeps them in the player's backend record. Initalize
 * refreshes the models when they are stale and drops the tables, which are then read again one
 * lottery at a time when somebody asks. The wrapper's own requests return raw JSON, and callbacks
 * turn it into the cached types. Both requests pass through SendCounted, which tracks them in the
 * shared busy count.
 */
#include "game/backend/services/gs_lottery.h"

#include <memory>

#include "game/backend/core/gs_setting.h"
#include "game/playerdata/user_gs2.h"

namespace {

// The request's busy count is lowered only when it succeeded.
engine::Routine SendCounted(GsBase::Starter start, std::function<void(const GsJson&)> onResult) {
  GsBase::busyCount(GsBase::busyCount() + 1);
  // Shared between done and this coroutine, because done is stored as a copy in a std::function
  // and a plain local flag captured by value would not change here.
  auto ok = std::make_shared<bool>(false);
  std::function<void(const GsJson&)> done = [onResult, ok](const GsJson& r) {
    *ok = true;
    if (onResult) onResult(r);
  };
  co_await GsBase::Send(start, true, done);
  if (*ok) GsBase::busyCount(GsBase::busyCount() - 1);
}

}  // namespace

GsLottery& GsLottery::instance() {
  static GsLottery lottery;
  return lottery;
}

GsLottery::LotteryData* GsLottery::lotteryData() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->lotteryData : nullptr;
}

GsLottery::LotteryModelData GsLottery::ToModelData(const GsJson& model) {
  LotteryModelData d;
  d.lotteryName = model.value("Name", std::string());
  // Metadata is JSON held in a string, so it needs a second parse. Text that is malformed yields
  // no object, and the model is kept with an empty prize list.
  auto meta = GsJson::parse(model.value("Metadata", std::string()), nullptr, false);
  if (meta.is_object() && meta.contains("pickupPrizes") && meta["pickupPrizes"].is_array())
    for (const auto& p : meta["pickupPrizes"]) d.pickupPrizes.push_back(p.is_string() ? p.get<std::string>() : p.dump());
  return d;
}

engine::Routine GsLottery::Initalize() {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2 || !(isMasterDirty() || gs2->isLotteryDirty())) co_return;
  std::function<void(const GsJson&)> onModels = [](const GsJson& result) {
    // The record is looked up again when the reply arrives instead of being captured, as it may be
    // gone by then.
    UserGs2* g = UserGs2::instance();
    if (!g) return;
    std::vector<LotteryModelData> list;
    auto items = result.find("Items");
    if (items != result.end() && items->is_array())
      for (const auto& m : *items)
        if (m.is_object()) list.push_back(ToModelData(m));
    g->lotteryModelList = std::move(list);
    g->SetDirty();
  };
  co_await ListLotteryModels(onModels);
  // The prize tables are dropped whatever the model request answered.
  if (LotteryData* data = lotteryData()) data->Reset();
  if ((gs2 = UserGs2::instance())) gs2->SetDirty();
}

engine::Routine GsLottery::ListLotteryModels(std::function<void(const GsJson&)> onResult) {
  Starter start = [](svc::backend::CallOptions o) {
    return gs2()->lottery().listLotteryModels({{"namespaceName", GsSetting::commonNamespaceName}}, std::move(o));
  };
  co_await SendCounted(start, onResult);
}

engine::Routine GsLottery::ListProbabilities(std::function<void(const GsJson&)> onResult, std::string lotteryName) {
  Starter start = [lotteryName](svc::backend::CallOptions o) {
    return gs2()->lottery().listProbabilities(
        {{"namespaceName", GsSetting::commonNamespaceName}, {"lotteryName", lotteryName}}, std::move(o));
  };
  co_await SendCounted(start, onResult);
}

const GsLottery::LotteryData::ProbabilityData* GsLottery::LotteryData::FindProbabilities(const std::string& lotteryName) const {
  for (const auto& p : listProbabilities)
    if (p.lotteryName == lotteryName) return &p;
  return nullptr;
}

const GsLottery::LotteryModelData* GsLottery::LotteryData::GetLotteryModel(const std::string& lotteryName) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  for (const auto& m : gs2->lotteryModelList)
    if (m.lotteryName == lotteryName) return &m;
  return nullptr;
}

engine::Routine GsLottery::LotteryData::ListProbabilities(std::function<void(const ProbabilityData&)> onResult,
                                                         std::string lotteryName) {
  // A cached table is answered at once without a request; Initalize clears the cache through
  // Reset, which makes the next call fetch again.
  if (const ProbabilityData* cached = FindProbabilities(lotteryName)) {
    if (onResult) onResult(*cached);
    co_return;
  }
  // Captures this, so the LotteryData must outlive the request.
  std::function<void(const GsJson&)> onTable = [this, onResult, lotteryName](const GsJson& result) {
    ProbabilityData table;
    table.lotteryName = lotteryName;
    auto items = result.find("Items");
    if (items != result.end() && items->is_array())
      for (const auto& e : *items) {
        if (!e.is_object()) continue;
        DrawnPrize prize;
        const GsJson prizeJson = e.value("Prize", GsJson::object());
        prize.prizeId = prizeJson.value("PrizeId", std::string());
        prize.rate = e.value("Rate", 0.0f);
        auto actions = prizeJson.find("AcquireActions");
        if (actions != prizeJson.end() && actions->is_array())
          for (const auto& a : *actions) {
            if (!a.is_object()) continue;
            // Actions that do not translate to a gift are skipped, so a prize can be listed with
            // an id and rate but no gifts.
            if (auto g = Gs2Data::GiftModel::GetAcquireItem(a.value("Action", std::string()), a.value("Request", std::string())))
              prize.gifts.push_back(*g);
          }
        table.items.push_back(std::move(prize));
      }
    listProbabilities.push_back(std::move(table));
    if (UserGs2* g = UserGs2::instance()) g->SetDirty();
    // The reference points into the cache vector and lasts only until the next table is added or
    // Reset runs, so a receiver that needs it longer must copy it.
    if (onResult) onResult(listProbabilities.back());
  };
  co_await GsLottery::instance().ListProbabilities(onTable, lotteryName);
}
