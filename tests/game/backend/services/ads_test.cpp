// The advertisement manager over the ad network stand-in: scripted outcomes as a table (a
// reward only on the earned-reward notice), a second show while playing, a cancelled wait, and
// the preload after a play.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/platform/clock.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/backend/services/ad_manager.h"

namespace {

using svc::ads::AdControl;
using svc::ads::AdFormat;
using svc::ads::AdScript;
using svc::ads::LoadOutcome;
using svc::ads::ShowOutcome;

class AdTest : public ::testing::Test {
 protected:
  AdTest() {
    // The wall clock is a fixed base plus the game time, so 1.5 s of frames moves it by 1,500 ms.
    // Script latencies in milliseconds can then be reached by running frames.
    engine::Clock::Follow([] { return 1717200000000LL + static_cast<std::int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); });
    AdControl::Reset();
    runtime_ = std::make_unique<engine::Runtime>();
    sink_ = engine::Log::AddSink([this](const engine::LogEntry& e) { log_.push_back(e.text); });
    auto* obj = engine::SceneObject::Create("AdManager");
    ads_ = obj->AddComponent<AdManager>();
    // The slots are filled in before the first frame runs. Only the interstitial loads ahead; the
    // two rewarded slots load when they are shown, so a test can still choose their script.
    ads_->adSettings = {Slot("interstitial", AdManager::AdType::Interstitial, true),
                        Slot("reward", AdManager::AdType::Reward, false),
                        Slot("rewardInterstitial", AdManager::AdType::RewardedInterstitial, false)};
    runtime_->RunUntil([this] { return ads_->isReady; }, 5.0);
  }
  // The order matters: the component goes while its runtime still exists, and the sink, which
  // writes to log_ through this fixture, is removed after the runtime is gone but before the
  // members are destroyed. The static instance, the ad scripts and the clock outlive the fixture,
  // so they are put back for the next test.
  ~AdTest() override {
    if (ads_) engine::DestroyImmediate(ads_->gameObject());
    AdManager::_instance = nullptr;
    runtime_.reset();
    engine::Log::RemoveSink(sink_);
    AdControl::Reset();
    engine::Clock::UseReal();
  }
  static AdManager::AdSetting Slot(const char* key, AdManager::AdType type, bool preload) {
    AdManager::AdSetting s;
    s.key = key;
    s.adUnitId_android = std::string("unit/") + key;
    s.adType = type;
    s.autoPreload = preload;
    return s;
  }
  // Shows the key and runs until its completion; the calls the handler got.
  std::vector<bool> Play(const std::string& key, double seconds = 30.0) {
    // The vector is shared with the handler, so a completion that arrives after the time limit
    // still has somewhere to write. On a timeout the returned list is empty.
    auto results = std::make_shared<std::vector<bool>>();
    ads_->Show(key, [results](bool earned) { results->push_back(earned); });
    runtime_->RunUntil([results] { return !results->empty(); }, seconds);
    // The extra frames give a wrongly repeated completion the chance to arrive, so the callers'
    // check for exactly one result can catch it.
    runtime_->RunFrames(3);
    return *results;
  }
  bool Logged(const std::string& part) const {
    for (const auto& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<engine::Runtime> runtime_;
  AdManager* ads_ = nullptr;
  int sink_ = 0;
  std::vector<std::string> log_;
};

// Whatever the outcome, the handler must be called exactly once, and with true only when the ad
// was watched to the end.
TEST_F(AdTest, OutcomesOfEachKind) {
  struct Row {
    const char* name;
    const char* key;
    AdFormat format;
    AdScript script;
    bool earned;
    const char* log;  // expected log text, or nullptr
  };
  // The show lasts 15 s, so even the row with 4 s of latency ends after about 19 s, within the 30
  // s that Play allows. The error text is set in every script but only matters for outcomes that
  // report an error.
  auto script = [](LoadOutcome load, ShowOutcome show, std::int64_t latency = 0) {
    AdScript s;
    s.load = load;
    s.show = show;
    s.loadLatencyMs = latency;
    s.showDurationMs = 15000;
    s.errorMessage = "no network";
    return s;
  };
  const Row rows[] = {
      {"rewarded, watched to the end", "reward", AdFormat::Rewarded, script(LoadOutcome::Loaded, ShowOutcome::Completed),
       true, nullptr},
      {"rewarded, skipped early", "reward", AdFormat::Rewarded, script(LoadOutcome::Loaded, ShowOutcome::ClosedEarly),
       false, nullptr},
      {"rewarded, loads late", "reward", AdFormat::Rewarded,
       script(LoadOutcome::Loaded, ShowOutcome::Completed, 4000), true, nullptr},
      {"rewarded, no fill", "reward", AdFormat::Rewarded, script(LoadOutcome::NoFill, ShowOutcome::Completed), false,
       "Ad Error > Rewarded ad failed to load."},
      {"rewarded, load error", "reward", AdFormat::Rewarded, script(LoadOutcome::Error, ShowOutcome::Completed), false,
       "Ad Error > Rewarded ad failed to load with error: no network"},
      {"rewarded, fails to show", "reward", AdFormat::Rewarded,
       script(LoadOutcome::Loaded, ShowOutcome::ShowFailed), false,
       "Ad Error > Interstitial ad failed with error: no network"},
      {"rewarded interstitial, watched", "rewardInterstitial", AdFormat::RewardedInterstitial,
       script(LoadOutcome::Loaded, ShowOutcome::Completed), true, nullptr},
      {"rewarded interstitial, closed early", "rewardInterstitial", AdFormat::RewardedInterstitial,
       script(LoadOutcome::Loaded, ShowOutcome::ClosedEarly), false, nullptr},
      {"unknown key", "banner", AdFormat::Rewarded, script(LoadOutcome::Loaded, ShowOutcome::Completed), false,
       nullptr},
  };
  for (const auto& r : rows) {
    // All rows share one manager and one log, so the log is emptied to keep a message of an
    // earlier row from satisfying this one.
    log_.clear();
    // The script is queued before Play because the rewarded slots load only on Show, and the load
    // already depends on it.
    AdControl::QueueScript(r.format, r.script);
    const std::vector<bool> results = Play(r.key);
    ASSERT_EQ(results.size(), 1u) << r.name;
    EXPECT_EQ(results[0], r.earned) << r.name;
    if (r.log) {
      EXPECT_TRUE(Logged(r.log)) << r.name;
    }
    EXPECT_FALSE(ads_->IsShowing(r.key)) << r.name;
  }
}

// The second handler is answered with false inside Show itself, since no frame runs before the
// check. The first play must go on undisturbed, and the show count of 1 proves that the refused
// call never reached the network.
TEST_F(AdTest, ASecondShowWhilePlayingIsRefused) {
  AdScript slow;
  slow.showDurationMs = 10000;
  AdControl::SetScript(AdFormat::Rewarded, slow);
  std::vector<bool> first, second;
  ads_->Show("reward", [&](bool e) { first.push_back(e); });
  ads_->Show("reward", [&](bool e) { second.push_back(e); });
  EXPECT_EQ(second, std::vector<bool>{false});
  EXPECT_TRUE(Logged("Now playing"));
  runtime_->RunUntil([&] { return !first.empty(); }, 30.0);
  EXPECT_EQ(first, std::vector<bool>{true});
  EXPECT_EQ(AdControl::showCount(AdFormat::Rewarded), 1);
}

// The ad needs 5 s to load and the wait is cancelled after 1 s, so 5 more seconds take the clock
// past the end of the load. Cancelling ends only the wait: the later play uses that same ad, and
// the load count stays at 1.
TEST_F(AdTest, CancellingTheWaitReportsNoRewardAndTheSlotGoesOnLoading) {
  AdScript late;
  late.loadLatencyMs = 5000;
  AdControl::SetScript(AdFormat::Rewarded, late);
  std::vector<bool> results;
  ads_->Show("reward", [&](bool e) { results.push_back(e); });
  runtime_->RunFor(1.0);
  ads_->OnCancel(ads_->GetSetting("reward"));
  runtime_->RunFrames(2);
  EXPECT_EQ(results, std::vector<bool>{false});
  runtime_->RunFor(5.0);
  EXPECT_TRUE(ads_->IsLoaded("reward"));
  EXPECT_EQ(AdControl::loadCount(AdFormat::Rewarded), 1);
  EXPECT_EQ(Play("reward"), std::vector<bool>{true});
  EXPECT_EQ(AdControl::loadCount(AdFormat::Rewarded), 1);
}

TEST_F(AdTest, AnInterstitialPaysNothingAndIsLoadingAgainWhenItEnds) {
  EXPECT_TRUE(ads_->isReady);
  ads_->Preload("interstitial", false);
  runtime_->RunFrames(2);
  EXPECT_TRUE(ads_->IsLoaded("interstitial"));
  bool loadingAtEnd = false;
  std::vector<bool> results;
  ads_->Show("interstitial", [&](bool e) {
    // The loading flag is read inside the handler, because a load without latency could be over by
    // the time the test regains control.
    results.push_back(e);
    loadingAtEnd = ads_->GetSetting("interstitial")->isLoading;
  });
  runtime_->RunUntil([&] { return !results.empty(); }, 30.0);
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_TRUE(loadingAtEnd);
  // The two loads are the ad that was shown and the one requested again for the next time.
  EXPECT_EQ(AdControl::loadCount(AdFormat::Interstitial), 2);
  EXPECT_FALSE(ads_->IsLoaded("nothing"));
}

TEST(AdScriptSettings, TheMainJobScriptsOutcomesThroughTheSettings) {
  AdControl::Reset();
  AdControl::Configure(nlohmann::json::parse(R"({"reward": {"load": "loaded", "show": "closedEarly",
      "loadLatencyMs": 250}, "interstitial": {"load": "noFill"}})"));
  // Three states are told apart: no value means the callback never ran, true means it got neither
  // an ad nor an error, which is how no fill is reported, and false means anything else.
  std::optional<bool> noFill;
  svc::ads::AdNetwork::Load(AdFormat::Interstitial, "u", [&](std::shared_ptr<svc::ads::Ad> ad,
                                                            std::optional<svc::ads::AdError> e) {
    noFill = !ad && !e;
  });
  // The outcome is delivered by Poll, which no runtime calls here.
  svc::ads::AdNetwork::Poll();
  EXPECT_EQ(noFill, std::optional<bool>(true));
  AdControl::Reset();
}

}  // namespace
