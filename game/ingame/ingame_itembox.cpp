#include "game/ingame/ingame_itembox.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "game/core/list_helper.h"
#include "game/playerdata/collect_type.h"
#include "game/playerdata/item_obj.h"

ENGINE_REGISTER_COMPONENT(IngameItembox, "IngameItembox");

float IngameItembox::Weight(const LotteryModel& model, int currentRank, int maxEntry) {
  if (currentRank == 0 || maxEntry == 1) return model.probability;
  // The place as a share of the field (0.1 for the leader of ten, 1 for the last), against the
  // model's aim in tenths: each place has its own odds.
  const float rankRate = maxEntry == 0 ? 0.0f : static_cast<float>(currentRank) / static_cast<float>(maxEntry);
  return std::max(0.1f, model.probability - std::fabs(rankRate - model.targetRank / 10.0f));
}

const IngameItembox::LotteryModel* IngameItembox::Lottery(int currentRank, int maxEntry) const {
  if (lotteryModels.empty()) {
    engine::Log::Warning("IngameItembox.Lottery > no lottery models");
    return nullptr;
  }
  std::vector<const LotteryModel*> models;
  for (const LotteryModel& m : lotteryModels) models.push_back(&m);
  return List_Helper::Lottery(models, [&](const LotteryModel* m) { return Weight(*m, currentRank, maxEntry); });
}

const IngameItembox::LotteryModel* IngameItembox::Find(const std::string& id) const {
  for (const LotteryModel& m : lotteryModels)
    if (m.id == id) return &m;
  return nullptr;
}

void IngameItembox::Start() {
  if (autoPreload) StartRoutine(Preload());
}

engine::Routine IngameItembox::Preload() {
  // A copy: the table is designer data that nothing changes while the stage runs, but a
  // routine must not hold references into it across frames.
  const std::vector<LotteryModel> models = lotteryModels;
  for (const LotteryModel& m : models) {
    if (m.probability <= 0.0f) continue;
    ToyObj* item = ToyObj::Find(CollectType::FieldItem, m.id);
    if (!item) {
      engine::Log::Warning("IngameItembox.Preload > no field item " + m.id);
      continue;
    }
    // Shared: the pool may report after this routine was stopped with its object.
    auto done = std::make_shared<bool>(false);
    item->Preload([done] { *done = true; }, preloadItemCount);
    while (!*done) co_await engine::NextFrame{};
  }
}

void IngameItembox::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  v("lotteryModels", lotteryModels)("preloadItemCount", preloadItemCount)("autoPreload", autoPreload);
}
