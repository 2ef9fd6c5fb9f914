// Lists, weighted lotteries, ranges and shaped randoms over the shared engine::Random.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/math/random.h"
#include "engine/time/runtime.h"
#include "game/core/hash_helper.h"
#include "game/core/list_helper.h"
#include "game/core/random_extensions.h"
#include "game/core/range_float.h"
#include "game/core/weighted_random.h"

namespace {

// Fixes the shared generator to a known state for each test, so the counts and tolerances below
// come out the same on every run. The generator is global, so its earlier state is kept and put
// back afterwards.
class RandomHelpers : public ::testing::Test {
 protected:
  // The state must be read before seeding, or TearDown would put back the seeded one. Clearing
  // normIs makes the next Norm call the cosine one, whatever an earlier test left behind.
  void SetUp() override {
    saved_ = engine::Random::state();
    engine::Random::InitState(12345);
    RandomExtensions::normIs = false;
  }
  void TearDown() override { engine::Random::state(saved_); }
  engine::Random::State saved_;
};

struct Item {
  std::string name;
  float weight;
  friend bool operator==(const Item&, const Item&) = default;
};

// Tallies n draws by name. An entry that is never drawn gets no key at all, so callers can tell
// "never drawn" with count().
std::map<std::string, int> DrawMany(const std::vector<Item>& items, int n) {
  std::map<std::string, int> counts;
  for (int i = 0; i < n; ++i) {
    ++counts[List_Helper::Lottery(items, [](const Item& it) { return it.weight; }).name];
  }
  return counts;
}

TEST_F(RandomHelpers, LotteryNeverDrawsZeroWeightAndFallsBackToLast) {
  // The weights sum to 4, so c should take 3/4 of the draws. Over 4000 draws the standard
  // deviation is about 0.007, so a tolerance of 0.03 leaves more than four of them.
  auto counts = DrawMany({{"a", 1}, {"b", 0}, {"c", 3}}, 4000);
  // Asked with count(), because operator[] would insert a zero entry for b.
  EXPECT_EQ(counts.count("b"), 0u);
  EXPECT_NEAR(counts["c"] / 4000.0, 0.75, 0.03);

  // With a total of 0 there is nothing to draw in proportion to, and all 50 draws land on the last
  // entry.
  counts = DrawMany({{"a", 0}, {"b", 0}, {"c", 0}}, 50);
  EXPECT_EQ(counts["c"], 50);
}

// For a list of pointers the "nothing drawn" result is a null pointer. The weight lambda
// dereferences its argument, so it must not be called here.
TEST_F(RandomHelpers, LotteryOverEmptyGivesNone) {
  const std::vector<Item*> none;
  EXPECT_EQ(List_Helper::Lottery(none, [](Item* it) { return it->weight; }), nullptr);
}

TEST_F(RandomHelpers, LotteryOverNameWeights) {
  const std::vector<NameWeight> w = {{"x", 0}, {"y", 2}};
  // The free helper returns the whole entry, hence .value, while NameWeightList::Lottery gives the
  // name directly.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(List_Helper::Lottery(w).value, "y");
  const NameWeightList list{w};
  EXPECT_EQ(list.Lottery(), "y");
}

TEST_F(RandomHelpers, TakeLotteryWithAndWithoutRepeats) {
  const std::vector<Item> items = {{"a", 1}, {"b", 1}, {"c", 1}};
  auto w = [](const Item& it) { return it.weight; };
  // Five are asked for but three exist. With the last argument true an entry is taken at most
  // once, so the result stops at three, and the three comparisons below show that they differ.
  const auto distinct = List_Helper::TakeLottery(items, w, 5, true);
  ASSERT_EQ(distinct.size(), 3u);
  EXPECT_NE(distinct[0], distinct[1]);
  EXPECT_NE(distinct[0], distinct[2]);
  EXPECT_NE(distinct[1], distinct[2]);
  // With repeats allowed the full five come back, so some entry must occur twice. An empty source
  // still gives an empty result, whatever count is asked for.
  EXPECT_EQ(List_Helper::TakeLottery(items, w, 5, false).size(), 5u);
  EXPECT_TRUE(List_Helper::TakeLottery(std::vector<Item>{}, w, 3, false).empty());
}

TEST_F(RandomHelpers, ShuffleKeepsEntriesAndLeavesInput) {
  const std::vector<int> input = {1, 2, 3, 4, 5, 6, 7, 8};
  auto out = List_Helper::Shuffle(input);
  EXPECT_EQ(input, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_NE(out, input);  // fixed seed: this draw is not the identity
  // Sorting the shuffled copy back into the input shows that no entry was lost, added or doubled.
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, input);
}

TEST_F(RandomHelpers, ShuffleReplaysFromASeed) {
  const std::vector<int> input = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  engine::Random::InitState(7);
  const auto first = List_Helper::Shuffle(input);
  // Seeding again rewinds the generator, so the second shuffle takes the same draws as the first.
  // Without it the second would continue the sequence.
  engine::Random::InitState(7);
  EXPECT_EQ(List_Helper::Shuffle(input), first);
}

TEST_F(RandomHelpers, IndexOfIsByIdentity) {
  Item a{"a", 1}, b{"b", 1}, same{"a", 1};
  // The pointer to a is listed twice, and the search gives the first position, 1.
  const std::vector<Item*> list = {&b, &a, &a};
  EXPECT_EQ(List_Helper::IndexOf(list, &a), 1);
  EXPECT_EQ(List_Helper::IndexOf(list, &same), -1);  // equal value, other object
  const std::vector<Item> values = {a, b};
  // In a list of values identity means the address of the element. values[1] refers into the
  // vector and is found; a was copied into it, so the local a is another object and gives -1.
  EXPECT_EQ(List_Helper::IndexOf(values, values[1]), 1);
  EXPECT_EQ(List_Helper::IndexOf(values, a), -1);
}

TEST_F(RandomHelpers, Resize) {
  std::vector<int> v = {1, 2, 3, 4, 5};
  List_Helper::Resize(v, 3);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));
  // Growing appends zeros. The 4 and 5 cut off by the previous call do not return.
  List_Helper::Resize(v, 7);
  EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 0, 0, 0, 0}));
  List_Helper::Resize(v, 0);
  EXPECT_TRUE(v.empty());
}

TEST_F(RandomHelpers, NameWeightRemoveFindClone) {
  const std::vector<NameWeight> w = {{"a", 1}, {"b", 2}, {"a", 3}};
  EXPECT_EQ(List_Helper::Remove(w, "a"), (std::vector<NameWeight>{{"a", 1}, {"a", 3}}));  // keeps the matches
  EXPECT_TRUE(List_Helper::Remove(w, "z").empty());
  // Two entries are named a, and the first one (weight 1, not 3) is returned. A name that is
  // missing gives a default NameWeight instead of an error.
  EXPECT_EQ(List_Helper::Find(w, "a").weight, 1.0f);
  EXPECT_EQ(List_Helper::Find(w, "z"), NameWeight{});
  EXPECT_EQ(List_Helper::Clone(w), w);
}

TEST_F(RandomHelpers, AliasTableOfOneAndThree) {
  const std::vector<float> weights = {1, 3};
  WeightedRandom table(weights);
  // Each weight is divided by the average of 2, giving 0.5 and 1.5. Column 0 keeps itself for half
  // its draws and hands the rest to alias 1; column 1 is full. Index 0 is thus drawn 1/2 * 1/2 =
  // 1/4 of the time, which is the 1 to 3 ratio counted below.
  EXPECT_EQ(table.thresholds, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_EQ(table.aliases, (std::vector<int>{1, 1}));
  int counts[2] = {0, 0};
  for (int i = 0; i < 8000; ++i) ++counts[table.GetRandomIndex()];
  EXPECT_NEAR(static_cast<double>(counts[1]) / counts[0], 3.0, 0.3);
}

TEST_F(RandomHelpers, AliasTableZeroAndNegativeWeights) {
  // With no weight at all the table draws evenly among its entries, unlike List_Helper::Lottery,
  // which settles on the last.
  WeightedRandom zeros(std::vector<float>{0, 0, 0});
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 6000; ++i) ++counts[zeros.GetRandomIndex()];
  for (int c : counts) EXPECT_NEAR(c / 6000.0, 1.0 / 3, 0.03);

  // A negative weight is raised to 0 in the stored weights too, so index 0 gets no share and index
  // 1 takes all the draws.
  WeightedRandom negative(std::vector<float>{-1, 2});
  EXPECT_EQ(negative.weights, (std::vector<float>{0, 2}));
  for (int i = 0; i < 500; ++i) EXPECT_EQ(negative.GetRandomIndex(), 1);

  WeightedRandom empty;
  EXPECT_EQ(empty.GetRandomIndex(), -1);
}

TEST_F(RandomHelpers, StaticGetRandomIndex) {
  const auto before = engine::Random::state();
  EXPECT_EQ(WeightedRandom::GetRandomIndex(std::vector<float>{}), -1);
  EXPECT_NE(engine::Random::state(), before);  // the throw-away draw keeps sequences aligned
  for (int i = 0; i < 100; ++i) {
    const int idx = WeightedRandom::GetRandomIndex(std::vector<float>{0, 1, 0});
    EXPECT_TRUE(idx == 1 || idx == -1);  // -1 only when the draw lands on the total exactly
  }
  // A zero total gives -1 here, whereas a table built from zeros draws evenly. Callers of the
  // static form must be ready for -1.
  EXPECT_EQ(WeightedRandom::GetRandomIndex(std::vector<float>{0, 0}), -1);
}

TEST_F(RandomHelpers, RangeFloat) {
  // One argument sets both ends, so the width is 0 and a random draw can give nothing but 5.
  const RangeFloat single(5.0f);
  EXPECT_EQ(single.Range(), 0.0f);
  EXPECT_EQ(single.RandomRange(), 5.0f);
  // The ends are kept as given, not swapped. Clamp(5) tests 5 < 10 first and returns 10, although
  // 5 is also above the maximum of 2.
  const RangeFloat inverted(10.0f, 2.0f);
  EXPECT_EQ(inverted.Clamp(1.0f), 10.0f);   // small inputs: the minimum
  EXPECT_EQ(inverted.Clamp(20.0f), 2.0f);   // large inputs: the maximum
  EXPECT_EQ(inverted.Clamp(5.0f), 10.0f);   // the minimum test comes first
  const RangeFloat r(2.0f, 4.0f);
  EXPECT_EQ(r.Clamp(1.0f), 2.0f);
  EXPECT_EQ(r.Clamp(9.0f), 4.0f);
  EXPECT_EQ(r.Clamp(3.0f), 3.0f);
  for (int i = 0; i < 200; ++i) {
    for (float v : {r.RandomRange(), r.RandomSinRange(), r.RnadomSquareRange()}) {
      EXPECT_GE(v, 2.0f);
      EXPECT_LE(v, 4.0f);
    }
  }
  // The minimum is folded into the hash before the maximum. AddHash depends on order, so swapping
  // the two would change the result.
  const int expected = Hash_Helper::AddHash(Hash_Helper::AddHash(1146328572, 2.0f), 4.0f);
  EXPECT_EQ(r.GetHashCode(), expected);
  EXPECT_EQ(RangeFloat(r).GetHashCode(), expected);
}

TEST_F(RandomHelpers, NormAlternatesCosineAndSine) {
  // Kept so that the loop below can replay the very draws the two Norm calls used.
  const auto start = engine::Random::state();
  const float a = RandomExtensions::Norm();
  const float b = RandomExtensions::Norm();
  engine::Random::state(start);
  // Norm follows the Box-Muller formula, but each call takes a fresh pair of uniform draws instead
  // of using one pair for both halves. Two calls therefore use four draws: the first pair goes
  // through the cosine, the second through the sine.
  for (int k = 0; k < 2; ++k) {
    const float u1 = engine::Random::value();
    const float u2 = engine::Random::value();
    const float r = std::sqrt(-2.0f * std::log(u1));
    const float expected = k == 0 ? r * std::cos(u2 * 6.2831855f) : r * std::sin(u2 * 6.2831855f);
    EXPECT_FLOAT_EQ(k == 0 ? a : b, expected);
  }
}

// A first draw of exactly 0 used to take ln 0 and give infinity.
TEST_F(RandomHelpers, NormStaysFiniteWhenFirstDrawIsZero) {
  // With x and w zero, xorshift128's next draw is 0, so value() is exactly 0.
  const engine::Random::State found{0u, 1u, 2u, 0u};
  // Stepping is done on a copy, since found must still hold the starting state that is set below.
  engine::Random::State probe = found;
  ASSERT_EQ(engine::Random::FloatFromDraw(engine::Random::Step(probe)), 0.0f);
  engine::Random::state(found);
  const float v = RandomExtensions::Norm();
  EXPECT_TRUE(std::isfinite(v));
  // The size of the result is at most sqrt(-2 ln u1), so any u1 above about 1.5e-8 keeps it under
  // 6.
  EXPECT_LT(std::fabs(v), 6.0f);
}

TEST_F(RandomHelpers, ShapedRandomsStayInUnitRange) {
  for (int i = 0; i < 500; ++i) {
    const float s = RandomExtensions::Sin();
    const float q = RandomExtensions::Square();
    EXPECT_GE(s, 0.0f);
    EXPECT_LE(s, 1.0f);
    EXPECT_GE(q, 0.0f);
    EXPECT_LE(q, 1.0f);
  }
}

}  // namespace

namespace {

// There is no seeding here. The weights are 0 and 1, so the outcome does not depend on the
// generator's state.
TEST(ObjectWeights, HandlesAreFoundByIdentityAndDrawnByWeight) {
  engine::Runtime rt;
  engine::SceneObject* a = engine::SceneObject::Create("A");
  engine::SceneObject* b = engine::SceneObject::Create("A");  // same name, other object
  const std::vector<engine::Ref<engine::SceneObject>> list = {b, a, a};
  // b stands first and has the same name, so a search by name would give 0. Handles compare by the
  // object they refer to, and a null handle matches none of these.
  EXPECT_EQ(List_Helper::IndexOf(list, engine::Ref<engine::SceneObject>(a)), 1);
  EXPECT_EQ(List_Helper::IndexOf(list, engine::Ref<engine::SceneObject>(nullptr)), -1);

  const ObjectWeightList weights{{{engine::Ref<engine::Object>(a), 0.0f}, {engine::Ref<engine::Object>(b), 1.0f}}};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(weights.Lottery().get(), b);
}

}  // namespace
