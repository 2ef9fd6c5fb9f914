/*
 * Fixes the exact output of the shared random generator, so a given seed keeps producing the same
 * sequence. Seeding, raw draws and the mapping of a draw to a float or int are each checked
 * against fixed numbers, and the higher-level draws are then sampled for range. Since the
 * generator is global, every test runs through a fixture that saves and restores its state.
 */
#include "engine/math/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace engine {
namespace {

// Restores the shared generator so tests do not leak state into each other.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Random::state(); }
  // GoogleTest still calls this after a failed ASSERT, so an aborted test also restores the
  // generator.
  void TearDown() override { Random::state(saved_); }
  Random::State saved_;
};

TEST_F(RandomTest, SeedingMatchesTheCommonRecipe) {
  // Each word is the previous one times 1812433253 plus 1, modulo 2^32: seed 0 gives 1, then
  // 1812433254. A negative seed is first reinterpreted as unsigned, so -7 starts at 4294967289.
  EXPECT_EQ(Random::StateFromSeed(0), (Random::State{0u, 1u, 1812433254u, 1900727103u}));
  EXPECT_EQ(Random::StateFromSeed(42), (Random::State{42u, 3107752595u, 1225807616u, 4076950273u}));
  EXPECT_EQ(Random::StateFromSeed(-7), (Random::State{4294967289u, 197869118u, 1194376311u, 2253851124u}));
}

TEST_F(RandomTest, XorshiftSequenceFromSeed) {
  // Reference values from an independent implementation of xorshift128.
  Random::InitState(42);
  const uint32_t expected42[] = {4076870683u, 2922739962u, 1700172395u, 2620808347u};
  for (uint32_t e : expected42) EXPECT_EQ(Random::NextUInt(), e);
  Random::InitState(1);
  const uint32_t expected1[] = {3690984874u, 2346916618u, 2899782266u, 2285563962u};
  for (uint32_t e : expected1) EXPECT_EQ(Random::NextUInt(), e);
}

TEST_F(RandomTest, ReproducibleAndStateRoundTrips) {
  Random::InitState(1234);
  std::vector<float> first;
  for (int i = 0; i < 100; ++i) first.push_back(Random::value());
  Random::InitState(1234);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Random::value(), first[static_cast<std::size_t>(i)]);

  Random::State mid = Random::state();
  std::vector<int> a;
  for (int i = 0; i < 20; ++i) a.push_back(Random::Range(0, 1000));
  Random::state(mid);
  EXPECT_EQ(Random::state(), mid);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(Random::Range(0, 1000), a[static_cast<std::size_t>(i)]);
}

TEST_F(RandomTest, AllZeroStateIsReplaced) {
  // Shifts and xors of zeros give zeros, so this state would never leave 0.
  Random::state(Random::State{});
  EXPECT_EQ(Random::state(), Random::StateFromSeed(0));
  std::set<uint32_t> seen;
  for (int i = 0; i < 10; ++i) seen.insert(Random::NextUInt());
  EXPECT_GT(seen.size(), 5u);
}

TEST_F(RandomTest, FloatMappingIncludesBothEnds) {
  EXPECT_EQ(Random::FloatFromDraw(0u), 0.0f);
  EXPECT_EQ(Random::FloatFromDraw(0x7FFFFFu), 1.0f);
  EXPECT_EQ(Random::FloatFromDraw(0xFFFFFFFFu), 1.0f);  // only the low 23 bits count
  EXPECT_EQ(Random::FloatFromDraw(0x00800000u), 0.0f);
  // The masked draw is divided by 8388607, the largest 23-bit value, which is why 1.0 can be
  // reached.
  EXPECT_FLOAT_EQ(Random::FloatFromDraw(0x400000u), 4194304.0f / 8388607.0f);
  Random::InitState(7);
  for (int i = 0; i < 2000; ++i) {
    float v = Random::value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    float r = Random::Range(-2.5f, 4.0f);
    ASSERT_GE(r, -2.5f);
    ASSERT_LE(r, 4.0f);
  }
}

TEST_F(RandomTest, IntMappingExcludesTheUpperEnd) {
  struct Case {
    uint32_t draw;
    int min, max, expected;
  };
  // The offset is draw modulo span: 4294967295 % 10 = 5. Reversed bounds count down from min, so
  // draw 9 from 10 towards 0 gives 1. The full int span is 2^32 - 1, too big for signed
  // arithmetic. Equal bounds return min, avoiding modulo zero.
  const Case cases[] = {
      {0u, 0, 10, 0},          {9u, 0, 10, 9},           {10u, 0, 10, 0},   {0xFFFFFFFFu, 0, 10, 5},
      {12345u, 5, 5, 5},       {0u, 10, 0, 10},          {9u, 10, 0, 1},    {10u, 10, 0, 10},
      {2u, -5, -2, -3},        {0xFFFFFFFFu, INT_MIN, INT_MAX, INT_MIN}, {0xFFFFFFFEu, INT_MIN, INT_MAX, INT_MAX - 1},
      {0xFFFFFFFEu, INT_MAX, INT_MIN, INT_MIN + 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Random::IntFromDraw(c.draw, c.min, c.max), c.expected) << c.draw << " in " << c.min << ".." << c.max;
  Random::InitState(99);
  std::set<int> seen;
  for (int i = 0; i < 500; ++i) {
    int r = Random::Range(3, 7);
    ASSERT_GE(r, 3);
    ASSERT_LT(r, 7);
    seen.insert(r);
  }
  // All four values 3 to 6 must turn up, so neither end is lost.
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(RandomTest, GeometricDraws) {
  Random::InitState(5);
  for (int i = 0; i < 500; ++i) {
    ASSERT_LE(Random::insideUnitSphere().magnitude(), 1.0001f);
    ASSERT_LE(Random::insideUnitCircle().magnitude(), 1.0001f);
    ASSERT_NEAR(Random::onUnitSphere().magnitude(), 1.0f, 1e-4f);
    Quaternion q = Random::rotation();
    ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-4f);
    Color c = Random::ColorHSV(0, 1, 0.5f, 1, 0.5f, 1);
    ASSERT_EQ(c.a, 1.0f);
    ASSERT_LE(c.maxColorComponent(), 1.0001f);
  }
}

}  // namespace
}  // namespace engine
