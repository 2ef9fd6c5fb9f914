// The player's figure in the hub and the collection menus, reached by their buttons as a player
// would: each scene's own figure is the local player's, dressed from the player's data, and what
// the menus put on shows on the hub's figure back home.
#include "tests/game/screens/collection/collection_test_support.h"

#include <algorithm>

#include "engine/core/scene_manager.h"
#include "game/screens/collection/acce_select_menu.h"
#include "game/screens/collection/emote_select_menu.h"
#include "game/screens/collection/skin_select_menu.h"
#include "game/screens/home/home_menu.h"

namespace screentest {
namespace {

constexpr const char* kBear = "Bk7mQa2L";
constexpr const char* kBalloon = "Ac5bLn9w";
constexpr const char* kClap = "Em4cLp2a";

class HomeFigureTest : public CollectionTest {
 protected:
  // A menu opened by its button, built to its end.
  template <class Menu>
  Menu* Press(const std::string& button) {
    Click(button);
    EXPECT_TRUE(Until([] {
      Menu* menu = engine::FindObjectOfType<Menu>();
      return menu && menu->isLoaded;
    }, 60.0)) << button;
    runtime_->RunFrames(2);
    return engine::FindObjectOfType<Menu>();
  }
  static bool Wears(const ActorController* figure, const std::string& acce) {
    return figure && figure->skinLoader && figure->skinLoader->HasAttachment(acce);
  }
  static bool Idles(const ActorController* figure, const std::string& emote) {
    if (!figure || !figure->input) return false;
    const auto& idle = figure->input->standbyEmotes;
    return std::find(idle.begin(), idle.end(), emote) != idle.end();
  }
};

TEST_F(HomeFigureTest, TheHubsFigureIsTheLocalPlayersOffThePad) {
  HomeMenu* home = GoHome();
  ASSERT_NE(home, nullptr);
  ActorController* figure = SceneFigure(home);
  ASSERT_NE(figure, nullptr);
  EXPECT_TRUE(figure->isMyself);
  EXPECT_FALSE(figure->isControl);
  EXPECT_EQ(figure->userId(), UserGs2::instance()->userId());
  EXPECT_EQ(figure->skinLoader->skinId, UserItems::instance()->currentSkinId);
  ASSERT_NE(figure->input, nullptr);
  EXPECT_FALSE(figure->input->isUsePad());
  EXPECT_FALSE(figure->input->isUseCamera());
  EXPECT_FALSE(figure->isSync());
  // It stands on the hub's floor once ready, rather than falling through the scene.
  runtime_->RunFor(3.0);
  EXPECT_GT(figure->transform()->position().y, -0.5f);
}

TEST_F(HomeFigureTest, TheHubBindsItsButtonsOnlyOnceItsFigureIsReady) {
  engine::AssetDelivery::SetLatencyMillis(3000);  // the figure's looks arrive late
  ASSERT_TRUE(engine::SceneManager::LoadScene("_home"));
  ASSERT_TRUE(Until([] { return HomeMenu::instance() && ActorController::instance(); }, 10.0));
  runtime_->RunFor(1.0);
  ASSERT_FALSE(ActorController::instance()->isReady());
  Click("HomeScreen/interface/skin");
  EXPECT_FALSE(HomeMenu::instance()->isStart) << "a button answered before the figure stood";
  ASSERT_TRUE(Until([] { return HomeMenu::instance()->isReady; }, 60.0));
  EXPECT_TRUE(ActorController::instance()->isReady());
}

TEST_F(HomeFigureTest, ABoughtSkinWithAnAccessoryAndAnEmoteShowOnTheHubsFigure) {
  BuyCoins();  // 650 coins
  ASSERT_NE(GoHome(), nullptr);

  auto* skins = Press<SkinSelectMenu>("HomeScreen/interface/skin");
  ASSERT_NE(skins, nullptr);
  Click("SkinMenu/Scroll View/icons/" + std::string(kBear));
  runtime_->RunFrames(1);
  Click("SkinMenu/select");
  ConfirmPurchase();
  Click("SkinMenu/select");
  ASSERT_EQ(UserItems::instance()->currentSkinId, kBear);

  auto* acces = Press<AcceSelectMenu>("SkinMenu/acce");
  ASSERT_NE(acces, nullptr);
  ActorController* figure = SceneFigure(acces);
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->skinLoader->skinId, kBear);  // the menu's figure wears the skin just put on
  Click("AcceMenu/page0/Scroll View/icons/" + std::string(kBalloon));
  runtime_->RunFrames(2);
  EXPECT_TRUE(Wears(figure, kBalloon));

  auto* emotes = Press<EmoteSelectMenu>("AcceMenu/emote");
  ASSERT_NE(emotes, nullptr);
  figure = SceneFigure(emotes);
  ASSERT_NE(figure, nullptr);
  EXPECT_TRUE(Wears(figure, kBalloon));
  Click("EmoteMenu/Scroll View/emoteContent/" + std::string(kClap));
  runtime_->RunFrames(1);
  EXPECT_TRUE(Idles(figure, kClap));

  Click("EmoteMenu/back");
  ASSERT_TRUE(Until([] { return HomeMenu::instance() && HomeMenu::instance()->isReady; }, 60.0));
  figure = SceneFigure(HomeMenu::instance());
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->skinLoader->skinId, kBear);
  EXPECT_TRUE(Wears(figure, kBalloon));
  EXPECT_TRUE(Idles(figure, kClap));
  // One figure of the player's own: the hub's (the season banner's character is another's).
  auto own = engine::FindObjectsOfType<ActorController>();
  EXPECT_EQ(std::count_if(own.begin(), own.end(), [](const ActorController* a) { return a->isMyself; }), 1);
}

}  // namespace
}  // namespace screentest
