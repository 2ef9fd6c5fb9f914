// The skin menu over the in-process backend: a skin bought with coins and put on (it cheers), the
// season tabs, the marks and price panel of owned, locked and on-sale skins, the carousel and its
// models, the "sale" badge, rebuilds that hold the buttons, an empty tab that still finishes, the
// piece trade, and the developer buttons that exist only in debug builds.
#include "tests/game/screens/collection/collection_test_support.h"

#include "engine/core/object_api.h"
#include "engine/timeline/director.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_face.h"
#include "game/actor/actor_input.h"
#include "game/core/localization_string.h"
#include "game/screens/collection/skin_select_menu.h"
#include "game/screens/progress/season_select.h"

namespace screentest {
namespace {

constexpr const char* kDefault = "XlB9nVoG";
constexpr const char* kBear = "Bk7mQa2L";
constexpr const char* kRobot = "Rb5xVe1K";
constexpr const char* kSeason2 = "S2sNq8Jd";
constexpr const char* kUnlock = "Ul9cTr3M";

class SkinMenuTest : public CollectionTest {
 protected:
  SkinSelectMenu* Menu() { return OpenMenu<SkinSelectMenu>("_skinSelectMenu"); }
  static std::string Icon(const std::string& id) { return "SkinMenu/Scroll View/icons/" + id; }
  static std::string Panel(const std::string& part) { return "SkinMenu/select/" + part; }
  static std::string Tab(const std::string& key) { return "SkinMenu/seasonSelect/tabs/" + key; }
  void Show(const std::string& id) {
    Click(Icon(id));
    runtime_->RunFrames(1);
  }
  static std::string UI(const char* key) { return LocalizationString::GetUIText(key); }
};

TEST_F(SkinMenuTest, ABoughtSkinIsPutOnAndTheBalanceIsTheServicesAfterARead) {
  BuyCoins();  // 650 coins
  SkinSelectMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  Show(kBear);
  EXPECT_EQ(menu->currentSkinId, kBear);
  EXPECT_EQ(Read(Panel("msg")), Offer("skin_shop", "skin_bear")->consumeString().value_or("?"));
  EXPECT_TRUE(Active(Panel("lock")));
  Click("SkinMenu/select");
  ConfirmPurchase();
  EXPECT_TRUE(OwnsSkin(kBear));
  EXPECT_EQ(Coins(), 150);
  EXPECT_EQ(ServiceCoins(), 150);
  EXPECT_EQ(Owned("Skin", "skin_bear"), 1);
  EXPECT_FALSE(Active(Panel("lock")));
  EXPECT_EQ(Read(Panel("msg")), UI("SELECT"));
  // Put on: the old model sits down, the new one leaves the showcase pose.
  Click("SkinMenu/select");
  EXPECT_EQ(UserItems::instance()->currentSkinId, kBear);
  EXPECT_EQ(menu->selectedSkinId, kBear);
  EXPECT_EQ(Read(Panel("msg")), UI("SELECTED"));
  EXPECT_TRUE(Active(Icon(kBear) + "/check"));
  EXPECT_FALSE(Active(Icon(kDefault) + "/check"));
  ASSERT_NE(menu->GetActor(kDefault), nullptr);
  ASSERT_NE(menu->GetActor(kBear), nullptr);
  EXPECT_TRUE(menu->GetActor(kDefault)->pupaMode);
  EXPECT_FALSE(menu->GetActor(kBear)->pupaMode);
  // ... and cheers: the action "emote_yatta" plays its happy face, and the model's input rests
  // until the cheer is over.
  ActorController* bear = menu->GetActor(kBear);
  ASSERT_TRUE(bear->action && bear->action->Find("emote_yatta")) << "the cheer is in the actions' catalogue";
  EXPECT_TRUE(bear->action->IsActionPlaying("emote_yatta"));
  runtime_->RunFrames(2);
  engine::SceneObject* cheer = bear->action->Find("emote_yatta")->templateInstance.get();
  ASSERT_NE(cheer, nullptr);
  auto* timeline = cheer->GetComponent<engine::Director>();
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->GetGenericBinding("animationTrack"), static_cast<engine::Object*>(bear->animation->animator.get()));
  EXPECT_EQ(timeline->GetGenericBinding("faceTrack"), static_cast<engine::Object*>(bear->face.get())) << "its happy face";
  EXPECT_TRUE(bear->input->isPause());
  ASSERT_TRUE(Until([bear] { return !bear->action->IsActionPlaying("emote_yatta"); }, 5.0));
  EXPECT_FALSE(bear->input->isPause());
  // Pressing it again changes nothing.
  Click("SkinMenu/select");
  EXPECT_EQ(UserItems::instance()->currentSkinId, kBear);
  // Leaving saves; after a restart the service's records bring the same state.
  Click("SkinMenu/back");
  runtime_->RunFrames(3);
  ASSERT_TRUE(Reread());
  EXPECT_EQ(Coins(), ServiceCoins());
  EXPECT_EQ(Coins(), 150);
  EXPECT_TRUE(OwnsSkin(kBear));
  EXPECT_EQ(UserItems::instance()->currentSkinId, kBear);
}

TEST_F(SkinMenuTest, EntriesShowWhetherTheyAreOwnedLockedOrOnSale) {
  BuyCoins("coin_pack_120");
  SkinSelectMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  struct Case {
    const char* id;
    bool locked;
    const char* msg;  // the UI key, or nullptr for the price text of the offer
    const char* showcase;
    const char* offer;
    bool buttonOn;
  };
  const Case cases[] = {
      {kDefault, false, "SELECTED", nullptr, nullptr, true},
      {kBear, true, nullptr, "skin_shop", "skin_bear", true},
      {kRobot, true, nullptr, "skin_shop", "skin_robot", true},
      {kSeason2, true, nullptr, "skin_season2", "skin_season2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(ui_->Exists(Icon(c.id)));
    Show(c.id);
    EXPECT_EQ(Active(Icon(c.id) + "/lock"), c.locked);
    EXPECT_EQ(Active(Icon(c.id) + "/key"), c.locked);
    EXPECT_EQ(Active(Panel("lock")), c.locked);
    const std::string msg = c.msg ? UI(c.msg) : Offer(c.showcase, c.offer)->consumeString().value_or("?");
    EXPECT_EQ(Read(Panel("msg")), msg);
    EXPECT_EQ(ui_->IsInteractable("SkinMenu/select"), c.buttonOn);
  }
  // A season-level unlock is on sale too: its price names the level, and the dialog explains it.
  Show(kUnlock);
  EXPECT_TRUE(Active(Icon(kUnlock) + "/lock"));
  EXPECT_EQ(Read(Panel("msg")), Offer("skin_shop", "skin_unlock")->consumeString().value_or("?"));
  Click("SkinMenu/select");
  ASSERT_TRUE(Until([this] { return ConfirmShown(); }, 10.0));
  EXPECT_EQ(ConfirmButtons(), (std::vector<std::string>{"ok"}));
  EXPECT_NE(ConfirmMessage().find(UI("Season1")), std::string::npos) << "it names its season: " << ConfirmMessage();
  Click(ConfirmButton("ok"));
  ASSERT_TRUE(Until([] { return PurchaseItemMenu::instance() == nullptr; }, 10.0));
  EXPECT_TRUE(Active(Icon(kUnlock) + "/lock"));
  // Locked and not on sale (its season's sale is over): no price, nothing to press.
  GsShowcase::instance().GetShowcase("skin_season2")->sale = false;
  ASSERT_TRUE(ui_->SetToggle(Tab("Season2"), true).ok());
  ASSERT_TRUE(Until([menu] { return !menu->isBuilding(); }, 30.0));
  EXPECT_EQ(menu->currentSkinId, kSeason2);
  EXPECT_TRUE(Active(Icon(kSeason2) + "/lock"));
  EXPECT_EQ(Read(Panel("msg")), UI("price_noSale"));
  EXPECT_FALSE(ui_->IsInteractable("SkinMenu/select"));
  ASSERT_TRUE(ui_->SetToggle(Tab("all"), true).ok());
  ASSERT_TRUE(Until([menu] { return !menu->isBuilding(); }, 30.0));
  // A purchase that is declined changes nothing.
  Show(kRobot);
  Click("SkinMenu/select");
  ASSERT_TRUE(Until([this] { return ConfirmShown(); }, 10.0));
  Click(ConfirmButton("ok"));  // 120 coins: not enough for the robot
  ASSERT_TRUE(Until([] { return PurchaseItemMenu::instance() == nullptr; }, 10.0));
  EXPECT_TRUE(Active(Icon(kRobot) + "/lock"));
  EXPECT_EQ(Coins(), 120);
  EXPECT_EQ(menu->currentSkinId, kRobot);
}

// "all", "sale", then one tab per skin showcase, each keyed and labelled by its season.
TEST_F(SkinMenuTest, TheTabsAreAllSaleAndOneSeasonTabPerSkinShowcase) {
  ASSERT_NE(Menu(), nullptr);
  SeasonSelect* tabs = engine::FindObjectOfType<SeasonSelect>();
  ASSERT_NE(tabs, nullptr);
  std::vector<std::string> keys;
  for (const SeasonSelect::Item& item : tabs->itemList) {
    keys.push_back(item.key);
    EXPECT_EQ(Read(Tab(item.key) + "/name"), UI(item.key.c_str()));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"all", "sale", "Season2", "Season1"}));
}

TEST_F(SkinMenuTest, TheCarouselOpensOnTheEquippedSkinWithModelsSpacedApart) {
  UserItems::instance()->currentSkinId = kBear;  // a shown skin the player does not own yet
  SkinSelectMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  const int index = menu->GetIndexWithSkinId(kBear);
  ASSERT_GE(index, 0);
  EXPECT_EQ(menu->snap->CurrentPanel(), index);
  EXPECT_EQ(menu->currentSkinId, kBear);
  for (int i = 0; i < static_cast<int>(menu->currentEventSkins.size()); ++i) {
    engine::SceneObject* model = menu->spawnRoot->GetChild(i)->gameObject();
    EXPECT_FLOAT_EQ(model->transform()->position().x, -2.0f * static_cast<float>(i)) << model->name();
  }
  // The follow point moves with the carousel.
  Show(menu->GetSkinIdWithIndex(0));
  EXPECT_FLOAT_EQ(menu->followPoint->position().x, 0.0f);
  Show(menu->GetSkinIdWithIndex(2));
  EXPECT_FLOAT_EQ(menu->followPoint->position().x, -4.0f);
}

TEST_F(SkinMenuTest, TheSaleBadgeCountsLockedSaleSkinsAndRebuildsHoldTheButtons) {
  BuyCoins();
  SkinSelectMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  const std::string badge = Tab("sale") + "/badge";
  ASSERT_TRUE(Active(badge));
  const std::string before = Read(badge + "/value");
  Show(kBear);
  Click("SkinMenu/select");
  ConfirmPurchase();
  EXPECT_EQ(std::stoi(Read(badge + "/value")), std::stoi(before) - 1);

  // A tab change rebuilds behind the fader with every button held.
  ASSERT_TRUE(ui_->SetToggle(Tab("sale"), true).ok());
  EXPECT_TRUE(menu->isBuilding());
  for (const char* b : {"SkinMenu/back", "SkinMenu/acce", "SkinMenu/emote", "SkinMenu/coinButton"}) EXPECT_FALSE(ui_->IsInteractable(b)) << b;
  EXPECT_FALSE(ui_->IsInteractable(Tab("all")));
  ASSERT_TRUE(Until([menu] { return !menu->isBuilding(); }, 30.0));
  for (const char* b : {"SkinMenu/back", "SkinMenu/acce", "SkinMenu/emote", "SkinMenu/coinButton"}) EXPECT_TRUE(ui_->IsInteractable(b)) << b;
  EXPECT_EQ(menu->currentEventName, "sale");
  EXPECT_FALSE(ui_->Exists(Icon(kDefault)));  // not on sale
  EXPECT_TRUE(ui_->Exists(Icon(kBear)));
}

TEST_F(SkinMenuTest, ATabWithNoSkinStillFinishesWithAnEmptyCarouselAndTheButtonsBack) {
  SkinSelectMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  // The season's offers are all gone.
  GsShowcase::instance().GetShowcase("skin_season2")->priceItems.clear();
  ASSERT_TRUE(ui_->SetToggle(Tab("Season2"), true).ok());
  ASSERT_TRUE(Until([menu] { return !menu->isBuilding(); }, 10.0));
  EXPECT_TRUE(menu->currentEventSkins.empty());
  EXPECT_EQ(menu->snap->PanelCount(), 0);
  EXPECT_EQ(menu->GetIndexWithSkinId(kDefault), -1);
  EXPECT_TRUE(ui_->IsInteractable("SkinMenu/back"));
  EXPECT_TRUE(ui_->IsInteractable(Tab("all")));
  EXPECT_FALSE(ui_->IsInteractable("SkinMenu/select"));
  // Back to a full tab.
  ASSERT_TRUE(ui_->SetToggle(Tab("all"), true).ok());
  ASSERT_TRUE(Until([menu] { return !menu->isBuilding(); }, 30.0));
  EXPECT_GE(menu->GetIndexWithSkinId(kDefault), 0);
}

TEST_F(SkinMenuTest, HundredPiecesTradeForTheSkin) {
  control().SetDebugJobs(true);
  SkinSelectMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  const std::string piece = "SkinMenu/exchangePiece";
  Show(kBear);
  EXPECT_FALSE(Active(piece));  // no pieces
  ASSERT_TRUE(Run(GsJob::instance()->AcquireItem("piece_skin_bear", 37)));
  Show(kDefault);
  Show(kBear);
  ASSERT_TRUE(Active(piece));
  EXPECT_EQ(Read(piece + "/count"), "37/100");
  EXPECT_TRUE(Active(piece + "/lock"));
  EXPECT_FALSE(Active(Icon(kBear) + "/notice/mark"));
  Click(piece);
  EXPECT_TRUE(Active("SkinMenu/HelpDialog/Panel"));
  EXPECT_EQ(Read("SkinMenu/HelpDialog/Panel/Message"), UI("pieceReward_help"));
  Click("SkinMenu/HelpDialog/Panel/Buttons/ok");
  runtime_->RunFrames(2);

  ASSERT_TRUE(Run(GsJob::instance()->AcquireItem("piece_skin_bear", 63)));
  Show(kDefault);
  Show(kBear);
  EXPECT_EQ(Read(piece + "/count"), "100/100");
  EXPECT_FALSE(Active(piece + "/lock"));
  EXPECT_TRUE(Active(Icon(kBear) + "/notice/mark"));
  Click(piece);
  ASSERT_TRUE(Until([this] { return ui_->IsInteractable("SkinMenu/PieceGiftDialog/Panel/Buttons/ok"); }, 30.0));
  Click("SkinMenu/PieceGiftDialog/Panel/Buttons/ok");
  runtime_->RunFrames(3);
  EXPECT_TRUE(OwnsSkin(kBear));
  EXPECT_EQ(Owned("Skin", "skin_bear"), 1);
  EXPECT_EQ(Owned("Item", "piece_skin_bear"), 0) << "the trade costs the hundred it asks for";
  EXPECT_FALSE(Active(Icon(kBear) + "/lock"));
  EXPECT_FALSE(Active(piece));  // an owned skin has no trade
  EXPECT_EQ(Read(Panel("msg")), UI("SELECT"));
}

TEST_F(SkinMenuTest, DeveloperButtonsExistOnlyInDebugBuilds) {
  SkinSelectMenu* menu = Menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(DebugObject::IsDebug());
  EXPECT_TRUE(Active("SkinMenu/debug_lock"));
  Click("SkinMenu/debug_unlock");
  ASSERT_TRUE(Until([menu] { return !menu->isBuilding(); }, 30.0));
  EXPECT_FALSE(Active(Icon(kBear) + "/lock"));
  Click("SkinMenu/debug_lock");
  ASSERT_TRUE(Until([menu] { return !menu->isBuilding(); }, 30.0));
  EXPECT_TRUE(UserItems::instance()->unlockSkins.empty());

  DebugObject::useDebug(false);
  runtime_->RunFrames(2);
  EXPECT_FALSE(Active("SkinMenu/debug_lock"));
  EXPECT_FALSE(Active("SkinMenu/debug_unlock"));
}

}  // namespace
}  // namespace screentest
