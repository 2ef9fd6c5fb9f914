// The gem exchange over the in-process backend: one row per gem offer with its state, the
// exchange button that follows the chosen offer, gems fetched by the debug "add" button and
// traded through the purchase dialog, the days left of the period, and the reward's help text.
#include "tests/game/screens/screens_test_support.h"

#include "engine/text/format.h"
#include "game/backend/core/gs_schedule.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/screens/shop/gem_exchange_menu.h"

namespace screentest {
namespace {

class GemExchangeTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    control().SetDebugJobs(true);
    Open("_gemExchangeMenu");
    menu_ = engine::FindObjectOfType<GemExchangeMenu>();
    ASSERT_NE(menu_, nullptr);
  }
  void TearDown() override {
    DebugObject::useDebug(true);
    ScreensTest::TearDown();
  }
  static std::string Row(const std::string& offer) { return "GemExchange/Content/" + offer; }
  static constexpr const char* kButton = "GemExchange/buttons/exchange";
  std::string ButtonText() const { return Read(std::string(kButton) + "/name"); }
  static std::string UI(const char* key) { return LocalizationString::GetUIText(key); }
  void AddGems() {
    Click("GemExchange/buttons/add");
    ASSERT_TRUE(Until([this] { return Owned("Item", "gem_red") == 1000 && Gems() == 1000; }, 30.0));
    runtime_->RunFrames(2);
  }
  static int Gems() { return UserItemCondition::GetGem_Red()->NbOfItem(); }

  GemExchangeMenu* menu_ = nullptr;
};

TEST_F(GemExchangeTest, RowsAndTheButtonFollowTheStateOfEachOffer) {
  ASSERT_EQ(menu_->itemList.size(), 2u);
  EXPECT_EQ(menu_->currentPriceObj, Offer("gem_shop", "skin_winter"));  // the first row is chosen
  struct State {
    const char* offer;
    bool done, doneFrame;
  };
  // No gems at all.
  for (const State& s : {State{"skin_winter", false, true}, State{"acce_crown_gem", false, true}}) {
    SCOPED_TRACE(s.offer);
    EXPECT_EQ(Active(Row(s.offer) + "/done"), s.done);
    EXPECT_EQ(Active(Row(s.offer) + "/doneFrame"), s.doneFrame);
    EXPECT_EQ(Read(Row(s.offer) + "/count"), engine::text::Format("{0}: {1}", UI("possession"), 0));
  }
  EXPECT_EQ(ButtonText(), UI("exchange_no_gem_red"));
  EXPECT_FALSE(ui_->IsInteractable(kButton));
  // A skin's help is its description, shown only when it has one.
  const std::string help = Offer("gem_shop", "skin_winter")->GetAcquireProductItem()->displayDescription();
  EXPECT_EQ(Active("GemExchange/itemHelp"), !help.empty());
  if (!help.empty()) {
    EXPECT_EQ(Read("GemExchange/itemHelp/text"), help);
  }
  // Gems for both: every row can be taken.
  AddGems();
  EXPECT_FALSE(Active(Row("skin_winter") + "/doneFrame"));
  EXPECT_TRUE(Active(Row("skin_winter") + "/shine"));
  EXPECT_EQ(ButtonText(), UI("exchange"));
  EXPECT_TRUE(ui_->IsInteractable(kButton));
}

TEST_F(GemExchangeTest, GemsTradeForTheRewardAndTheRowIsDone) {
  AddGems();
  Click(kButton);
  ASSERT_TRUE(Until([this] { return ConfirmShown(); }, 10.0));
  EXPECT_EQ(ConfirmButtons(), (std::vector<std::string>{"yes", "no"}));
  Click(ConfirmButton("yes"));
  EXPECT_EQ(AcceptGifts(30.0), 1);
  ASSERT_TRUE(Until([this] { return !menu_->purchaseDlg->isPurchasing(); }, 30.0));
  runtime_->RunFrames(2);
  EXPECT_EQ(Gems(), 700);
  EXPECT_EQ(Owned("Item", "gem_red"), 700);
  EXPECT_EQ(Owned("Skin", "skin_winter"), 1);
  EXPECT_TRUE(Active(Row("skin_winter") + "/done"));
  EXPECT_TRUE(Active(Row("skin_winter") + "/doneFrame"));
  EXPECT_FALSE(Active(Row("skin_winter") + "/shine"));
  EXPECT_EQ(Read(Row("skin_winter") + "/count"), engine::text::Format("{0}: {1}", UI("possession"), 1));
  EXPECT_EQ(ButtonText(), UI("exchange_done"));
  EXPECT_FALSE(ui_->IsInteractable(kButton));
  // The other row is still available.
  ASSERT_TRUE(ui_->SetToggle(Row("acce_crown_gem"), true).ok());
  runtime_->RunFrames(1);
  EXPECT_EQ(menu_->currentPriceObj, Offer("gem_shop", "acce_crown_gem"));
  EXPECT_TRUE(ui_->IsInteractable(kButton));
}

TEST_F(GemExchangeTest, TooFewGemsShowTheShortfallWithoutTheStore) {
  Click(kButton);  // not interactable: nothing opens
  EXPECT_FALSE(ConfirmShown());
  // The dialog itself, asked directly, names the shortfall and never offers coins.
  menu_->OnExchange(menu_->currentPriceObj, menu_->currentItemUI.get());
  runtime_->RunFrames(1);
  ASSERT_TRUE(ConfirmShown());
  EXPECT_EQ(ConfirmButtons(), (std::vector<std::string>{"ok"}));
  Click(ConfirmButton("ok"));
  EXPECT_EQ(recorder_->Count("showcase", "buy"), 0);
}

TEST_F(GemExchangeTest, ThePeriodShowsTheDaysLeftAndTheAddButtonIsForDebugBuildsOnly) {
  const GsSchedule::EventData* event = GsSchedule::instance()->GetEvent("Event_2023_EndOfWinter_Exchange");
  ASSERT_NE(event, nullptr);
  EXPECT_TRUE(Active("GemExchange/period"));
  EXPECT_EQ(Read("GemExchange/period"), engine::text::Format(UI("exchangeLimit"), event->TotalDays()));
  EXPECT_TRUE(Active("GemExchange/buttons/add"));
  DebugObject::useDebug(false);
  runtime_->RunFrames(2);
  EXPECT_FALSE(Active("GemExchange/buttons/add"));
}

}  // namespace
}  // namespace screentest
