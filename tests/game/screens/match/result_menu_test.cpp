// The victory stands against the in-process backend: the podium, rank and points shown, the
// report (experience with the mission counters, the reward items, the ranking score) granted
// once and equal to the backend's records after the game reads them again; the doubled event
// reward through the rewarded interstitial; items the match cannot have earned refused; the
// season panel counting the match's points and the season pass opened inside the results beside
// the local player; a challenge's distance against its best.
#include "engine/ui/toggle.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_experience.h"
#include "game/backend/core/gs_mission.h"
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
  // The local player's actor as the stage left it: the results must leave it in its place.
  ActorController* LocalPlayer() {
    auto scene = engine::SceneManager::LoadSceneFromText("stageLeftover", R"({"objects": [
        {"name": "LocalPlayer", "template": "actors/Player", "transform": {"position": [0, 5, 0]},
         "components": [{"type": "ActorController", "override": true, "isMyself": true}]}]})",
                                                         engine::LoadSceneMode::Additive);
    if (!scene.ok()) return nullptr;
    runtime_->RunFrames(2);
    return ActorController::instance();
  }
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

TEST_F(ResultMenuTest, TheSeasonPanelCountsThePointsAndThePassOpensInsideTheResultsBesideTheLocalPlayer) {
  ActorController* local = LocalPlayer();
  ASSERT_NE(local, nullptr);
  ASSERT_EQ(ActorController::Find(gs2()->userId()), local);
  PlayedMatch(0);
  ASSERT_TRUE(OpenResult()) << "the presentation never finished\n" << LastLog();
  // The panel counted the match's 60 points into the season.
  EXPECT_EQ(Read("ResultScreen/SystemUI/seasonInfo/exp"), "+60<size=22> Exp</size>");
  EXPECT_EQ(Read("ResultScreen/SystemUI/seasonInfo/seasonPt"), "60<size=30> / </size>100<size=22> Exp</size>");
  EXPECT_EQ(Read("ResultScreen/SystemUI/seasonInfo/seasonLv"), "<size=40>Lv </size>1");
  ASSERT_TRUE(Active("ResultScreen/SystemUI/seasonInfo/rewardNext"));
  EXPECT_FALSE(Active("seasonProgressMenu"));

  // The next reward opens the season pass over the results, its track showing the way to level 2.
  Click("ResultScreen/SystemUI/seasonInfo/rewardNext");
  ASSERT_TRUE(Until([&] { return Active("seasonProgressMenu/select"); }, 10.0)) << LastLog();
  const std::string track = "seasonProgressMenu/Scroll View/Viewport/content/";
  EXPECT_TRUE(ui_->IsOn(track + "Season2_rank2"));
  EXPECT_TRUE(Active(track + "Season2_rank2/lock"));
  EXPECT_EQ(Read("seasonProgressMenu/select/name"), "50 coins\nUnlock at level 2");
  engine::Ref<ActorController> preview(ui_->Find("seasonProgressMenu/Preview/Actor")->GetComponent<ActorController>());
  ASSERT_TRUE(preview);
  EXPECT_EQ(ActorController::instance(), local);
  EXPECT_EQ(ActorController::Find(gs2()->userId()), local);

  // Choosing the skin tier dresses the preview, not the player.
  const std::string localSkin = local->skinLoader->skinId;
  ui_->Find(track + "Season2_rank7")->GetComponent<engine::Toggle>()->isOn(true);
  ASSERT_TRUE(Until([&] { return preview->skinLoader->skinId == "S2sNq8Jd" && !preview->skinLoader->isLoading(); }, 5.0));
  EXPECT_EQ(local->skinLoader->skinId, localSkin);
  EXPECT_EQ(ActorController::instance(), local);

  // "back" hides the pass with its preview; the results are there as before.
  Click("seasonProgressMenu/back");
  EXPECT_FALSE(Active("seasonProgressMenu"));
  EXPECT_FALSE(preview->gameObject()->activeInHierarchy());
  EXPECT_TRUE(Active("ResultScreen/SystemUI/next"));
  EXPECT_EQ(ActorController::instance(), local);
  // Leaving the results removes the preview with them.
  Click("ResultScreen/SystemUI/back");
  ASSERT_TRUE(Until([] { return SceneLoaded("_home"); }, 10.0));
  EXPECT_TRUE(Until([&] { return !preview; }, 5.0));
}

TEST_F(ResultMenuTest, ALevelReachedInTheMatchIsCollectedOnTheResultsAndThePassShowsItReceived) {
  ASSERT_TRUE(Run(GsJob::instance()->AddExp(90, {})));  // 10 short of level 2
  PlayedMatch(0);
  ASSERT_TRUE(engine::SceneManager::LoadScene("_victoryStandPoint", engine::LoadSceneMode::Additive));
  // The level-2 reward pops up once the panel has counted the match's points.
  ASSERT_TRUE(Until([&] { return ui_->IsInteractable("ResultScreen/GiftDlg/Panel/Buttons/ok"); }, 90.0)) << LastLog();
  EXPECT_FALSE(Active("ResultScreen/SystemUI/next"));  // the buttons wait for the popup
  Click("ResultScreen/GiftDlg/Panel/Buttons/ok");
  ASSERT_TRUE(Until([&] { return Active("ResultScreen/SystemUI/next") && ui_->IsInteractable("ResultScreen/SystemUI/next"); }, 30.0));
  EXPECT_EQ(Read("ResultScreen/SystemUI/seasonInfo/seasonLv"), "<size=40>Lv </size>2");
  EXPECT_TRUE(GsMission::instance().GetTask("Season2", "Season2_rank2")->isReceived);

  ASSERT_TRUE(Active("ResultScreen/SystemUI/seasonInfo/rewardNext"));
  Click("ResultScreen/SystemUI/seasonInfo/rewardNext");
  ASSERT_TRUE(Until([&] { return Active("seasonProgressMenu/select"); }, 10.0)) << LastLog();
  const std::string track = "seasonProgressMenu/Scroll View/Viewport/content/";
  EXPECT_TRUE(Active(track + "Season2_rank2/check"));
  EXPECT_TRUE(ui_->IsOn(track + "Season2_rank3"));  // the next one waits at level 3
}

// A challenge run against the best distance the ranking held before it (0: no entry yet).
struct ChallengeCase {
  const char* what;
  int best, run;
  bool record;
};
void PrintTo(const ChallengeCase& c, std::ostream* os) { *os << c.what; }

class ChallengeResultTest : public ResultMenuTest, public ::testing::WithParamInterface<ChallengeCase> {};

TEST_P(ChallengeResultTest, ShowsTheDistanceAgainstTheBestAndARecordOnlyWhenBeaten) {
  const ChallengeCase& c = GetParam();
  const std::string ranking = GsSetting::instance().currentChallengeRnakingName();
  if (c.best > 0) {
    ASSERT_TRUE(Run(GsRanking::instance().PutSelfScore(ranking, c.best, GsRanking::CreateMyMetadata())));
  }
  Lobby* lobby = PlayedMatch(0, "gem_red", IngameMode::Challenge, 2);  // not first: only a record earns "victory"
  lobby->SelfEntry()->scoreStatus.totalDistance = c.run;
  ASSERT_TRUE(OpenResult("_victoryStandChallenge")) << "the presentation never finished\n" << LastLog();
  auto metres = [](int m) { return std::to_string(m) + "<size=75%> m</size>"; };
  EXPECT_EQ(Read("ResultScreen/SystemUI/result/rank/value"), metres(c.run));
  EXPECT_EQ(Read("ResultScreen/SystemUI/result/rank/bestValue"), metres(c.record ? c.run : c.best));
  EXPECT_EQ(Read("ResultScreen/SystemUI/result/point/value"), "2");  // three rounds played, two cleared
  EXPECT_EQ(Active("ResultScreen/SystemUI/victory"), c.record);
  EXPECT_EQ(ServiceValue("scores", {ranking}, 1), c.record ? c.run : c.best);
  EXPECT_EQ(ServiceValue("missions", {"master", "AchievementsChallengeScore"}, 2), c.run);
}

INSTANTIATE_TEST_SUITE_P(Runs, ChallengeResultTest,
                         ::testing::Values(ChallengeCase{"beaten", 120, 150, true},
                                           ChallengeCase{"shortOfIt", 200, 150, false},
                                           ChallengeCase{"firstRun", 0, 80, true}),
                         [](const ::testing::TestParamInfo<ChallengeCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace matchscreens
