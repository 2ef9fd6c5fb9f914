// The loading tips, the season's top-player banner of the private room and the access point
// display, on the real scenes after a start at the title.
#include <gtest/gtest.h>

#include "tests/game/screens/title_home_test_support.h"
#include "engine/core/object_api.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/actor/actor_controller.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/gs_ranking.h"
#include "game/core/ui_localization.h"
#include "game/network/ingame_mode.h"
#include "game/network/photon_manager.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/stage_obj.h"
#include "game/screens/home/info_displays.h"

namespace sctest {
namespace {

class InfoDisplaysTest : public ScreensTest {
 protected:
  static std::string TextOf(UICollection* ui, const char* name) {
    auto* t = ui ? ui->Find<engine::TextGraphic>(name) : nullptr;
    return t ? t->text() : "<none>";
  }
};

TEST_F(InfoDisplaysTest, TheFirstTipIsRandomAndTheNextOnesFollowTheCatalogue) {
  FirstStartToHome("Mika");
  // The loading screen exists during a switch only; a switch makes it as this does.
  ASSERT_NE(SceneLoadingManager::instance(), nullptr);
  TipsDisplay* tips = engine::FindObjectOfType<TipsDisplay>(true);
  ASSERT_NE(tips, nullptr) << "the loading screen shows tips";
  const std::vector<TipsObj*> all = CollectionData::instance().tipsCollection.ToList<TipsObj>();
  ASSERT_GE(all.size(), 3u);
  // The loading screen is hidden between switches: each display is what enabling it does.
  auto redisplay = [&] { tips->OnEnable(); };
  TipsDisplay::currentTip = -1;
  redisplay();
  const int first = TipsDisplay::currentTip;
  ASSERT_GE(first, 0);
  ASSERT_LT(first, static_cast<int>(all.size()));
  for (std::size_t step = 1; step <= all.size(); ++step) {
    redisplay();
    const int expected = static_cast<int>((static_cast<std::size_t>(first) + step) % all.size());
    ASSERT_EQ(TipsDisplay::currentTip, expected) << "step " << step;
    const TipsObj* tip = all[static_cast<std::size_t>(expected)];
    EXPECT_EQ(tips->ui->Find<UILocalization>("tips")->_key, tip->tips) << tip->name;
    // The picture and its mask only for a tip that has one.
    EXPECT_EQ(tips->ui->IsActive("tipsMask"), !tip->tipsImage.empty()) << tip->name;
    if (!tip->tipsImage.empty()) {
      EXPECT_EQ(tips->ui->Find<engine::Image>("tipsImage")->sprite().name, tip->tipsImage);
    }
  }
}

TEST_F(InfoDisplaysTest, TheBannerShowsTheRanksPlayerOrNothingWhenTheRankIsEmpty) {
  FirstStartToHome("Mika");
  BannerDisplay* banner = engine::FindObjectOfType<BannerDisplay>(true);
  ASSERT_NE(banner, nullptr) << "the private room holds the banner";
  // Filled once, then the banner's own object goes; the figure and the texts stay.
  ASSERT_TRUE(Until([&] { return !banner->gameObject()->activeSelf(); }));
  const std::string category = GsSetting::instance().currentSeasonPointRankingName();
  GsRanking::RankingData* top = GsRanking::instance().FindAndCreateCash(category, "_top");
  ASSERT_NE(top, nullptr);
  const GsRanking::Ranking* first = nullptr;
  for (const auto& r : top->rankList)
    if (r.Rank == 1) first = &r;
  ASSERT_NE(first, nullptr) << "the backend's season ranking has a first place";
  const auto meta = GsRanking::GetMetadata(first->Metadata);
  ASSERT_TRUE(meta);
  UICollection* texts = banner->ui.get();
  EXPECT_EQ(TextOf(texts, "name"), meta->displayedPlayerName());
  EXPECT_EQ(TextOf(texts, "score"), std::to_string(first->Score) + "<size=20> pt</size>");
  EXPECT_EQ(texts->IsActive("flag"), !meta->flag.empty());
  EXPECT_EQ(TextOf(texts, "label"), GsRanking::GetRankString(1, "{0}<size=60%>{1}</size>"));
  ASSERT_TRUE(banner->actor);
  EXPECT_TRUE(banner->actor->gameObject()->activeSelf());
  // The figure is not the player's own character.
  EXPECT_NE(ActorController::instance(), banner->actor.get());

  // A rank nobody holds: no figure, empty texts, only the rank's label.
  engine::SceneObject* copy = engine::Instantiate(banner->gameObject());
  BannerDisplay* empty = copy->GetComponent<BannerDisplay>();
  empty->displayRank = 1000;
  copy->SetActive(true);
  ASSERT_TRUE(Until([&] { return !copy->activeSelf(); }));
  EXPECT_EQ(TextOf(texts, "name"), "");
  EXPECT_EQ(TextOf(texts, "score"), "");
  EXPECT_FALSE(texts->IsActive("flag"));
  EXPECT_EQ(TextOf(texts, "label"), GsRanking::GetRankString(1000, "{0}<size=60%>{1}</size>"));
  EXPECT_FALSE(empty->actor->gameObject()->activeSelf());
}

TEST_F(InfoDisplaysTest, TheAccessPointDisplayShowsThePointAndTheRegionOnceConnected) {
  FirstStartToHome("Mika");
  engine::SceneObject* o = engine::SceneObject::Create("AccessView");
  engine::SceneObject* root = engine::SceneObject::Create("root");
  root->transform()->SetParent(o->transform());
  engine::SceneObject* server = engine::SceneObject::Create("server");
  server->transform()->SetParent(o->transform());
  o->SetActive(false);
  auto* display = o->AddComponent<AccessPointDisplay>();
  display->accessViewRoot = root;
  display->images = {engine::Sprite("access_auto"), engine::Sprite("access_global")};
  display->icon = root->AddComponent<engine::Image>();
  display->serverNameText = server->AddComponent<engine::Text>();
  o->SetActive(true);
  runtime_->RunFrames(2);
  // The view shows exactly while the backend lets the player choose.
  EXPECT_EQ(root->activeSelf(), IngameConfig::IsAccessModeDisplay());
  EXPECT_EQ(display->icon->sprite().name, "access_auto");
  EXPECT_FALSE(server->activeSelf()) << "no region before a connection";
  // The home's recruiting-room check connects within its interval.
  ASSERT_TRUE(Until([&] { return server->activeSelf(); }, 30.0));
  EXPECT_FALSE(display->serverNameText->text().empty());
}

}  // namespace
}  // namespace sctest
