#pragma once
// The lottery service's cached models and prize tables, as kept in the player's backend record.
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"

class GsLottery {
 public:
  struct LotteryModelData {
    std::string lotteryName;
    std::vector<std::string> pickupPrizes;
    int mode = 0;
    template <class V> void Fields(V& v) {
      v("lotteryName", lotteryName);
      v("pickupPrizes", pickupPrizes);
      v("mode", mode);
    }
  };

  struct LotteryData {
    struct DrawnPrize {
      std::string prizeId;
      std::vector<Gs2Data::GiftModel> gifts;
      float rate = 0;
      template <class V> void Fields(V& v) {
        v("prizeId", prizeId);
        v("gifts", gifts);
        v("rate", rate);
      }
    };
    struct ProbabilityData {
      std::string lotteryName;
      std::vector<DrawnPrize> items;
      template <class V> void Fields(V& v) {
        v("lotteryName", lotteryName);
        v("items", items);
      }
    };
    template <class V> void Fields(V& v) { v("listProbabilities", listProbabilities); }

   private:
    std::vector<ProbabilityData> listProbabilities;
  };
};
