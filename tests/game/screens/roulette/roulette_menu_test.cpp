// The roulette as a player: a free spin that stops on the panel of the won prize with the
// balance agreeing with the service, the play modes of the day (free, advertisement, ticket,
// waiting for the reset), the skip, the rates dialog, the panels rebuilt for another roulette,
// the piece prizes' trade button, and the development aids only in a debug build; the wheel's
// steps, sounds, light patterns and percentage texts as tables.
#include "../progress/screens_test_support.h"

#include <set>

#include "engine/time/time.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/services/ad_manager.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/playerdata/item_obj.h"
#include "game/backend/core/gs_limit.h"
#include "game/screens/roulette/daily_roulette_notice_display.h"
#include "game/screens/roulette/roulette_menu.h"
#include "services/ads/ad_network.h"

namespace screentest {
namespace {

// The rate is a fraction and the text is padded to six characters, the width of "100.00", so the
// numbers line up in a column. Rounding happens on the percentage: 0.12996 is 12.996 percent and
// reads 13.00.
TEST(RouletteText, PercentagesAreFormattedAsOneNumber) {
  const std::pair<float, const char*> rows[] = {
      {0.12996f, " 13.00"}, {0.0525f, "  5.25"}, {1.0f, "100.00"}, {0.005f, "  0.50"}, {0.5f, " 50.00"}, {0.0f, "  0.00"}};
  for (const auto& [rate, text] : rows) EXPECT_EQ(RouletteMenu::FormatPercent(rate), text) << rate;
}

// The pattern has a period of nine steps: up from 0 to 4, back down to 0, and then the next round
// begins with 0 again. Nineteen values cover two whole rounds and the start of a third.
TEST(RouletteLights, TheRoundTripGoesOutAndBackShowingItsLowestTwice) {
  std::vector<int> steps;
  for (int k = 0; k < 19; ++k) steps.push_back(RouletteMenu::RoundTripStep(k));
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 3, 2, 1, 0, 0}));
  // Each frame lights a light and its mirror.
  struct Row {
    int r;
    std::vector<int> lit;
  };
  // With eight lights in a ring, the mirror of light 3 is 8 - 3 = 5. Steps 0 and 4 are their own
  // mirrors and light a single one.
  for (const Row& row : {Row{0, {0}}, Row{1, {1, 7}}, Row{3, {3, 5}}, Row{4, {4}}}) {
    std::vector<int> lit;
    for (int i = 0; i < 8; ++i)
      if (RouletteMenu::RoundTripLit(i, row.r)) lit.push_back(i);
    EXPECT_EQ(lit, row.lit) << row.r;
  }
}

// Adds a rewarded advertisement to the overlay fixture, and puts back the static state that the
// tests change: the advertisement control, the manager's instance and the debug switches.
class RouletteMenuTest : public OverlayScreensTest {
 protected:
  void SetUp() override {
    OverlayScreensTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to stop
    // by itself before it uses a player or runtime that may not be there.
    if (HasFatalFailure()) return;
    svc::ads::AdControl::Reset();
    auto* obj = engine::SceneObject::Create("AdManager");
    ads_ = obj->AddComponent<AdManager>();
    AdManager::AdSetting reward;
    reward.key = "reward";
    reward.adUnitId_android = "unit/reward";
    reward.adType = AdManager::AdType::Reward;
    ads_->adSettings = {reward};
    // The manager is brought to its ready state before a test opens the screen, so that an
    // advertisement play can start at once.
    runtime_->RunUntil([this] { return ads_->isReady; }, 5.0);
    // A fixed seed makes the backend draw the same prizes on each run.
    control().SetDrawSeed(7);
  }
  void TearDown() override {
    // ads_ is still null when SetUp stopped early. The object goes before the base class takes
    // down the rest, and the static instance is cleared after it so that it does not point to a
    // destroyed component.
    if (ads_) engine::DestroyImmediate(ads_->gameObject());
    AdManager::_instance = nullptr;
    svc::ads::AdControl::Reset();
    DebugObject::useDebug(savedDebug_);
    DebugObject::_currentVersion = savedVersion_;
    OverlayScreensTest::TearDown();
  }
  // The overlay counts as loaded before its content is shown, so this also waits for the screen
  // part to become active. The menu pointer is valid for a test once Open has returned true.
  bool Open() {
    if (!OpenOverlay("rouletteMenu")) return false;
    menu = ui->Find("rouletteMenu")->GetComponent<RouletteMenu>();
    return runtime_->RunUntil([&] { return ui->IsActive("rouletteMenu/screen"); }, 10.0);
  }
  // Presses "play" and closes every gift popup until the screen is idle again; the gifts seen.
  std::vector<std::string> PlayAndCollect() {
    std::vector<std::string> gifts;
    // A refused click gives an empty list, which is why a caller that needs a spin checks that
    // gifts were seen.
    if (!ui->Click("rouletteMenu/screen/buttons/play").ok()) return gifts;
    runtime_->RunFrames(2);
    // Limits the wait to 60 seconds of unscaled engine time, so a changed time scale does not
    // stretch it and a screen that hangs ends in failed checks instead of an endless loop.
    const double start = engine::Time::unscaledTimeAsDouble();
    while (engine::Time::unscaledTimeAsDouble() - start < 60.0) {
      // An open popup is handled before the idle check. CloseGift runs frames itself, so the loop
      // can go straight on to look for the next gift.
      if (ui->IsActive("rouletteMenu/giftDlg")) {
        gifts.push_back(ui->ReadPlain("rouletteMenu/giftDlg/Panel/Message").value_or(""));
        CloseGift("rouletteMenu/giftDlg");
        continue;
      }
      // Both conditions are needed: the play must be over and the buttons must be released again.
      if (!menu->isPlayRoulette && ui->IsInteractable("rouletteMenu/screen/buttons/back")) break;
      runtime_->RunFrames(1);
    }
    return gifts;
  }
  // Joins the names of the active balloons. Two shown at once would read "freead" and fail the
  // comparison, and none at all gives an empty string.
  std::string ShownTap() {
    std::string out;
    for (const char* t : {"free", "ad", "disable", "ticket"})
      if (ui->IsActive(std::string("rouletteMenu/screen/balloon_tap/") + t)) out += t;
    return out;
  }
  // Panels are numbered from 1, while targetIdx counts from 0. As in ShownTap, a second lit panel
  // would lengthen the text and fail the comparison.
  std::string LitPanel() {
    std::string out;
    for (int i = 1; i <= 8; ++i)
      if (ui->IsActive("rouletteMenu/screen/panels/panel" + std::to_string(i) + "/light")) out += std::to_string(i);
    return out;
  }

  AdManager* ads_ = nullptr;
  RouletteMenu* menu = nullptr;
  // Both values are read while the fixture is constructed, before SetUp or a test body can change
  // them, and TearDown writes them back.
  bool savedDebug_ = DebugObject::useDebug();
  int savedVersion_ = DebugObject::_currentVersion;
};

TEST_F(RouletteMenuTest, AFreeSpinStopsOnTheWonPrizeAndTheServiceAgrees) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(ShownTap(), "free");
  EXPECT_TRUE(ui->IsActive("rouletteMenu/screen/title/dailyTitle"));
  EXPECT_FALSE(ui->IsActive("rouletteMenu/screen/title/pupaTitle"));
  for (const char* entry : {"Daily", "SeasonTicket", "SeasonGoldTicket"})
    EXPECT_TRUE(ui->IsActive(std::string("rouletteMenu/screen/sideMenu/") + entry)) << entry;
  // The day's three plays are one free spin and two for an advertisement, and the badge counts
  // them together.
  EXPECT_EQ(ui->ReadPlain("rouletteMenu/screen/sideMenu/Daily/badge/value"), "3");
  EXPECT_EQ(RouletteMenu::GetFreeCount(), 3);
  const int coins = Coins();
  const std::vector<std::string> gifts = PlayAndCollect();
  ASSERT_FALSE(GsManager::IsError());
  ASSERT_FALSE(gifts.empty());
  // The lit panel is the prize the backend drew.
  ASSERT_GE(menu->targetIdx, 0);
  EXPECT_EQ(LitPanel(), std::to_string(menu->targetIdx + 1));
  // currentIdx is not wrapped at eight but counts on through the rounds. A target of 3 after five
  // rounds of eight panels ends at 43.
  EXPECT_EQ(menu->currentIdx, menu->targetIdx + menu->numberOfTurns);
  ExpectBalanceAgrees();
  // The prize need not be coins, so the balance may also stay the same.
  EXPECT_GE(Coins(), coins);
  EXPECT_EQ(RouletteMenu::DailyPlayCount(), 1);
  EXPECT_EQ(ShownTap(), "ad");
  // The free spin is used up, and both advertisement plays are left.
  EXPECT_EQ(ui->ReadPlain("rouletteMenu/screen/balloon_tap/ad/msg"), "Free (2/2)");
  EXPECT_EQ(ui->ReadPlain("rouletteMenu/screen/sideMenu/Daily/badge/value"), "2");
}

// Walks through one whole day: the free spin, a ticket, two advertisements and then the wait. The
// ticket is granted while the screen is already open.
TEST_F(RouletteMenuTest, TheDaysPlaysGoFreeThenTicketThenAdvertisementThenWait) {
  ASSERT_TRUE(Open());
  // The free play comes first even with tickets held.
  control().SetDebugJobs(true);
  ASSERT_TRUE(Run(GsJob::instance()->AcquireItem("dailyRouletteTicket", 1)));
  runtime_->RunFrames(1);
  // Called directly because the grant went past the screen. This makes it work out the play mode
  // again with the ticket in hand.
  menu->OnSideMenuChanged(RouletteMenu::RouletteType::Daily);
  runtime_->RunFor(1.0);
  EXPECT_EQ(ShownTap(), "free");
  PlayAndCollect();
  ASSERT_FALSE(GsManager::IsError());
  // Read instead of assumed to be 1, since tickets are among the daily prizes and the free spin
  // may have won some.
  const int ticketsAfterFree = RouletteMenu::GetTicketItem(RouletteMenu::RouletteType::Daily)->NbOfItem();
  if (ticketsAfterFree > 0) {
    EXPECT_EQ(ShownTap(), "ticket");
    EXPECT_TRUE(menu->isPlayTicket);
    PlayAndCollect();
    ASSERT_FALSE(GsManager::IsError());
    EXPECT_EQ(RouletteMenu::GetTicketItem(RouletteMenu::RouletteType::Daily)->NbOfItem(), ticketsAfterFree - 1);
  }
  EXPECT_EQ(ShownTap(), "ad");
  // Still two of two, so a spin paid with a ticket does not use up an advertisement play.
  EXPECT_EQ(ui->ReadPlain("rouletteMenu/screen/balloon_tap/ad/msg"), "Free (2/2)");
  PlayAndCollect();  // the advertisement is watched to the end
  ASSERT_FALSE(GsManager::IsError());
  EXPECT_EQ(ui->ReadPlain("rouletteMenu/screen/balloon_tap/ad/msg"), "Free (1/2)");
  PlayAndCollect();
  ASSERT_FALSE(GsManager::IsError());
  // One free spin and two advertisements. The ticket spin is not counted.
  EXPECT_EQ(RouletteMenu::DailyPlayCount(), 3);
  EXPECT_EQ(ShownTap(), "disable");
  EXPECT_FALSE(ui->IsInteractable("rouletteMenu/screen/buttons/play"));
  runtime_->RunFor(1.5);
  // Comparing rfind from position 0 with 0 tests for the beginning of the text. The remaining time
  // after it differs from run to run and is left out.
  EXPECT_EQ(ui->ReadPlain("rouletteMenu/screen/balloon_tap/disable")->rfind("リセットまで\n", 0), 0u);
  ExpectBalanceAgrees();
}

// An advertisement that is closed too early must neither spin the wheel nor cost a play.
TEST_F(RouletteMenuTest, ARefusedAdvertisementPlaysNothing) {
  ASSERT_TRUE(Open());
  PlayAndCollect();
  ASSERT_EQ(ShownTap(), "ad");
  svc::ads::AdScript closed;
  closed.load = svc::ads::LoadOutcome::Loaded;
  closed.show = svc::ads::ShowOutcome::ClosedEarly;
  // The queued script decides how the next rewarded advertisement ends, so it has to be queued
  // before the click.
  svc::ads::AdControl::QueueScript(svc::ads::AdFormat::Rewarded, closed);
  ASSERT_TRUE(ui->Click("rouletteMenu/screen/buttons/play").ok());
  runtime_->RunFor(30.0);
  // Still 1 from the free spin, and the button is usable again for another try.
  EXPECT_EQ(RouletteMenu::DailyPlayCount(), 1);
  EXPECT_TRUE(ui->IsInteractable("rouletteMenu/screen/buttons/play"));
}

// Drives StartRotate on its own with a target set by hand, so no prize is drawn and the wheel can
// be checked step by step.
TEST_F(RouletteMenuTest, TheSpinPassesFiveTurnsAndItsLastStepSoundsByThePanel) {
  ASSERT_TRUE(Open());
  struct Case {
    int target;
    const char* sound;
    const char* character;
  };
  // Panel 6 of the daily roulette is its pick-up prize.
  for (const Case& c : {Case{5, "roulette_jackpot", "anim3"}, Case{2, "roulette_hit", "anim3"}}) {
    menu->targetIdx = c.target;
    menu->isSkip = false;
    std::set<int> seen;
    engine::RoutineHandle spin = menu->StartRoutine(menu->StartRotate());
    // Samples the index before each frame. A step that was skipped within a single frame would be
    // missing from the set.
    while (spin.running()) {
      seen.insert(menu->currentIdx);
      runtime_->RunFrames(1);
    }
    // Five rounds of eight are 40 steps, and the target's own come on top. Target 5 must pass
    // through 0 to 45 and never reach 46.
    for (int step = 0; step <= c.target + 40; ++step) EXPECT_TRUE(seen.count(step)) << c.target << " step " << step;
    EXPECT_EQ(seen.count(c.target + 41), 0u);
    EXPECT_EQ(LitPanel(), std::to_string(c.target + 1));
    EXPECT_EQ(menu->playedSound, c.sound);
    EXPECT_TRUE(ui->IsActive(std::string("rouletteMenu/screen/character/") + c.character));
    EXPECT_TRUE(ui->IsActive("rouletteMenu/screen/buttons/play/light"));
  }
  // A skip in the first second ends the spin at once with the final step's sound.
  menu->targetIdx = 3;
  engine::RoutineHandle spin = menu->StartRoutine(menu->StartRotate());
  runtime_->RunFor(0.3);
  // The skip comes while the routine is running, and two frames later the wheel already stands on
  // 3 + 40 = 43.
  menu->isSkip = true;
  runtime_->RunFrames(2);
  EXPECT_EQ(menu->currentIdx, 43);
  EXPECT_EQ(menu->playedSound, "roulette_hit");
  // The routine may hold the final step for a moment, so its end is checked a little later than
  // the index.
  runtime_->RunFor(1.2);
  EXPECT_FALSE(spin.running());
}

// Reads infoText with its markup, because the tags fix the column and the width of the numbers.
// The padding inside them is that of FormatPercent.
TEST_F(RouletteMenuTest, TheRatesDialogMergesPrizesOfOneName) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(ui->Click("rouletteMenu/screen/buttons/info").ok());
  runtime_->RunFrames(2);
  ASSERT_TRUE(ui->IsActive("rouletteMenu/noteDlg"));
  const std::string text = menu->infoText;
  // The three coin prizes (50 + 25 + 8 of 100) are one line.
  EXPECT_NE(text.find("<pos=50%><color=yellow><mspace=0.6em> 83.00</mspace>%</color>"), std::string::npos) << text;
  EXPECT_NE(text.find("<mspace=0.6em>  2.00</mspace>"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("Prize rates", 0), 0u) << text;
  // Skins first, then tickets, coins and the rest.
  EXPECT_LT(text.find("Cat<pos"), text.find("Daily Roulette Ticket<pos"));
  EXPECT_LT(text.find("Daily Roulette Ticket<pos"), text.find("Coins<pos"));
  EXPECT_LT(text.find("Coins<pos"), text.find("Dance<pos"));
}

// The panels are reused between roulettes, so a mark that is not cleared would stay on the wrong
// prize. Panel 6 must lose its pickup flag and panel 4 must gain it.
TEST_F(RouletteMenuTest, PanelsBuiltForAnotherRouletteForgetTheLastOnesMarks) {
  ASSERT_TRUE(Open());
  auto panel = [&](int n) { return ui->Find("rouletteMenu/screen/panels/panel" + std::to_string(n))->GetComponent<UICollection>(); };
  EXPECT_TRUE(panel(6)->GetValue<bool>("pickup"));  // the daily cat skin
  ASSERT_TRUE(ui->SetToggle("rouletteMenu/screen/sideMenu/SeasonTicket", true).ok());
  runtime_->RunFor(1.0);
  EXPECT_TRUE(ui->IsActive("rouletteMenu/screen/title/pupaTitle"));
  EXPECT_FALSE(panel(6)->GetValue<bool>("pickup"));
  EXPECT_TRUE(panel(4)->GetValue<bool>("pickup"));  // the season skin
  EXPECT_TRUE(ui->IsActive("rouletteMenu/screen/panels/panel4/plate/SR"));
  // Without a season ticket the season roulette cannot be played.
  EXPECT_EQ(ShownTap(), "");
  EXPECT_FALSE(ui->IsInteractable("rouletteMenu/screen/buttons/play"));
}

// Goes through the trade twice: with 37 pieces, where the button explains itself, and with the
// full hundred, where it gives the skin.
TEST_F(RouletteMenuTest, APiecePrizeOfTheShownRouletteTradesThroughItsButton) {
  control().SetDebugJobs(true);
  // Granting an item this way needs the debug jobs switched on first.
  ASSERT_TRUE(Run(GsJob::instance()->AcquireItem("piece_skin_bear", 37)));
  ASSERT_TRUE(Open());
  ASSERT_TRUE(ui->SetToggle("rouletteMenu/screen/sideMenu/SeasonTicket", true).ok());
  runtime_->RunFor(1.0);
  const std::string piece = "rouletteMenu/screen/exchange/piece_skin_bear_body";
  ASSERT_TRUE(ui->IsActive(piece)) << "the season roulette's bear pieces have a button";
  EXPECT_EQ(ui->ReadPlain(piece + "/count"), "37/100");
  EXPECT_TRUE(ui->IsActive(piece + "/lock"));
  // Too few pieces: the help, no trade.
  ASSERT_TRUE(ui->Click(piece).ok());
  runtime_->RunFrames(2);
  EXPECT_TRUE(ui->IsActive("rouletteMenu/messageDlg"));
  EXPECT_EQ(ui->ReadPlain("rouletteMenu/messageDlg/Panel/Scroll/Content/Message"), LocalizationString::GetUIText("pieceReward_help"));
  ASSERT_TRUE(ui->Click("rouletteMenu/messageDlg/Panel/Buttons/ok").ok());
  runtime_->RunFrames(2);

  ASSERT_TRUE(Run(GsJob::instance()->AcquireItem("piece_skin_bear", 63)));
  // The 63 pieces that make up the hundred were granted behind the screen. Going to the other
  // roulette and back rebuilds the buttons with the new count.
  ASSERT_TRUE(ui->SetToggle("rouletteMenu/screen/sideMenu/Daily", true).ok());
  runtime_->RunFor(1.0);
  ASSERT_TRUE(ui->SetToggle("rouletteMenu/screen/sideMenu/SeasonTicket", true).ok());
  runtime_->RunFor(1.0);
  EXPECT_EQ(ui->ReadPlain(piece + "/count"), "100/100");
  ASSERT_TRUE(ui->Click(piece).ok());
  // The trade goes through the backend, so the popup is waited for instead of being expected on
  // the next frame.
  ASSERT_TRUE(runtime_->RunUntil([&] { return ui->IsActive("rouletteMenu/giftDlg"); }, 30.0));
  ASSERT_TRUE(CloseGift("rouletteMenu/giftDlg"));
  EXPECT_EQ(Owned("Skin", "skin_bear"), 1);
  EXPECT_EQ(Owned("Item", "piece_skin_bear"), 0) << "the body exchange takes the hundred it shows";
}

// The switch is turned off before opening, so the screen is built without debug mode.
TEST_F(RouletteMenuTest, DevelopmentAidsExistOnlyInADebugBuild) {
  DebugObject::useDebug(false);
  ASSERT_TRUE(Open());
  EXPECT_FALSE(ui->IsActive("rouletteMenu/screen/buttons/reset"));
  EXPECT_FALSE(ui->IsActive("rouletteMenu/screen/buttons/ticket"));
}

// The switches are set before opening, and TearDown puts the static ones back.
TEST_F(RouletteMenuTest, TheDebugTicketButtonGrantsFive) {
  // A debug build: version 0, the debug switch on, and the service's debug jobs allowed.
  DebugObject::_currentVersion = 0;
  DebugObject::useDebug(true);
  control().SetDebugJobs(true);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(DebugObject::IsDebug());
  ASSERT_TRUE(ui->IsActive("rouletteMenu/screen/buttons/ticket"));
  ASSERT_TRUE(ui->Click("rouletteMenu/screen/buttons/ticket").ok());
  // Waits for the count the game holds. The two frames after it let the badge catch up, and Owned
  // then confirms the number in the service.
  ASSERT_TRUE(runtime_->RunUntil([] { return RouletteMenu::GetTicketItem(RouletteMenu::RouletteType::Daily)->NbOfItem() == 5; }, 20.0));
  runtime_->RunFrames(2);
  EXPECT_EQ(Owned("Item", "dailyRouletteTicket"), 5);
  // The badge adds tickets to the plays of the day: 5 + 3 = 8.
  EXPECT_EQ(ui->ReadPlain("rouletteMenu/screen/sideMenu/Daily/badge/value"), "8");
}

// The notice works without the roulette screen. A small scene with the component and the object it
// switches is enough.
TEST_F(RouletteMenuTest, TheHomeNoticeShowsWhileARouletteCanBePlayed) {
  auto scene = engine::SceneManager::LoadSceneFromText("notice", R"({"objects": [
    {"name": "mark", "id": "mark"},
    {"name": "notice", "components": [{"type": "DailyRouletteNoticeDisplay", "noticeImage": "mark"}]}]})",
                                                       engine::LoadSceneMode::Additive);
  ASSERT_TRUE(scene.ok()) << scene.error();
  runtime_->RunFrames(3);
  EXPECT_TRUE(ui->IsActive("mark"));  // three free spins today
  // The day's spins used up, and no ticket of any roulette: the mark goes.
  GsLimit::instance().GetDailyCounter(RouletteMenu::freeLotteryCounterName)->Add(3);
  // No reload and no event in between: the notice follows the counter by itself within two frames.
  runtime_->RunFrames(2);
  EXPECT_FALSE(ui->IsActive("mark"));
}

}  // namespace
}  // namespace screentest
