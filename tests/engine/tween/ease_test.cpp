// The easing set: order of the values, ends, known midpoints and the shapes that overshoot.
#include <gtest/gtest.h>

#include "engine/tween/animation_curve.h"
#include "engine/tween/ease.h"

using namespace engine;

namespace {

// The index in the table is the enum value, so inserting or moving an enumerator shifts every
// later name and fails here. The names cover 0 to 35, Custom is fixed at 37, and the values just
// outside, -1 and 38, are refused.
TEST(Ease, ValuesFollowTheStandardOrder) {
  const char* names[] = {"Unset",     "Linear",     "InSine",      "OutSine",      "InOutSine",  "InQuad",
                         "OutQuad",   "InOutQuad",  "InCubic",     "OutCubic",     "InOutCubic", "InQuart",
                         "OutQuart",  "InOutQuart", "InQuint",     "OutQuint",     "InOutQuint", "InExpo",
                         "OutExpo",   "InOutExpo",  "InCirc",      "OutCirc",      "InOutCirc",  "InElastic",
                         "OutElastic", "InOutElastic", "InBack",   "OutBack",      "InOutBack",  "InBounce",
                         "OutBounce", "InOutBounce", "Flash",      "InFlash",      "OutFlash",   "InOutFlash"};
  for (int i = 0; i < 36; ++i) EXPECT_EQ(EaseName(static_cast<Ease>(i)), names[i]) << i;
  EXPECT_EQ(static_cast<int>(Ease::Custom), 37);
  EXPECT_FALSE(IsValidEase(38));
  EXPECT_FALSE(IsValidEase(-1));
}

TEST(Ease, EveryCurveStartsAtZeroAndEndsAtOne) {
  // Starts at 1 to leave out Unset and stops before Custom.
  for (int i = 1; i <= 36; ++i) {
    auto e = static_cast<Ease>(i);
    EXPECT_NEAR(EvaluateEase(e, 0.0f), i == 36 ? 0.0f : 0.0f, 1e-5f) << EaseName(e);
    EXPECT_NEAR(EvaluateEase(e, 1.0f), 1.0f, 1e-5f) << EaseName(e);
    // A time past the end must hold the final value instead of extrapolating.
    EXPECT_NEAR(EvaluateEase(e, 2.0f), 1.0f, 1e-5f) << EaseName(e) << " clamps";
  }
}

// One sample of a curve: the expected value at time t with the default shape parameters.
struct Mid {
  Ease ease;
  float t;
  float value;
};

class EaseMidpoints : public ::testing::TestWithParam<Mid> {};

TEST_P(EaseMidpoints, KnownValues) {
  const Mid& m = GetParam();
  EXPECT_NEAR(EvaluateEase(m.ease, m.t), m.value, 1e-4f) << EaseName(m.ease);
}

// The values follow from the usual formulas. InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125, InExpo
// at 0.5 is 2 to the power -5 = 0.03125, and InCirc at 0.6 is 1 - sqrt(1 - 0.36) = 0.2. Zero has
// already jumped to 1 at 0.01.
INSTANTIATE_TEST_SUITE_P(Table, EaseMidpoints,
                         ::testing::Values(Mid{Ease::Linear, 0.3f, 0.3f}, Mid{Ease::InQuad, 0.5f, 0.25f},
                                           Mid{Ease::OutQuad, 0.5f, 0.75f}, Mid{Ease::InOutQuad, 0.25f, 0.125f},
                                           Mid{Ease::InCubic, 0.5f, 0.125f}, Mid{Ease::OutCubic, 0.5f, 0.875f},
                                           Mid{Ease::InQuart, 0.5f, 0.0625f}, Mid{Ease::InQuint, 0.5f, 0.03125f},
                                           Mid{Ease::InSine, 0.5f, 0.29289f}, Mid{Ease::OutSine, 0.5f, 0.70711f},
                                           Mid{Ease::InOutSine, 0.5f, 0.5f}, Mid{Ease::InExpo, 0.5f, 0.03125f},
                                           Mid{Ease::InOutExpo, 0.5f, 0.5f}, Mid{Ease::InCirc, 0.6f, 0.2f},
                                           Mid{Ease::OutBounce, 0.5f, 0.765625f},
                                           Mid{Ease::InOutBounce, 0.5f, 0.5f}, Mid{Ease::Zero, 0.01f, 1.0f}));

TEST(Ease, BackAndElasticOvershoot) {
  EXPECT_LT(EvaluateEase(Ease::InBack, 0.3f), 0.0f);
  EXPECT_GT(EvaluateEase(Ease::OutBack, 0.7f), 1.0f);
  // The third argument sets the overshoot. With 0 the back curve reduces to t cubed, so 0.5 gives
  // 0.125.
  EXPECT_NEAR(EvaluateEase(Ease::InBack, 0.5f, 0.0f), 0.125f, 1e-6f);  // no overshoot: cubic
  float maxOut = 0.0f;
  // Samples the inside of the curve only, since both ends are exact and would not show the
  // overshoot.
  for (int i = 1; i < 100; ++i) maxOut = std::max(maxOut, EvaluateEase(Ease::OutElastic, i / 100.0f));
  EXPECT_GT(maxOut, 1.0f);
}

TEST(Ease, FlashBlinksTheGivenNumberOfTimes) {
  // Two flashes: up, down, up again over three equal segments.
  EXPECT_NEAR(EvaluateEase(Ease::Flash, 1.0f / 3.0f, 2.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(EvaluateEase(Ease::Flash, 2.0f / 3.0f, 2.0f), 0.0f, 1e-5f);
  // A single flash is one plain rise, so half the time gives 0.5. InFlash squares that to 0.25.
  EXPECT_NEAR(EvaluateEase(Ease::Flash, 0.5f, 1.0f), 0.5f, 1e-5f);
  EXPECT_NEAR(EvaluateEase(Ease::InFlash, 0.5f, 1.0f), 0.25f, 1e-5f);
}

// Outside its keys a curve holds the nearest end value, and one without keys gives 0. EaseInOut
// has flat tangents, which makes it 3t^2 - 2t^3: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
TEST(AnimationCurveTest, HermiteSegmentsAndFlatEnds) {
  auto lin = AnimationCurve::Linear(0, 0, 1, 2);
  EXPECT_NEAR(lin.Evaluate(0.25f), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(lin.Evaluate(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(lin.Evaluate(5.0f), 2.0f);
  auto smooth = AnimationCurve::EaseInOut(0, 0, 1, 1);
  EXPECT_NEAR(smooth.Evaluate(0.5f), 0.5f, 1e-5f);
  EXPECT_NEAR(smooth.Evaluate(0.25f), 0.15625f, 1e-5f);
  EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(0.3f), 0.0f);
  AnimationCurve c;
  EXPECT_EQ(c.AddKey(1, 1), 0);
  // AddKey returns the index after sorting: the key at time 0 goes in front and pushes the first
  // one to index 1. A second key at time 1 is refused with -1 and the length stays 2.
  EXPECT_EQ(c.AddKey(0, 0), 0);
  EXPECT_EQ(c.AddKey(1, 5), -1);
  EXPECT_EQ(c.length(), 2);
}

}  // namespace
