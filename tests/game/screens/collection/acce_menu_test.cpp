// The accessory menu over the in-process backend: an owned accessory is worn at once on the
// player's actor and in its holder, a locked one is only previewed until it is bought, and
// leaving sends the per-skin equipment only when it changed, staying when the send fails.
#include "tests/game/screens/collection/collection_test_support.h"

#include "game/core/localization_string.h"
#include "game/screens/collection/acce_select_menu.h"

namespace screentest {
namespace {

constexpr const char* kBalloon = "Ac5bLn9w";
constexpr const char* kHat = "Ac1hAt4x";

class AcceMenuTest : public CollectionTest {
 protected:
  void SetUp() override {
    CollectionTest::SetUp();
    menu_ = OpenMenu<AcceSelectMenu>("_acceSelectMenu");
    ASSERT_NE(menu_, nullptr);
    actor_ = SceneFigure(menu_);
    ASSERT_NE(actor_, nullptr);
    recorder_->Clear();
  }
  static std::string Row(int page, const std::string& id) { return "AcceMenu/page" + std::to_string(page) + "/Scroll View/icons/" + id; }
  void Page(int point) {
    auto r = ui_->SetToggle("AcceMenu/Points/point" + std::to_string(point + 1), true);
    ASSERT_TRUE(r.ok()) << r.error();
    runtime_->RunFrames(1);
  }
  bool Wears(const std::string& id) const { return actor_->skinLoader->HasAttachment(id); }
  int Sends() { return recorder_->Count("formation", "setFormByUserId"); }

  ActorController* actor_ = nullptr;
  AcceSelectMenu* menu_ = nullptr;
};

TEST_F(AcceMenuTest, AnOwnedAccessoryIsWornAtOnce) {
  EXPECT_TRUE(Active(Row(0, "none") + "/check"));
  EXPECT_EQ(Read("AcceMenu/Points/point1/name"), LocalizationString::GetUIText("none"));
  Click(Row(0, kBalloon));
  runtime_->RunFrames(2);
  EXPECT_EQ(UserItems::instance()->GetEquipAcce(0), kBalloon);
  EXPECT_TRUE(Active(Row(0, kBalloon) + "/check"));
  EXPECT_FALSE(Active(Row(0, "none") + "/check"));
  EXPECT_EQ(Read("AcceMenu/Points/point1/name"), AttachmentObj::Find(kBalloon)->displayName());
  EXPECT_TRUE(Wears(kBalloon));
  EXPECT_TRUE(menu_->isDirty);
}

TEST_F(AcceMenuTest, ALockedAccessoryIsPreviewedAndWornOnceBought) {
  BuyCoins();
  Page(1);
  Click(Row(1, kHat));
  runtime_->RunFrames(2);
  EXPECT_TRUE(Wears(kHat));  // the preview
  EXPECT_EQ(UserItems::instance()->GetEquipAcce(1), "");  // never equipped while locked
  ASSERT_TRUE(Active("AcceMenu/apply_lock"));
  Click("AcceMenu/apply_lock");
  ConfirmPurchase();
  EXPECT_EQ(UserItems::instance()->GetEquipAcce(1), kHat);
  EXPECT_EQ(Read("AcceMenu/Points/point2/name"), AttachmentObj::Find(kHat)->displayName());
  EXPECT_FALSE(Active("AcceMenu/apply_lock"));
  EXPECT_EQ(Coins(), 450);
  EXPECT_EQ(ServiceCoins(), 450);
  EXPECT_EQ(Owned("Acce", "acce_hat"), 1);
}

TEST_F(AcceMenuTest, LeavingWithoutAChangeSendsNothing) {
  // No change: no request, and the switch goes ahead.
  Click("AcceMenu/back");
  runtime_->RunFrames(3);
  EXPECT_EQ(Sends(), 0);
}

TEST_F(AcceMenuTest, LeavingAfterAChangeSendsTheEquipmentOnce) {
  Click(Row(0, kBalloon));
  runtime_->RunFrames(2);
  Click("AcceMenu/back");
  ASSERT_TRUE(Until([this] { return Sends() == 1; }, 30.0));
  runtime_->RunFrames(5);
  EXPECT_EQ(Sends(), 1);
  EXPECT_FALSE(GsManager::IsError());
}

TEST_F(AcceMenuTest, AFailedSendKeepsThePlayerInTheMenu) {
  Click(Row(0, kBalloon));
  runtime_->RunFrames(2);
  control().AddFault(Fault("formation.setFormByUserId", svc::backend::FaultKind::NetworkFailure, -1));
  Click("AcceMenu/back");
  ASSERT_TRUE(Until([] { return GsManager::IsError(); }, 60.0));
  runtime_->RunFrames(3);
  EXPECT_NE(engine::FindObjectOfType<AcceSelectMenu>(), nullptr);
  EXPECT_EQ(UserItems::instance()->GetEquipAcce(0), kBalloon);  // kept here
}

}  // namespace
}  // namespace screentest
