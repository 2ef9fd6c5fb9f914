// The rewarded-interstitial countdown against the advertisement stand-in: the number runs 6 to 0
// over 5.5 s and the advertisement then plays; its outcome decides between "reward" and "skip";
// "skip" during the count answers at once; a no-ads ticket pays without an advertisement. The
// caller is answered exactly once per display.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_driver.h"
#include "game/backend/services/ad_manager.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/ingame/reward_interstitial_dlg.h"
#include "services/ads/ad_network.h"
#include "tests/support/test_folders.h"
#include "tests/support/ui_builders.h"

namespace {

using engine::SceneObject;
using svc::ads::AdControl;
using svc::ads::AdFormat;
using svc::ads::AdScript;
using svc::ads::ShowOutcome;

// Plays the countdown over scripted advertisements on simulated time and records what the dialog
// answers its caller. SetUp resets the advertisement and save state, waits until the one
// advertisement slot is ready, then builds a bare dialog by hand with the names it looks up. Tests
// open it through Display, whose callback appends to answers_, and several keep running after the
// answer so that a second one would show up there. The last test loads the real template next to
// the hand-built dialog and shares the same list of answers.
class RewardInterstitialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = pptest::FreshDataFolder("reward_interstitial");
    // Ties the clock to engine time in milliseconds from a fixed start, so 5.5 s of frames move it
    // by 5500. Time then passes as fast as the test runs frames.
    engine::Clock::Follow([] { return 1717200000000LL + static_cast<std::int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); });
    AdControl::Reset();
    SaveData::Destroy();
    runtime_ = std::make_unique<engine::Runtime>();
    ui_ = std::make_unique<engine::UiDriver>(*runtime_);
    ads_ = SceneObject::Create("AdManager")->AddComponent<AdManager>();
    AdManager::AdSetting slot;
    // The slot is filed under the dialog's own key, so the advertisement it asks for is this one.
    slot.key = RewardInterstitialDlg::adKey;
    slot.adUnitId_android = "unit/rewardInterstitial";
    slot.adType = AdManager::AdType::RewardedInterstitial;
    ads_->adSettings = {slot};
    // The count test expects an advertisement as soon as the number runs out, so the manager must
    // be ready before a dialog is displayed.
    ASSERT_TRUE(runtime_->RunUntil([this] { return ads_->isReady; }, 5.0));

    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    SceneObject* root = uitest::MakeRect("rewardDlg", canvas, {}, {600, 400});
    auto* ui = root->AddComponent<UICollection>();
    for (const char* name : {"title", "countText"}) {
      SceneObject* text = uitest::MakeRect(name, root, {0, 100}, {400, 60});
      text->AddComponent<engine::Text>();
      ui->objects.emplace_back(text);
    }
    ui->objects.emplace_back(uitest::MakeButton("skip", root, {0, -120}, {200, 60})->gameObject());
    // The root is inactive before the dialog is added, so ui can be set before the component first
    // becomes active. Display turns the root on.
    root->SetActive(false);
    dlg_ = root->AddComponent<RewardInterstitialDlg>();
    dlg_->ui = ui;
  }
  void TearDown() override {
    UserManager::Destroy();
    // The manager goes while the runtime still exists, and its static pointer is cleared so the
    // next test does not find the old one.
    engine::DestroyImmediate(ads_->gameObject());
    AdManager::_instance = nullptr;
    runtime_.reset();
    SaveData::Destroy();
    AdControl::Reset();
    // The real clock and the default folder come back last, so the objects destroyed above still
    // see the simulated time and the test's own data.
    engine::Clock::UseReal();
    engine::DataFolder::ResetToDefault();
  }

  // Displays the dialog; the answers it gives land in answers_.
  void Display() {
    dlg_->titleText = "Double coins";
    dlg_->Display([this](const std::string& action) { answers_.push_back(action); });
  }
  std::string Count() const { return ui_->ReadRaw("Canvas/rewardDlg/countText").value_or("?"); }

  std::unique_ptr<engine::Runtime> runtime_;
  std::unique_ptr<engine::UiDriver> ui_;
  AdManager* ads_ = nullptr;
  RewardInterstitialDlg* dlg_ = nullptr;
  std::vector<std::string> answers_;
  std::filesystem::path data_;
};

TEST_F(RewardInterstitialTest, TheCountRunsFromSixToZeroThenTheAdvertisementPays) {
  Display();
  EXPECT_TRUE(ui_->IsActive("Canvas/rewardDlg"));
  EXPECT_EQ(ui_->ReadRaw("Canvas/rewardDlg/title"), "Double coins");
  // Starts with the number shown at once. The loop then adds a text only when it differs from the
  // last, so a number that stays for many frames is listed once.
  std::vector<std::string> shown{Count()};
  double elapsed = 0.0;
  // Stops at the frame in which the advertisement is first counted as shown. The 10 s bound ends
  // the loop if that never happens.
  while (AdControl::showCount(AdFormat::RewardedInterstitial) == 0 && elapsed < 10.0) {
    runtime_->RunFrames(1);
    elapsed += engine::Time::deltaTime();
    if (Count() != shown.back()) shown.push_back(Count());
  }
  const std::vector<std::string> expected{"<size=150%>6</size>...", "<size=150%>5</size>...", "<size=150%>4</size>...",
                                          "<size=150%>3</size>...", "<size=150%>2</size>...", "<size=150%>1</size>...",
                                          "<size=150%>0</size>..."};
  EXPECT_EQ(shown, expected);
  // The time is a sum of whole frames, so it is compared with a small tolerance.
  EXPECT_NEAR(elapsed, 5.5, 0.1);
  ASSERT_TRUE(runtime_->RunUntil([this] { return !answers_.empty(); }, 30.0));
  // Runs on past the answer, so a second one would make the vector longer and fail the comparison.
  runtime_->RunFor(2.0);
  EXPECT_EQ(answers_, std::vector<std::string>{"reward"});
  EXPECT_FALSE(ui_->IsActive("Canvas/rewardDlg"));
}

// The advertisement's outcome: only the earned-reward notice pays.
TEST_F(RewardInterstitialTest, TheAdvertisementsOutcomeDecidesTheAnswer) {
  struct Case {
    ShowOutcome show;
    const char* answer;
  };
  for (const Case& c : {Case{ShowOutcome::Completed, "reward"}, Case{ShowOutcome::ClosedEarly, "skip"},
                        Case{ShowOutcome::ShowFailed, "skip"}}) {
    AdScript script;
    script.show = c.show;
    // With the count ending at about 5.5 s, a 2 s advertisement lasts until about 7.5 s and is
    // still playing at the 6 s check below.
    script.showDurationMs = 2000;
    AdControl::SetScript(AdFormat::RewardedInterstitial, script);
    // The three cases share one dialog and one list, so the previous answer must go or the wait
    // below would end at once.
    answers_.clear();
    Display();
    runtime_->RunFor(6.0);
    // While the advertisement plays the player can no longer skip.
    if (answers_.empty()) {
      // Reached only while no answer is in: a show that fails may already have answered by 6 s,
      // and then there is no advertisement left to guard.
      EXPECT_FALSE(ui_->IsInteractable("Canvas/rewardDlg/skip"));
    }
    ASSERT_TRUE(runtime_->RunUntil([this] { return !answers_.empty(); }, 30.0)) << c.answer;
    runtime_->RunFor(3.0);
    EXPECT_EQ(answers_, std::vector<std::string>{c.answer}) << static_cast<int>(c.show);
  }
}

TEST_F(RewardInterstitialTest, SkipDuringTheCountAnswersOnceAndShowsNothing) {
  Display();
  runtime_->RunFor(2.0);
  ASSERT_TRUE(ui_->Click("Canvas/rewardDlg/skip").ok());
  EXPECT_EQ(answers_, std::vector<std::string>{"skip"});
  EXPECT_FALSE(ui_->IsActive("Canvas/rewardDlg"));
  // At the tap about 3.5 s of the count were left. Ten more seconds would let a countdown that was
  // still running reach its advertisement or answer again.
  runtime_->RunFor(10.0);
  EXPECT_EQ(answers_, std::vector<std::string>{"skip"});
  EXPECT_EQ(AdControl::showCount(AdFormat::RewardedInterstitial), 0);
}

TEST_F(RewardInterstitialTest, ANoAdsTicketPaysWithoutAnAdvertisement) {
  // Called for its effect: it brings up the user data that the condition and item lookups below
  // need. TearDown destroys it again.
  UserManager::instance();
  UserItemCondition* condition = UserItemCondition::instance();
  ASSERT_NE(condition, nullptr);
  ASSERT_NE(UserItems::instance(), nullptr);
  UserItems::instance()->AddItem(condition->noAdsTicketId, 1, 0);
  // Makes sure the ticket counts as held, since without it the advertisement could pay the same
  // "reward".
  ASSERT_TRUE(UserItemCondition::HasNoAdsTicket());
  Display();
  // Six seconds cover the whole 5.5 s count, so the check holds whether the ticket pays at once or
  // at zero.
  runtime_->RunFor(6.0);
  EXPECT_EQ(answers_, std::vector<std::string>{"reward"});
  EXPECT_EQ(AdControl::showCount(AdFormat::RewardedInterstitial), 0);
}

TEST_F(RewardInterstitialTest, ADisplayAfterAnAnswerCountsAgain) {
  Display();
  ASSERT_TRUE(ui_->Click("Canvas/rewardDlg/skip").ok());
  Display();
  // Read with no frame run since the second Display, so the number must be reset by that call and
  // not by a later update.
  EXPECT_EQ(Count(), "<size=150%>6</size>...");
  EXPECT_TRUE(ui_->IsInteractable("Canvas/rewardDlg/skip"));
  // The second round is left to run out. The default script pays, which gives "reward" after the
  // earlier "skip".
  ASSERT_TRUE(runtime_->RunUntil([this] { return answers_.size() == 2; }, 30.0));
  EXPECT_EQ(answers_, (std::vector<std::string>{"skip", "reward"}));
}

}  // namespace

namespace {

// The dialog as the designers' template lays it out: the names it looks up are all there.
TEST_F(RewardInterstitialTest, TheTemplatesDialogCountsAndSkips) {
  auto made = engine::Resources::LoadTemplate("ui/RewardInterstitialDlg");
  ASSERT_TRUE(made);
  // Placed under the canvas from SetUp, where the hand-built dialog also lives. The two have
  // different names, so the paths below reach the template's widgets.
  SceneObject* o = engine::Instantiate(*made, engine::FindObject("Canvas")->transform());
  auto* dlg = o->GetComponent<RewardInterstitialDlg>();
  ASSERT_NE(dlg, nullptr);
  // Here the template itself has to supply ui, which SetUp assigns by hand for the other dialog.
  ASSERT_TRUE(dlg->ui);
  dlg->titleText = "Double coins";
  dlg->Display([this](const std::string& action) { answers_.push_back(action); });
  EXPECT_EQ(ui_->ReadRaw("Canvas/rewardInterstitialDlg/title"), "Double coins");
  EXPECT_EQ(ui_->ReadRaw("Canvas/rewardInterstitialDlg/countText"), "<size=150%>6</size>...");
  runtime_->RunFor(1.0);
  ASSERT_TRUE(ui_->Click("Canvas/rewardInterstitialDlg/skip").ok());
  EXPECT_EQ(answers_, std::vector<std::string>{"skip"});
}

}  // namespace
