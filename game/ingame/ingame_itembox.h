#pragma once
// IngameItembox: a stage's item lottery. Its table says which field items the stage's item boxes
// give, how likely each is by the lifter's rank, and how many uses it holds; it also makes the
// items' models ready in the "item" pool before the round needs them.
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/time/routine.h"
#include "game/network/client_singleton.h"

class IngameItembox : public Project::Networking::ClientSingleton<IngameItembox> {
 public:
  // One field item the stage's boxes may give.
  struct LotteryModel {
    std::string id;            // catalogue id of a field item
    float probability = 1.0f;  // the base weight
    int targetRank = 1;        // in tenths: the rank rate at which the item is most likely
    int stockCount = 1;        // uses the player receives

    void VisitFields(engine::FieldVisitor& v) {
      v("id", id)("probability", probability)("targetRank", targetRank)("stockCount", stockCount);
    }
  };

  std::vector<LotteryModel> lotteryModels;
  int preloadItemCount = 5;
  bool autoPreload = true;

  // The weighted draw for a lifter at currentRank among maxEntry actors; none for an empty table.
  const LotteryModel* Lottery(int currentRank, int maxEntry) const;
  // The weight of one model in that draw: the plain probability for an unranked draw, else the
  // probability less the distance between the rank rate and the model's target, at least 0.1.
  static float Weight(const LotteryModel& model, int currentRank, int maxEntry);
  const LotteryModel* Find(const std::string& id) const;
  engine::Routine Preload();

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
