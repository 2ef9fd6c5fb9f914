// The store review prompt over the scripted review stand-in.
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "game/playerdata/google_review.h"
#include "playerdata_test_support.h"
#include "services/review/review.h"

namespace {

using svc::review::ReviewControl;
using svc::review::ReviewErrorCode;

class Review : public pdtest::PlayerDataTest {
 protected:
  // ReviewControl keeps its counts, latency, quota and planned failures in static state, so it is
  // reset before and after each test.
  Review() {
    ReviewControl::Reset();
    review_ = engine::SceneObject::Create("Review")->AddComponent<GoogleReview>();
  }
  ~Review() override { ReviewControl::Reset(); }
  engine::RoutineHandle Run() {
    engine::RoutineHandle h = review_->RequestReview();
    // The wait ends after 30 seconds even if the flow hangs, so callers check done() on the
    // returned handle.
    runtime_->RunUntil([&] { return !h.running(); }, 30.0);
    return h;
  }
  GoogleReview* review_ = nullptr;
};

TEST_F(Review, ARequestedFlowIsLaunchedAndShowsThePrompt) {
  EXPECT_TRUE(Run().done());
  EXPECT_EQ(ReviewControl::requestCount(), 1);
  EXPECT_EQ(ReviewControl::launchCount(), 1);
  EXPECT_EQ(ReviewControl::shownCount(), 1);
}

TEST_F(Review, ItWaitsForEachStepOnTheClock) {
  ReviewControl::SetLatencyMillis(2000);
  engine::RoutineHandle h = review_->RequestReview();
  // The base fixture fixes the clock, so frames alone never use up the latency; only Advance does.
  runtime_->RunFrames(5);
  EXPECT_TRUE(h.running());
  EXPECT_EQ(ReviewControl::launchCount(), 0);
  engine::Clock::Advance(2000);
  runtime_->RunFrames(2);
  EXPECT_EQ(ReviewControl::launchCount(), 1);
  EXPECT_TRUE(h.running());
  // The launch has a latency of its own: 2000 ms for the request, then 2000 ms more before the
  // prompt counts as shown.
  engine::Clock::Advance(2000);
  runtime_->RunFrames(2);
  EXPECT_TRUE(h.done());
  EXPECT_EQ(ReviewControl::shownCount(), 1);
}

TEST_F(Review, FailuresEndTheFlowQuietly) {
  ReviewControl::FailNextRequest(ReviewErrorCode::PlayStoreNotFound);
  engine::LogCapture log;
  // The routine finishes as done even on failure, so only the counts and the log tell the outcomes
  // apart.
  EXPECT_TRUE(Run().done());
  EXPECT_EQ(ReviewControl::launchCount(), 0);
  EXPECT_EQ(log.CountAtLeast(engine::LogLevel::Warning), 0u);

  ReviewControl::FailNextLaunch(ReviewErrorCode::NetworkError);
  EXPECT_TRUE(Run().done());
  // The planned request failure was used up by the first run, so this one reaches the launch. A
  // failed launch counts as launched but not as shown.
  EXPECT_EQ(ReviewControl::launchCount(), 1);
  EXPECT_EQ(ReviewControl::shownCount(), 0);
}

TEST_F(Review, TheStoreDecidesHowOftenThePromptAppears) {
  ReviewControl::SetQuota(1);
  Run();
  Run();
  // With a quota of 1, both runs launch but only the first shows a prompt; the game's side runs
  // the same way each time.
  EXPECT_EQ(ReviewControl::launchCount(), 2);
  EXPECT_EQ(ReviewControl::shownCount(), 1);
}

}  // namespace
