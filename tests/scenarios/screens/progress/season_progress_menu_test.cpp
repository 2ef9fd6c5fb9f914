// The season pass as a player: the track's marks by level (a table of tiers), the next reward
// chosen and centred on its own, claiming a reached tier with the balance agreeing with the
// service, a tier above the player's level, a season without a pass; the preview character
// trying the chosen reward on without ever standing in for the local player.
#include "tests/game/screens/progress/screens_test_support.h"

#include "engine/platform/asset_delivery.h"
#include "game/backend/core/gs_job.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_neck.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/core/gs_mission.h"
#include "game/playerdata/user_items.h"
#include "game/presentation/ui_color_changer.h"
#include "game/presentation/ui_progress_bar.h"
#include "game/screens/progress/season_progress_menu.h"

namespace screentest {
namespace {

class SeasonProgressMenuTest : public OverlayScreensTest {
 protected:
  void SetUp() override {
    OverlayScreensTest::SetUp();
    // The preview character's skins come through the asset delivery.
    engine::AssetDelivery::Reset();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
  }
  void TearDown() override {
    OverlayScreensTest::TearDown();
    engine::AssetDelivery::Reset();
  }
  static constexpr const char* kTrack = "seasonProgressMenu/Scroll View/Viewport/content/";
  // Season points on the backend, as a match's result gives them.
  void EarnSeasonPoints(int exp) {
    ASSERT_TRUE(Run(GsJob::instance()->AddExp(exp, {})));
    ASSERT_FALSE(GsManager::IsError());
  }
  std::string Marks(const std::string& node) {
    std::string out;
    for (const char* m : {"lock", "unlock", "check"})
      if (ui->IsActive(node + "/" + m)) out += out.empty() ? m : std::string("+") + m;
    return out;
  }
  bool SelectedAfterCentring() { return runtime_->RunUntil([&] { return ui->IsActive("seasonProgressMenu/select"); }, 5.0); }
};

TEST_F(SeasonProgressMenuTest, ReachedTiersAreClaimedOneByOne) {
  EarnSeasonPoints(300);  // level 3
  ASSERT_EQ(GsMission::instance().GetCounter("SeasonPoint_Season2")->value(), 3);
  ASSERT_TRUE(OpenOverlay("seasonProgressMenu"));
  EXPECT_EQ(ui->IsOn("seasonProgressMenu/seasonSelect/tabs/Season2"), true);
  struct Tier {
    const char* task;
    const char* level;
    const char* marks;
    engine::Color colour;
  };
  const engine::Color white{1, 1, 1, 1}, grey{0.75f, 0.75f, 0.75f, 1};
  for (const Tier& t : {Tier{"Season2_rank2", "2", "unlock", white}, Tier{"Season2_rank3", "3", "unlock", white},
                        Tier{"Season2_rank4", "4", "lock", grey}, Tier{"Season2_rank30", "30", "lock", grey}}) {
    const std::string node = kTrack + std::string(t.task);
    EXPECT_EQ(ui->ReadPlain(node + "/level"), t.level) << t.task;
    EXPECT_EQ(Marks(node), t.marks) << t.task;
    EXPECT_EQ(ui->Find(node)->GetComponent<UIToggleColorChanger>()->defaultColor, t.colour) << t.task;
  }
  // The step before level 4 is full; the one before level 5 is empty.
  auto bar = [&](const char* task) {
    return ui->Find(kTrack + std::string("progress_") + task + "/value")->GetComponent<UIProgressBar>()->currentValue();
  };
  EXPECT_FLOAT_EQ(bar("Season2_rank3"), 1.0f);
  EXPECT_FLOAT_EQ(bar("Season2_rank5"), 0.0f);

  // The next reward is chosen by itself once the track has scrolled to it.
  ASSERT_TRUE(SelectedAfterCentring());
  EXPECT_EQ(ui->IsOn(kTrack + std::string("Season2_rank2")), true);
  EXPECT_TRUE(ui->IsActive("seasonProgressMenu/select/next"));
  ASSERT_TRUE(ui->IsActive("seasonProgressMenu/reward"));
  const int coins = Coins();
  ASSERT_TRUE(ui->Click("seasonProgressMenu/reward").ok());
  ASSERT_TRUE(runtime_->RunUntil([&] { return ui->IsActive("seasonProgressMenu/giftDlg"); }, 10.0));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(Marks(kTrack + std::string("Season2_rank2")), "check");
  EXPECT_FALSE(ui->IsActive("seasonProgressMenu/reward"));
  ASSERT_TRUE(CloseGift("seasonProgressMenu/giftDlg"));
  EXPECT_EQ(Coins(), coins + 50);
  ExpectBalanceAgrees();

  // A tier above the player's level shows the lock frame, the unlock line and no reward button.
  ui->Find(kTrack + std::string("Season2_rank5"))->GetComponent<engine::Toggle>()->isOn(true);
  runtime_->RunFrames(1);
  EXPECT_FALSE(ui->IsActive("seasonProgressMenu/reward"));
  EXPECT_FALSE(ui->IsActive("seasonProgressMenu/select/next"));
  EXPECT_EQ(ui->Find("seasonProgressMenu/select")->GetComponent<engine::Image>()->sprite().name, "season_frame_lock");
  EXPECT_NE(ui->ReadPlain("seasonProgressMenu/select/name")->find("Unlock at level 5"), std::string::npos);
  // Switching the node off clears the selection.
  ui->Find(kTrack + std::string("Season2_rank5"))->GetComponent<engine::Toggle>()->isOn(false);
  runtime_->RunFrames(1);
  EXPECT_FALSE(ui->IsActive("seasonProgressMenu/select"));
}

TEST_F(SeasonProgressMenuTest, AFailedClaimLeavesTheTierReceivable) {
  EarnSeasonPoints(150);  // level 2
  ASSERT_TRUE(OpenOverlay("seasonProgressMenu"));
  ASSERT_TRUE(SelectedAfterCentring());
  control().AddFault(Fault("mission.receiveRewards", svc::backend::FaultKind::Declared));
  ASSERT_TRUE(ui->Click("seasonProgressMenu/reward").ok());
  ASSERT_TRUE(runtime_->RunUntil([&] { return GsManager::IsError(); }, 20.0));
  runtime_->RunFrames(5);
  EXPECT_FALSE(ui->IsActive("seasonProgressMenu/giftDlg"));
  EXPECT_EQ(Marks(kTrack + std::string("Season2_rank2")), "unlock");
  EXPECT_FALSE(GsMission::instance().GetTask("Season2", "Season2_rank2")->isReceived);
}

TEST_F(SeasonProgressMenuTest, NothingToClaimSelectsNothing) {
  // Level 1: no tier reached, but the first unreceived one is still the next reward.
  ASSERT_TRUE(OpenOverlay("seasonProgressMenu"));
  ASSERT_TRUE(SelectedAfterCentring());
  EXPECT_FALSE(ui->IsActive("seasonProgressMenu/reward"));
  EXPECT_EQ(Marks(kTrack + std::string("Season2_rank2")), "lock");

  // A season shown in the tabs whose tiers are all received: no node is chosen.
  for (GsMission::TaskInfo& t : GsMission::instance().GetGroup("Season1")->taskList) t.isReceived = true;
  ASSERT_TRUE(ui->Click("seasonProgressMenu/seasonSelect/tabs/Season1").ok());
  runtime_->RunFor(3.0);
  EXPECT_FALSE(ui->IsActive("seasonProgressMenu/select"));
  EXPECT_EQ(Marks(kTrack + std::string("Season1_rank2")), "lock+check");  // received, level not reached
  EXPECT_FALSE(ui->Exists(kTrack + std::string("Season2_rank2")));
}

TEST_F(SeasonProgressMenuTest, ThePreviewTriesTheChosenRewardOnAndNeverStandsInForThePlayer) {
  // The player wears the bear with a hat: each tier shows what it keeps of that look.
  UserItems::instance()->currentSkinId = "Bk7mQa2L";
  UserItems::instance()->equipAcces({"Ac1hAt4x"});
  ASSERT_TRUE(OpenOverlay("seasonProgressMenu"));
  ASSERT_TRUE(SelectedAfterCentring());
  auto* preview = ui->Find("seasonProgressMenu/Preview/Actor")->GetComponent<ActorController>();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(preview->isReady());
  // Not the local player, not found by the player's id, not on the pad or the camera, unsynced.
  EXPECT_FALSE(ActorController::hasInstance());
  EXPECT_EQ(ActorController::Find(gs2()->userId()), nullptr);
  EXPECT_FALSE(preview->isMyself);
  EXPECT_FALSE(preview->isMine());
  EXPECT_EQ(preview->syncId(), 0);
  EXPECT_FALSE(preview->input->isUsePad());
  EXPECT_FALSE(preview->input->isUseCamera());

  struct Tier {
    const char* task;
    const char* skin;
    std::vector<std::string> acces;
    bool coin, item, sit;
    const char* action;
  };
  const char* bear = "Bk7mQa2L";
  const std::vector<std::string> hat{"Ac1hAt4x"};
  for (const Tier& t : {Tier{"Season2_rank7", "S2sNq8Jd", {}, false, false, false, ""},          // the skin alone
                        Tier{"Season2_rank8", bear, {"Ac2gLs6y"}, false, false, false, ""},      // only the accessory
                        Tier{"Season2_rank2", bear, hat, true, false, false, "emote_happy"},     // coins
                        Tier{"Season2_rank3", bear, hat, false, true, true, ""},                 // an item
                        Tier{"Season2_rank11", bear, hat, false, false, false, "emote_cheer"}}) {  // an emote
    SCOPED_TRACE(t.task);
    ui->Find(kTrack + std::string(t.task))->GetComponent<engine::Toggle>()->isOn(true);
    ASSERT_TRUE(runtime_->RunUntil([&] { return !preview->skinLoader->isLoading(); }, 5.0));
    runtime_->RunFor(0.2);
    EXPECT_EQ(preview->skinLoader->skinId, t.skin);
    EXPECT_EQ(preview->skinLoader->attachmentIds, t.acces);
    EXPECT_EQ(ui->IsActive("seasonProgressMenu/Preview/coin"), t.coin);
    EXPECT_EQ(ui->IsActive("seasonProgressMenu/Preview/item"), t.item);
    EXPECT_EQ(preview->sitMode, t.sit);
    const bool looks = t.coin || t.item;
    EXPECT_EQ(preview->neck->target() != nullptr, looks);
    EXPECT_EQ(preview->neck->targetMode, looks ? ActorNeck::TargetMode::Free : ActorNeck::TargetMode::None);
    if (*t.action) {
      EXPECT_TRUE(preview->action->IsActionPlaying(t.action));
    }
  }
  EXPECT_EQ(ui->Find("seasonProgressMenu/Preview/item/sprite")->GetComponent<engine::Image>()->sprite().name, "icon_gem_red");
  EXPECT_FALSE(ActorController::hasInstance());

  // Leaving the screen takes the preview with it.
  engine::Ref<ActorController> kept(preview);
  ASSERT_TRUE(ui->Click("seasonProgressMenu/back").ok());
  EXPECT_TRUE(runtime_->RunUntil([&] { return !kept; }, 10.0));
}

TEST_F(SeasonProgressMenuTest, APreviewMadeFromAPlayerTemplateStillNeverBecomesTheLocalPlayer) {
  // A designer dropping the player's own template in as the preview: the screen strips its role.
  auto scene = engine::SceneManager::LoadSceneFromText("misdressed", R"({"objects": [
      {"name": "menu", "components": [{"type": "SeasonProgressMenu", "actorObject": "actor"}], "children": [
        {"name": "Actor", "id": "actor", "template": "actors/Player",
         "components": [{"type": "ActorController", "override": true, "isMyself": true, "isInstanceTarget": true}]}]}]})",
                                                       engine::LoadSceneMode::Additive);
  ASSERT_TRUE(scene.ok()) << scene.error();
  runtime_->RunFor(1.0);
  EXPECT_FALSE(ActorController::hasInstance());
  EXPECT_EQ(ActorController::Find(gs2()->userId()), nullptr);
}

}  // namespace
}  // namespace screentest
