/*
 * Separates the service wrapper, which sends requests, from the nested data types, which hold what
 * was received. Each cached type has a Fields method that passes its keys and members to a
 * visitor, so one list describes its layout. LotteryData also fetches on demand through the
 * wrapper, and its tables can be changed from outside only through its own methods.
 */
#pragma once
// The lottery service's cached models and prize tables, as kept in the player's backend record.
#include <functional>
#include <string>
#include <vector>

#include "game/backend/core/gift_model.h"
#include "game/backend/core/gs_base.h"

class GsLottery : public GsBase {
 public:
  static constexpr const char* LotteryName_daily_roulette = "daily_roulette";
  static constexpr const char* LotteryName_s02_pupas_ticket = "s02_pupas_roulette";
  static constexpr const char* LotteryName_s02_pupas_ticket_gold = "s02_pupas_roulette_s";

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

    // The cached prize tables, read-only: the roulette lists them before a draw.
    const std::vector<ProbabilityData>& probabilities() const { return listProbabilities; }
    // Searches the cache alone and returns null for a lottery not fetched yet; it sends no
    // request.
    const ProbabilityData* FindProbabilities(const std::string& lotteryName) const;
    // Static because the models sit beside LotteryData in the player record, not inside it.
    static const LotteryModelData* GetLotteryModel(const std::string& lotteryName);
    // The cached prize table, read from the backend on first use.
    engine::Routine ListProbabilities(std::function<void(const ProbabilityData&)> onResult, std::string lotteryName);
    void Reset() { listProbabilities.clear(); }

   private:
    // Exposed read-only through probabilities(); Fields still hands the visitor a mutable
    // reference.
    std::vector<ProbabilityData> listProbabilities;
  };

  static GsLottery& instance();
  static LotteryData* lotteryData();
  static LotteryModelData ToModelData(const GsJson& model);

  engine::Routine Initalize();
  engine::Routine ListLotteryModels(std::function<void(const GsJson&)> onResult);
  // Sends a request on each call and does not store the reply; LotteryData's method of the same
  // name adds the cache.
  engine::Routine ListProbabilities(std::function<void(const GsJson&)> onResult, std::string lotteryName);
};
