// The item lottery: each model's weight by the lifter's rank, and draws that follow the weights.
#include <gtest/gtest.h>

#include <ostream>

#include <map>

#include "engine/core/engine.h"
#include "engine/math/random.h"
#include "game/ingame/ingame_itembox.h"

namespace {

using Model = IngameItembox::LotteryModel;

// A model, the lifter's rank and the weight they must give. The ranked rows fit probability -
// |targetRank / 10 - currentRank / maxEntry|, raised to 0.1 where it falls lower.
struct WeightCase {
  const char* what;
  float probability;
  int targetRank;
  int currentRank;
  int maxEntry;
  float expected;
};
// GoogleTest finds this through argument-dependent lookup and prints a failing row by its label
// instead of its raw bytes.
void PrintTo(const WeightCase& c, std::ostream* os) { *os << c.what; }

class ItemWeightTest : public ::testing::TestWithParam<WeightCase> {};

TEST_P(ItemWeightTest, WeightFollowsTheRankRate) {
  const WeightCase c = GetParam();
  Model m;
  m.probability = c.probability;
  m.targetRank = c.targetRank;
  EXPECT_NEAR(IngameItembox::Weight(m, c.currentRank, c.maxEntry), c.expected, 1e-5f) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Ranks, ItemWeightTest,
    ::testing::Values(WeightCase{"last of 10, aimed at the last", 1.0f, 10, 10, 10, 1.0f},
                      WeightCase{"last of 10, aimed at the leaders", 1.0f, 1, 10, 10, 0.1f},
                      WeightCase{"5th of 10, aimed at the leaders", 1.0f, 1, 5, 10, 0.6f},
                      WeightCase{"5th of 10, aimed at the last", 1.0f, 10, 5, 10, 0.5f},
                      WeightCase{"9th of 10, aimed at the last", 1.0f, 10, 9, 10, 0.9f},
                      WeightCase{"first of 10, aimed at the leaders", 1.0f, 1, 1, 10, 1.0f},
                      WeightCase{"first of 10, aimed at the last: floored", 0.5f, 10, 1, 10, 0.1f},
                      WeightCase{"first of 10, aimed midway", 2.0f, 5, 1, 10, 1.6f},
                      WeightCase{"alone in the roster: plain", 0.7f, 10, 1, 1, 0.7f},
                      WeightCase{"no rank yet: plain", 0.7f, 10, 0, 10, 0.7f},
                      WeightCase{"never given but still drawn", 0.0f, 1, 3, 10, 0.1f},
                      WeightCase{"empty roster: rank rate 0", 1.0f, 3, 2, 0, 0.7f}));

class ItemLotteryTest : public ::testing::Test {
 protected:
  engine::Runtime rt;
  IngameItembox* box = nullptr;

  void SetUp() override {
    // The fixed seed repeats the same draws on each run, so the share checks below don't vary by
    // chance.
    engine::Random::InitState(7);
    box = engine::SceneObject::Create("Itembox")->AddComponent<IngameItembox>();
    box->autoPreload = false;
    Model leader{"Fi1bNn3a", 1.0f, 1, 1};
    Model trailer{"Fi3pWr7c", 1.0f, 10, 2};
    box->lotteryModels = {leader, trailer};
  }
  std::map<std::string, int> Draws(int rank, int maxEntry, int n) {
    std::map<std::string, int> seen;
    for (int i = 0; i < n; ++i) {
      const Model* m = box->Lottery(rank, maxEntry);
      // A null draw is not counted, yet the tests still divide by n, so lost draws would lower the
      // shares.
      if (m) ++seen[m->id];
    }
    return seen;
  }
};

TEST_F(ItemLotteryTest, TheLastPlaceMostlyGetsWhatIsMeantForTheLast) {
  // Last of 10: weights 0.1 and 1.0; 3rd of 10: 0.8 and 0.3; the leader: 1.0 and 0.1.
  auto last = Draws(10, 10, 4000);
  // The share is the model's weight over the sum, 1.0 / (0.1 + 1.0), about 0.909. Its standard
  // deviation over 4000 draws is near 0.005, well inside the tolerance.
  EXPECT_NEAR(last["Fi3pWr7c"] / 4000.0, 1.0 / 1.1, 0.03);
  auto ahead = Draws(3, 10, 4000);
  EXPECT_NEAR(ahead["Fi1bNn3a"] / 4000.0, 0.8 / 1.1, 0.03);
  auto leader = Draws(1, 10, 4000);
  EXPECT_NEAR(leader["Fi1bNn3a"] / 4000.0, 1.0 / 1.1, 0.03);
  // Unranked: the plain probabilities, half each.
  auto plain = Draws(0, 10, 4000);
  EXPECT_NEAR(plain["Fi1bNn3a"] / 4000.0, 0.5, 0.04);
}

TEST_F(ItemLotteryTest, FindGivesTheModelOfAnIdAndNoneForAnUnknownOne) {
  ASSERT_NE(box->Find("Fi3pWr7c"), nullptr);
  EXPECT_EQ(box->Find("Fi3pWr7c")->stockCount, 2);
  EXPECT_EQ(box->Find("nope0000"), nullptr);
}

TEST_F(ItemLotteryTest, AnEmptyTableDrawsNothing) {
  box->lotteryModels.clear();
  EXPECT_EQ(box->Lottery(1, 4), nullptr);
}

}  // namespace
