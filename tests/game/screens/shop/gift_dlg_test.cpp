// The gift popup's wait, which the missions, the season pass and the roulette show their rewards
// with: it ends when the player presses "ok", and at once when there is no popup or no dialog to
// press it on, so that a screen never waits for a popup nobody can close. A reward the catalogue
// does not know still says what it is.
#include "tests/game/screens/screens_test_support.h"

#include "engine/core/object_api.h"
#include "game/core/localization_string.h"
#include "game/screens/shop/gift_dlg.h"

namespace screentest {
namespace {

class GiftDlgTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    Open("_purchaseDialog");
    engine::SceneObject* holder = ui_->Find("PurchaseDialog/GiftDlg");
    popup_ = holder ? holder->GetComponent<GiftDlg>() : nullptr;
    ASSERT_NE(popup_, nullptr);
  }
  // Starts the wait for one reward.
  engine::RoutineHandle Show(engine::Ref<GiftDlg> popup) {
    return m()->StartTask(GiftDlg::DisplayAndWait(popup, Gs2Data::GiftModel(Gs2Data::GiftType::Coin, "coin", 20)));
  }

  GiftDlg* popup_ = nullptr;
};

TEST_F(GiftDlgTest, TheWaitEndsWhenThePlayerPressesOk) {
  engine::RoutineHandle wait = Show(engine::Ref<GiftDlg>(popup_));
  runtime_->RunFor(2.0);
  EXPECT_TRUE(wait.running());
  EXPECT_TRUE(Active(std::string(kGift) + "/Panel"));
  Click(GiftOk());
  EXPECT_TRUE(Finish(wait, 1.0));
}

TEST_F(GiftDlgTest, WithoutAPopupOrADialogTheRewardCountsAsSeenAtOnce) {
  auto* bare = engine::SceneObject::Create("BareGiftDlg")->AddComponent<GiftDlg>();
  struct Case {
    const char* name;
    engine::Ref<GiftDlg> popup;
  };
  for (const Case& c : {Case{"no popup", engine::Ref<GiftDlg>()}, Case{"a popup without its dialog", engine::Ref<GiftDlg>(bare)}}) {
    SCOPED_TRACE(c.name);
    engine::RoutineHandle wait = Show(c.popup);
    runtime_->RunFrames(2);
    EXPECT_FALSE(wait.running());
  }
  engine::DestroyImmediate(bare->gameObject());
}

TEST_F(GiftDlgTest, ADialogDestroyedWhileOpenEndsTheWait) {
  engine::RoutineHandle wait = Show(engine::Ref<GiftDlg>(popup_));
  runtime_->RunFrames(2);
  ASSERT_TRUE(wait.running());
  engine::DestroyImmediate(ui_->Find(kGift));
  runtime_->RunFrames(2);
  EXPECT_FALSE(wait.running());
}

TEST_F(GiftDlgTest, ARewardWithoutACatalogueEntryShowsWhatTheBackendNamed) {
  struct Case {
    Gs2Data::GiftModel gift;
    std::string shown;
  };
  for (const Case& c : {Case{{Gs2Data::GiftType::Item, "ticket_from_the_future", 3}, "ticket_from_the_future x3"},
                        Case{{Gs2Data::GiftType::Skin, "skin_not_installed", 1},
                             LocalizationString::GetUIText("skin") + ": skin_not_installed x1"}}) {
    SCOPED_TRACE(c.gift.itemName);
    ASSERT_EQ(c.gift.GetProductObj(), nullptr);
    engine::RoutineHandle wait = m()->StartTask(GiftDlg::DisplayAndWait(engine::Ref<GiftDlg>(popup_), c.gift));
    runtime_->RunFor(1.0);
    const std::string message = Read(std::string(kGift) + "/Panel/Message");
    EXPECT_NE(message.find(LocalizationString::GetUIText("acquire")), std::string::npos) << message;
    EXPECT_NE(message.find(c.shown), std::string::npos) << message;
    EXPECT_FALSE(Active(std::string(kGift) + "/Panel/icon"));
    Click(GiftOk());
    EXPECT_TRUE(Finish(wait, 1.0));
  }
}

}  // namespace
}  // namespace screentest
