// The home hub and its selectors, driven through UiDriver from a real start at the title.
#include <gtest/gtest.h>

#include "tests/game/screens/title_home_test_support.h"
#include "engine/text/format.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/screens/home/game_mode_select.h"
#include "game/screens/home/notice_displays.h"

namespace sctest {
namespace {

// Fixture for tests that start from a first launch and reach the hub's widgets by object path.
// They tap or call the selector directly, then check what the screen shows, the mode left in
// IngameConfig::gameMode, or HomeMenu's isStart, which turns true once a choice begins leaving the
// hub.
class HomeTest : public ScreensTest {
 protected:
  // Looks the selector up afresh on each call and gives null when the path or the component is
  // missing, so callers assert on it before use.
  GameModeSelect* modes() {
    engine::SceneObject* o = ui.Find("HomeScreen/selects/GameModeSelect");
    return o ? o->GetComponent<GameModeSelect>() : nullptr;
  }
};

TEST_F(HomeTest, PlayOpensTheModeMenuAndAChosenModeLeavesForItsScene) {
  FirstStartToHome("Mika");
  EXPECT_EQ(Plain("HomeScreen/playerName"), "Mika");
  EXPECT_FALSE(Active("HomeScreen/selects/GameModeSelect"));
  Tap("HomeScreen/play");
  ASSERT_TRUE(Until([&] { return Active("HomeScreen/selects/GameModeSelect/modeMenu"); }));
  // One-shot use: every toggle off, single play and challenge offered.
  EXPECT_EQ(ui.IsOn("HomeScreen/selects/GameModeSelect/modeMenu/Content/point"), false);
  EXPECT_TRUE(Active("HomeScreen/selects/GameModeSelect/modeMenu/Content/single"));
  EXPECT_TRUE(Active("HomeScreen/selects/GameModeSelect/modeMenu/Content/challenge"));
  Tap("HomeScreen/selects/GameModeSelect/modeMenu/Content/point");
  // One tap on a mode is enough: it writes the mode and starts leaving, with no confirming step
  // between.
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::PointMatch);
  EXPECT_TRUE(HomeMenu::instance()->isStart);
}

// The coin and stamina counters show their number, at none and one as at any other count.
TEST_F(HomeTest, TheCoinAndStaminaCountersShowTheirNumbers) {
  FirstStartToHome("Mika");
  const char* coins = "HomeScreen/interface/coinButton/Count";
  const char* stamina = "HomeScreen/interface/staminaButton/Count";
  // Waits until both labels hold text, so the zero checks compare filled counters rather than ones
  // not yet written.
  ASSERT_TRUE(Until([&] { return !Plain(coins).empty() && !Plain(stamina).empty(); }));
  EXPECT_EQ(Plain(coins), "0 coins") << "a new account";
  EXPECT_EQ(Plain(stamina), "0 stamina");
  UserItems* items = UserManager::instance()->items();
  // Each pass adds one stamina to what the last pass left, so count is also the running total: 0 +
  // 1 shows "1 stamina", then 1 + 1 shows "2 stamina". No frame is run in between, so the label
  // has to follow AddItem at once.
  for (int count : {1, 2}) {
    items->AddItem(UserItemCondition::GetStamina()->id, 1, 0);
    EXPECT_EQ(Plain(stamina), engine::text::Format("{0} stamina", count));
  }
}

TEST_F(HomeTest, StepsThroughTheModesSkipWhatTheUseDoesNotOffer) {
  FirstStartToHome("Mika");
  GameModeSelect* select = modes();
  ASSERT_NE(select, nullptr);
  struct Case { IngameMode from; int step; bool party; IngameMode to; };
  // From ParkSingle a step of 1 lands on Single when playing alone, but in party use it passes
  // over Single to PointMatch. The third and fourth cases are each other's reverse, PointMatch to
  // Training and back.
  for (Case c : {Case{IngameMode::ParkSingle, 1, false, IngameMode::Single},
                 Case{IngameMode::ParkSingle, 1, true, IngameMode::PointMatch},
                 Case{IngameMode::PointMatch, -1, true, IngameMode::Training},
                 Case{IngameMode::Training, 1, true, IngameMode::PointMatch},
                 Case{IngameMode::Single, -1, false, IngameMode::ParkSingle}}) {
    // Use and mode are set directly, so each case starts from its own state whatever the previous
    // step left.
    select->menuMode = c.party;
    select->currentMode = c.from;
    select->OnAddMode(c.step);
    EXPECT_EQ(select->currentMode, c.to) << static_cast<int>(c.from) << " step " << c.step;
  }
}

TEST_F(HomeTest, PartyUseSwitchesToAMatchModeAndTheSameModeWritesNothing) {
  FirstStartToHome("Mika");
  GameModeSelect* select = modes();
  ASSERT_NE(select, nullptr);
  // Each mode is first chosen in non-party use, then the menu is reopened for a party, which must
  // replace it with PointMatch.
  for (IngameMode m : {IngameMode::Single, IngameMode::Challenge, IngameMode::Park, IngameMode::ParkSingle}) {
    select->ShowMenu(false, {});
    select->SetMode(m, false);
    select->ShowMenu(true, {});
    EXPECT_EQ(select->currentMode, IngameMode::PointMatch) << static_cast<int>(m);
  }
  IngameConfig::gameMode = IngameMode::BattleMatch;  // the current mode stays what the selector holds
  // The selector already holds PointMatch from the loop. Since gameMode was set to BattleMatch
  // separately, a write for the unchanged mode would show up as PointMatch here.
  select->SetMode(IngameMode::PointMatch, false);
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::BattleMatch);
  select->ShowMenu(false, {});
}

TEST_F(HomeTest, BeforeSeasonTwoBattleIsLocked) {
  // The clock is set before the start so that the hub is built under this date.
  SetNow(1688169600000);  // 2023-07-01: Season1
  FirstStartToHome("Mika");
  Tap("HomeScreen/play");
  ASSERT_TRUE(Until([&] { return Active("HomeScreen/selects/GameModeSelect/modeMenu"); }));
  EXPECT_FALSE(ui.IsInteractable("HomeScreen/selects/GameModeSelect/modeMenu/Content/battle"));
  EXPECT_TRUE(Active("HomeScreen/selects/GameModeSelect/modeMenu/Content/battle/lock"));
  EXPECT_FALSE(Active("HomeScreen/interface/mission"));
}

TEST_F(HomeTest, TheParkDialogOffersAloneOrTogether) {
  FirstStartToHome("Mika");
  Tap("HomeScreen/interface/park");
  ASSERT_TRUE(Until([&] { return Active("HomeScreen/MessageDialog"); }));
  EXPECT_EQ(Plain("HomeScreen/MessageDialog/Panel/Message"), UI("goParkMsg"));
  Tap("HomeScreen/MessageDialog/Panel/Buttons/cancel");
  runtime_->RunFrames(2);
  // The flag must still be false after cancelling, otherwise the last check could pass without the
  // "one" button doing anything.
  EXPECT_FALSE(HomeMenu::instance()->isStart);
  Tap("HomeScreen/interface/park");
  Tap("HomeScreen/MessageDialog/Panel/Buttons/one");
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::ParkSingle);
  EXPECT_TRUE(HomeMenu::instance()->isStart);
}

// Every one of the hub's eight overlay buttons opens its overlay, and its back button closes it
// again, back to the hub.
TEST_F(HomeTest, OverlayButtonsOpenTheirScenes) {
  FirstStartToHome("Mika");
  struct Case {
    const char* button;
    const char* overlay;  // the overlay's root object
    const char* back;
  };
  for (const Case& c : {Case{"setting", "SettingMenu", "SettingMenu/back"}, Case{"mail", "MailMenu", "MailMenu/back"},
                        Case{"friend", "FriendMenu", "FriendMenu/back"}, Case{"coinButton", "CoinStore", "CoinStore/back"},
                        Case{"staminaButton", "CoinStore", "CoinStore/back"}, Case{"user", "rankingMenu", "rankingMenu/back"},
                        Case{"dailyRoulette", "rouletteMenu", "rouletteMenu/screen/buttons/back"},
                        Case{"mission", "missionMenu", "missionMenu/back"}}) {
    SCOPED_TRACE(c.button);
    Tap(std::string("HomeScreen/interface/") + c.button);
    ASSERT_TRUE(Until([&] { return Active(c.back); })) << c.overlay << " did not open";
    runtime_->RunFrames(2);
    Tap(c.back);
    // The coin and stamina buttons open the same CoinStore, so it must be gone before the next
    // case, or that case could pass on the overlay left from this one.
    ASSERT_TRUE(Until([&] { return !ui.Exists(c.overlay); })) << c.overlay << " did not close";
    ASSERT_TRUE(Until([&] { return ui.IsInteractable(std::string("HomeScreen/interface/") + c.button); }));
  }
}

}  // namespace
}  // namespace sctest
