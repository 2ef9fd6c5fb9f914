// The bag and the toy shop over the in-process backend with the player's actor: the shop lists
// the toy showcases with the player's tips, buys through the purchase dialog (without the coin
// store's offer) and marks what is held and what is sold out; the bag lists held toys by tab
// (keeping the tab), puts a used toy into the actor's hands and refuses while they are full; the
// pad's debug stamina grant reaches the backend.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/toggle.h"
#include "game/actor/actor_action_lift.h"
#include "game/backend/core/gs_job.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_item_condition.h"
#include "game/screens/ingame/bag_menu_dlg.h"
#include "game/screens/ingame/shop_menu_dlg.h"
#include "tests/game/screens/collection/collection_test_support.h"
#include "tests/support/ui_builders.h"

namespace screentest {
namespace {

// Drives the two dialogs the way a player does, by tapping scene paths, then checks the result in
// the rows shown, in the local item records and, for purchases and grants, on the backend. The
// fixture spawns the actor, fills the wallet and builds both dialogs from their templates under
// one canvas. Tests stock the bag with Own, which buys at the showcase without going through the
// shop dialog, then open it with ShowBag and change lists with Tab. What is displayed is read back
// through Rows, ShopRow and BagRow.
constexpr const char* kBall = "Ty1bLl2a";     // thrown, 30 coins
constexpr const char* kBalloon = "Ty2bLn4b";  // used on oneself, 50 coins
constexpr const char* kApple = "Ty4aPl8d";    // eaten, 20 coins

class BagShopTest : public CollectionTest {
 protected:
  void SetUp() override {
    CollectionTest::SetUp();
    actor_ = SpawnPlayer();
    ASSERT_NE(actor_, nullptr);
    // Tips as the pad's debug button grants them (a debug backend allows the grant), shown by the
    // shop.
    control().SetDebugJobs(true);
    ASSERT_TRUE(Run(GsJob::instance()->AcquireItem("tip", 1000)));
    tips_ = UserItemCondition::GetTip()->NbOfItem();  // up to the wallet's capacity
    // The floor of 100 only shows that the grant arrived. The exact amount stays in tips_ because
    // the shop's tip label is compared with it before and after a purchase.
    ASSERT_GE(tips_, 100);
    // The purchase test counts from the 650 coins this leaves in the wallet.
    BuyCoins();  // the toy showcase prices its toys in coins
    canvas_ = uitest::MakeCanvas("Canvas");
    for (const char* name : {"ui/ShopMenuDlg", "ui/BagMenuDlg"}) {
      auto made = engine::Resources::LoadTemplate(name);
      ASSERT_TRUE(made) << name;
      engine::Instantiate(*made, canvas_->transform());
    }
    shop_ = canvas_->GetComponentInChildren<ShopMenuDlg>(true);
    bag_ = canvas_->GetComponentInChildren<BagMenuDlg>(true);
    ASSERT_NE(shop_, nullptr);
    ASSERT_NE(bag_, nullptr);
  }
  static ToyObj* Toy(const char* id) { return ToyObj::Find(id); }
  // The shown rows' names under a list's "Content".
  static std::vector<std::string> Rows(UICollection* ui) {
    // Inactive children are skipped, so the result is what the player sees, in child order.
    // Callers compare whole vectors, so a wrong order or an extra row fails as well as a missing
    // one.
    std::vector<std::string> out;
    engine::Transform* content = ui->Find("Content")->transform();
    for (int i = 0; i < content->childCount(); ++i) {
      engine::SceneObject* row = content->GetChild(i)->gameObject();
      if (row->activeSelf()) out.push_back(row->GetComponent<UICollection>()->GetText("name"));
    }
    return out;
  }
  // Matches by object identity, so it relies on ToyObj::Find giving the same object the shop's
  // offer refers to. It finds a row whether or not that row is active.
  UICollection* ShopRow(const char* id) {
    for (const auto& row : shop_->createItems)
      if (row.item->GetAcquireItem<ToyObj>() == Toy(id)) return row.ui.get();
    return nullptr;
  }
  // Matches on the name the row displays, so it must be given the id of an existing toy. A null
  // result means no active row shows that toy, which is how a test proves that the last one has
  // left the bag.
  engine::SceneObject* BagRow(const char* id) {
    engine::Transform* content = bag_->ui->Find("Content")->transform();
    for (int i = 0; i < content->childCount(); ++i) {
      engine::SceneObject* row = content->GetChild(i)->gameObject();
      if (row->activeSelf() && row->GetComponent<UICollection>()->GetText("name") == Toy(id)->displayName()) return row;
    }
    return nullptr;
  }
  // Takes the showcase entry's id, such as "toy_ball", not the toy's own id in kBall. The callback
  // writes to a local by reference, so it has to run before this returns; the check on gifts
  // proves that it did. A failing ASSERT leaves only this helper, and the calling test goes on.
  void Own(const char* displayItemId, int count) {
    GsShowcase::GiftList gifts;
    std::function<void(const GsShowcase::GiftList&)> done = [&gifts](const GsShowcase::GiftList& g) { gifts = g; };
    ASSERT_TRUE(Run(GsShowcase::instance().Buy(done, Offer("toy_shop", displayItemId), count, std::nullopt)));
    ASSERT_FALSE(gifts.empty());
  }
  void Tab(const char* name) {
    engine::SceneObject* tab = bag_->ui->Find<UICollection>("tabs")->Find(name);
    auto r = ui_->SetToggle(engine::UiDriver::PathOf(tab), true);
    ASSERT_TRUE(r.ok()) << r.error();
    // Gives the dialog a frame to rebuild its list before the caller reads the rows.
    runtime_->RunFrames(1);
  }
  // Also reopens the bag after a toy was used, since using one closes it. It selects no tab, so
  // the list shown depends on the tab chosen earlier.
  void ShowBag() {
    bag_->gameObject()->SetActive(true);
    runtime_->RunFrames(2);
  }

  int tips_ = 0;
  ActorController* actor_ = nullptr;
  engine::SceneObject* canvas_ = nullptr;
  ShopMenuDlg* shop_ = nullptr;
  BagMenuDlg* bag_ = nullptr;
};

TEST_F(BagShopTest, TheShopBuysWithTipsAndMarksHeldAndSoldOutToys) {
  shop_->gameObject()->SetActive(true);
  runtime_->RunFrames(1);
  EXPECT_EQ(Rows(shop_->ui.get()), (std::vector<std::string>{Toy(kBall)->displayName(), Toy(kBalloon)->displayName(),
                                                              Toy(kApple)->displayName()}));
  UICollection* ball = ShopRow(kBall);
  ASSERT_NE(ball, nullptr);
  // An offer without a price string turns into "?" here and fails as a plain mismatch.
  EXPECT_EQ(ball->GetText("price"), Offer("toy_shop", "toy_ball")->consumeString().value_or("?"));
  EXPECT_FALSE(ball->IsActive("bag"));
  EXPECT_FALSE(ball->IsActive("sold"));
  EXPECT_EQ(shop_->ui->GetText("tip"), UserItemCondition::GetTip()->GetCountDisplayString(tips_));

  Click(engine::UiDriver::PathOf(ball->gameObject()));
  ASSERT_TRUE(Until([this] { return PurchaseItemMenu::instance() != nullptr && ConfirmShown(); }, 10.0));
  const std::vector<std::string> buttons = ConfirmButtons();
  EXPECT_EQ(std::find(buttons.begin(), buttons.end(), "charge"), buttons.end()) << "no coin store offered";
  Click(ConfirmButton("yes"));
  // The purchase finishes some frames after the tap, so the row's mark is awaited first and the
  // counts below are read once it shows.
  ASSERT_TRUE(Until([ball] { return ball->IsActive("bag"); }, 30.0)) << "the row shows the toy in the bag";
  EXPECT_EQ(ball->GetText("bagValue"), "1");
  EXPECT_EQ(Toy(kBall)->NbOfItem(), 1);
  // One ball at 30 leaves 620, and the local wallet and the service must agree on it. The tip
  // label below stays as it was because the toy is paid for in coins.
  EXPECT_EQ(Coins(), 650 - 30);
  EXPECT_EQ(ServiceCoins(), 650 - 30);
  EXPECT_EQ(shop_->ui->GetText("tip"), UserItemCondition::GetTip()->GetCountDisplayString(tips_));
  EXPECT_EQ(Owned("Toy", "toy_ball"), 1) << "bought on the backend";

  // At its ownership limit a toy is sold out and cannot be tapped.
  Toy(kBall)->product.limit = 1;
  // The limit changed while the shop was open, so the dialog is closed and opened to judge the row
  // again: 1 held against a limit of 1 is sold out. The ball pointer is read after this, so
  // reopening must keep the existing rows.
  shop_->gameObject()->SetActive(false);
  shop_->gameObject()->SetActive(true);
  runtime_->RunFrames(1);
  EXPECT_TRUE(ball->IsActive("sold"));
  EXPECT_FALSE(ui_->IsInteractable(engine::UiDriver::PathOf(ball->gameObject())));
  // The balloon is the control: one toy reaching its limit must not mark another.
  EXPECT_FALSE(ShopRow(kBalloon)->IsActive("sold"));
}

TEST_F(BagShopTest, TheBagListsHeldToysByTabAndKeepsTheTab) {
  Own("toy_ball", 2);
  Own("toy_balloon", 1);
  ShowBag();
  EXPECT_EQ(Rows(bag_->ui.get()), (std::vector<std::string>{Toy(kBall)->displayName(), Toy(kBalloon)->displayName()}));
  // Two balls share one row, with the number held in its value text.
  EXPECT_EQ(BagRow(kBall)->GetComponent<UICollection>()->GetText("bagValue"), "2");
  EXPECT_FALSE(bag_->ui->Find<engine::Toggle>("empty")->isOn());
  Tab("toy");
  EXPECT_EQ(Rows(bag_->ui.get()), (std::vector<std::string>{Toy(kBall)->displayName()})) << "thrown toys only";
  EXPECT_TRUE(bag_->ui->Find<UICollection>("tabs")->Find<UICollection>("toy")->IsActive("select"));
  EXPECT_FALSE(bag_->ui->Find<UICollection>("tabs")->Find<UICollection>("all")->IsActive("select"));
  Tab("food");
  EXPECT_TRUE(Rows(bag_->ui.get()).empty()) << "nothing edible held";
  EXPECT_TRUE(bag_->ui->Find<engine::Toggle>("empty")->isOn());
  Click(engine::UiDriver::PathOf(bag_->ui->Find<UICollection>("buttons")->Find("close")));
  EXPECT_FALSE(bag_->gameObject()->activeSelf());
  // No tab is picked on this opening. Had the bag gone back to the full list, two rows would show
  // instead of none.
  ShowBag();
  EXPECT_EQ(bag_->currentTab, BagMenuDlg::TabMenu::Food) << "the tab stays between openings";
  EXPECT_TRUE(Rows(bag_->ui.get()).empty());
}

TEST_F(BagShopTest, TheFoodTabListsTheEdibleToysHeld) {
  Own("toy_ball", 1);
  // With the ball this spends 30 + 3 * 20 = 90 of the 650 coins.
  Own("toy_apple", 3);
  ShowBag();
  EXPECT_EQ(Rows(bag_->ui.get()), (std::vector<std::string>{Toy(kBall)->displayName(), Toy(kApple)->displayName()}));
  Tab("food");
  EXPECT_EQ(Rows(bag_->ui.get()), (std::vector<std::string>{Toy(kApple)->displayName()})) << "edible toys only";
  EXPECT_EQ(BagRow(kApple)->GetComponent<UICollection>()->GetText("bagValue"), "3");
  EXPECT_FALSE(bag_->ui->Find<engine::Toggle>("empty")->isOn());
  Click(engine::UiDriver::PathOf(BagRow(kApple)));
  // A tap uses up one apple, 3 - 1 = 2, and the record is already down before the lift is awaited.
  EXPECT_EQ(Toy(kApple)->NbOfItem(), 2);
  ActorActionLift* lift = actor_->liftAction.get();
  ASSERT_TRUE(Until([lift] { return lift->IsStateLifting(); }, 10.0)) << "the apple is in the actor's hands";
  ShowBag();
  // The bag reopens on the food tab, so the other tab has to be chosen again. Two apples are still
  // held and must stay off this list.
  Tab("toy");
  EXPECT_EQ(Rows(bag_->ui.get()), (std::vector<std::string>{Toy(kBall)->displayName()}));
}

TEST_F(BagShopTest, AUsedToyGoesIntoTheHandsAndFullHandsAreRefused) {
  Own("toy_ball", 1);
  Own("toy_balloon", 1);
  ShowBag();
  Click(engine::UiDriver::PathOf(BagRow(kBall)));
  EXPECT_FALSE(bag_->gameObject()->activeSelf()) << "the bag closes once used";
  EXPECT_EQ(Toy(kBall)->NbOfItem(), 0);
  EXPECT_EQ(Toy(kBalloon)->NbOfItem(), 1);
  ActorActionLift* lift = actor_->liftAction.get();
  // The refusal below depends on full hands, so the second toy is not tried until the lift has
  // really begun.
  ASSERT_TRUE(Until([lift] { return lift->IsStateLifting(); }, 10.0)) << "the ball is in the actor's hands";
  ShowBag();
  EXPECT_EQ(BagRow(kBall), nullptr) << "the last one used: gone from the bag";
  ASSERT_NE(BagRow(kBalloon), nullptr);
  Click(engine::UiDriver::PathOf(BagRow(kBalloon)));
  EXPECT_TRUE(bag_->gameObject()->activeSelf()) << "refused while the hands are full";
  // A refused toy must not be used up, so the count stays at 1 along with the open bag.
  EXPECT_EQ(Toy(kBalloon)->NbOfItem(), 1);
}

// The pad's debug stamina button grants through the backend's job (a debug backend allows it)
// and the local record follows.
TEST_F(BagShopTest, ThePadsDebugStaminaButtonGrantsThroughTheBackend) {
  auto made = engine::Resources::LoadTemplate("ui/ActorActionUI");
  ASSERT_TRUE(made);
  engine::Instantiate(*made, canvas_->transform());
  runtime_->RunFrames(3);
  ItemObj* stamina = UserItemCondition::GetStamina();
  ASSERT_NE(stamina, nullptr);
  // The starting amount is read rather than assumed, and the checks below look for exactly 10
  // more.
  const int before = stamina->NbOfItem();
  const std::string button = "Canvas/actorActionUI/actions/addStamina";
  ASSERT_TRUE(Until([this, &button] { return ui_->IsActive(button); }, 10.0));
  Click(button);
  // Waiting for equality means that a grant of the wrong size times out, just as a missing one
  // does.
  ASSERT_TRUE(Until([stamina, before] { return stamina->NbOfItem() == before + 10; }, 30.0)) << stamina->NbOfItem();
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(Owned("Item", stamina->itemName()), before + 10) << "granted on the backend";
}

}  // namespace
}  // namespace screentest
