// The victory stands against the in-process backend: the podium, rank and points shown, the
// report (experience with the mission counters, the reward items, the ranking score) granted
// once and equal to the backend's records after the game reads them again; the doubled event
// reward through the rewarded interstitial; items the match cannot have earned refused.
#include "game/backend/services/gs_experience.h"
#include "game/backend/services/gs_ranking.h"
#include "game/playerdata/item_obj.h"
#include "game/screens/ingame/reward_interstitial_dlg.h"
#include "game/screens/match/result_menu.h"
#include "tests/game/screens/match/match_screens_test_support.h"

namespace matchscreens {
namespace {

class ResultMenuTest : public MatchScreensTest {
 protected:
  // A point match of 15 that the local player won: 30 round points, the first bonus and the play
  // bonus, and `gems` of the event item collected.
  // With `selfRank` above 1 the local player finished there instead.
  Lobby* PlayedMatch(int gems, const std::string& item = "gem_red", IngameMode mode = IngameMode::PointMatch,
                     int selfRank = 1) {
    IngameConfig::gameMode = mode;
    Lobby* lobby = IngameLobby::CreateOfflineRoom(gs2()->userId());
    IngameLobby::FillComputerPlayers(*lobby, 15);
    if (selfRank > 1) std::swap(lobby->entryPlayers[0], lobby->entryPlayers[static_cast<size_t>(selfRank - 1)]);
    int rank = 1;
    for (const auto& e : lobby->entryPlayers) {
      Lobby::ScoreStatus& s = e->scoreStatus;
      s.rank = rank;
      s.roundRank = rank;
      s.AddRoundScore(1, rank == 1 ? 30 : 30 - rank, rank);
      if (rank == 1) s.Add1stBonus();
      s.AddPlayBonus();
      ++rank;
    }
    if (gems > 0) lobby->SelfEntry()->scoreStatus.AddReward(Lobby::RewardItem{item, gems});
    lobby->roomStatus.roundCount = 3;
    return lobby;
  }
  bool OpenResult(const std::string& scene = "_victoryStandPoint") {
    if (!engine::SceneManager::LoadScene(scene, engine::LoadSceneMode::Additive)) return false;
    // The presentation ends with the buttons (after the event offer's countdown).
    return Until([&] { return Active("ResultScreen/SystemUI/next") && ui_->IsInteractable("ResultScreen/SystemUI/next"); }, 90.0);
  }
  static int LocalCount(const std::string& itemName) {
    ItemObj* item = ItemObj::FindByInventoryItemName(itemName);
    return item ? item->NbOfItem() : -1;
  }
  static long long LocalSeasonExp() {
    GsExperience::EzStatus* s = GsExperience::instance().GetCurrentSeasonPoint();
    return s ? s->ExperienceValue : -1;
  }
  long long ServiceExp() { return ServiceValue("experience", {"SeasonPoint", "Season2"}, 2); }
  long long ServiceItems(const std::string& item) { return ServiceValue("items", {"Item", item}, 2); }
};

TEST_F(ResultMenuTest, AWonPointMatchShowsRankAndPointsAndReportsItOnce) {
  PlayedMatch(5);
  ASSERT_TRUE(OpenResult()) << "the presentation never finished\n" << LastLog();
  EXPECT_EQ(Read("ResultScreen/SystemUI/result/rank/value"), "1<size=60%>st</size>");
  EXPECT_EQ(Read("ResultScreen/SystemUI/result/point/value"), "50<size=22> pt</size>");
  EXPECT_TRUE(Active("ResultScreen/SystemUI/victory"));
  EXPECT_EQ(Children("ResultScreen/SystemUI/Scroll View/list").size(), 15u);
  EXPECT_EQ(Children("Podium").size(), 3u);  // the first three, dressed as their entries
  // The breakdown lists the own score lines.
  EXPECT_EQ(Children("ResultScreen/SystemUI/breakdown/Content"),
            (std::vector<std::string>{"round1", "1stBonus", "playBonus"}));

  // The backend holds what the match earned, once: 60 experience (50 points and the play bonus),
  // the five gems, the season score and one count of each point-match counter.
  EXPECT_EQ(ServiceExp(), 60);
  EXPECT_EQ(ServiceItems("gem_red"), 5);
  EXPECT_EQ(ServiceValue("scores", {"SeasonPoint_Season2"}, 1), 50);
  for (const char* counter : {"DailyPointMatchCount", "AchievementsMatchPlayCount", "AchievementsTrophyCount"})
    EXPECT_EQ(ServiceValue("missions", {"master", counter}, 2), 1) << counter;
  EXPECT_EQ(ServiceValue("missions", {"master", "DailyBattleMatchCount"}, 2), -1);
  EXPECT_EQ(LocalCount("gem_red"), 5);
  EXPECT_EQ(LocalSeasonExp(), 60);

  // Read again from the service, the game shows the same figures.
  ASSERT_TRUE(Reread());
  EXPECT_EQ(LocalCount("gem_red"), 5);
  EXPECT_EQ(LocalSeasonExp(), 60);
}

TEST_F(ResultMenuTest, ABattleWinCountsTheBattleCountersAndNextLeadsToANewMatchRoom) {
  PlayedMatch(0, "gem_red", IngameMode::BattleMatch);
  ASSERT_TRUE(OpenResult("_victoryStandBattle")) << "the presentation never finished\n" << LastLog();
  for (const char* counter : {"DailyBattleMatchCount", "AchievementsMatchPlayCount", "AchievementsTrophyCount"})
    EXPECT_EQ(ServiceValue("missions", {"master", counter}, 2), 1) << counter;
  EXPECT_EQ(ServiceValue("missions", {"master", "DailyPointMatchCount"}, 2), -1);
  EXPECT_EQ(Children("Podium").size(), 1u);  // the own player only
  EXPECT_EQ(Children("ResultScreen/SystemUI/Scroll View/list").size(), 0u);
  Click("ResultScreen/SystemUI/next");
  EXPECT_TRUE(Until([] { return SceneLoaded("_matchMenu"); }, 10.0));
}

TEST_F(ResultMenuTest, APointMatchThirdPlaceCountsThePlayButNoTrophy) {
  PlayedMatch(0, "gem_red", IngameMode::PointMatch, 3);
  ASSERT_TRUE(OpenResult()) << "the presentation never finished\n" << LastLog();
  EXPECT_EQ(Read("ResultScreen/SystemUI/result/rank/value"), "3<size=60%>rd</size>");
  EXPECT_FALSE(Active("ResultScreen/SystemUI/victory"));
  EXPECT_EQ(ServiceValue("missions", {"master", "DailyPointMatchCount"}, 2), 1);
  EXPECT_EQ(ServiceValue("missions", {"master", "AchievementsMatchPlayCount"}, 2), 1);
  EXPECT_EQ(ServiceValue("missions", {"master", "AchievementsTrophyCount"}, 2), -1);
  Click("ResultScreen/SystemUI/back");
  EXPECT_TRUE(Until([] { return SceneLoaded("_home"); }, 10.0));
}

TEST_F(ResultMenuTest, TheEventOfferGrantsTheMatchsGemsASecondTime) {
  auto* ads = engine::SceneObject::Create("AdManager")->AddComponent<AdManager>();
  AdManager::AdSetting slot;
  slot.key = RewardInterstitialDlg::adKey;
  slot.adUnitId_android = "unit/rewardInterstitial";
  slot.adType = AdManager::AdType::RewardedInterstitial;
  ads->adSettings = {slot};
  ASSERT_TRUE(Until([ads] { return ads->isReady; }, 5.0));
  svc::ads::AdScript script;
  script.load = svc::ads::LoadOutcome::Loaded;
  script.show = svc::ads::ShowOutcome::Completed;
  script.showDurationMs = 3000;
  svc::ads::AdControl::QueueScript(svc::ads::AdFormat::RewardedInterstitial, script);
  PlayedMatch(7);
  ASSERT_TRUE(OpenResult()) << "the presentation never finished\n" << LastLog();
  EXPECT_EQ(ServiceItems("gem_red"), 14);
  EXPECT_EQ(Lobby::instance()->SelfEntry()->scoreStatus.NbOfRewardCount("gem_red"), 14);
  EXPECT_EQ(Read("ResultScreen/ResultMenuReward/Counters/gem_red/count"), "<sprite=\"icons\" name=\"gem_red\">+14");
  ASSERT_TRUE(Reread());
  EXPECT_EQ(LocalCount("gem_red"), 14);
}

TEST_F(ResultMenuTest, ItemsNoMatchAwardsAreRefusedByTheService) {
  struct Case {
    const char* item;
    int count;
  } cases[] = {{"piece_skin_bear", 3}, {"dailyRouletteTicket", 1}, {"gem_red", 301}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Lobby* lobby = PlayedMatch(0);
    Lobby::RewardItem claimed{c.item, c.count};
    bool done = false;
    ResultMenu* menu = engine::SceneObject::Create("probe")->AddComponent<ResultMenu>();
    std::function<void()> onDone = [&done] { done = true; };
    m()->StartTask(menu->AddEventReward(onDone, claimed));
    ASSERT_TRUE(Until([] { return GsManager::IsError(); }, 60.0));
    EXPECT_FALSE(done);  // the backend refused the job: no local grant follows
    EXPECT_EQ(ServiceItems(c.item), -1);
    EXPECT_EQ(lobby->SelfEntry()->scoreStatus.NbOfRewardCount(c.item), 0);
    engine::DestroyImmediate(lobby->gameObject());
    engine::DestroyImmediate(menu->gameObject());
    RestartGame();
    ASSERT_TRUE(LoginAndLoad());
  }
}

}  // namespace
}  // namespace matchscreens
