// The match road's first two screens on the in-process room service: the matching room filled
// with computer players by the master's timer, the match start, the stage roulette's draw and
// the stage's scene; and the roulette's candidate rules per mode, round and stage history.
#include <algorithm>
#include <memory>

#include "engine/time/time.h"
#include "game/room_hub/match_making.h"
#include "game/room_hub/match_timer.h"
#include "game/playerdata/collection_data.h"
#include "game/screens/match/stage_select.h"
#include "tests/game/screens/match/match_screens_test_support.h"

namespace matchscreens {
namespace {

using Type = StageObj::StageType;

class MatchRoadTest : public MatchScreensTest {};

TEST_F(MatchRoadTest, ThePointMatchRoomFillsWithComputerPlayersAndTheRouletteDrawsACourse) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  ASSERT_TRUE(engine::SceneManager::LoadScene("_matchMenu", engine::LoadSceneMode::Additive));
  ASSERT_TRUE(Until([&] { return Active("MatchScreen/interface"); }, 60.0)) << "the own player never loaded\n" << LastLog();
  const double shown = engine::Time::unscaledTimeAsDouble();
  EXPECT_EQ(Children("MatchScreen/Scroll View/list").size(), 1u);
  EXPECT_TRUE(Active("MatchScreen/back"));  // no countdown yet: leaving is allowed
  EXPECT_FALSE(Active("MatchScreen/interface/counter"));

  // The first computer player comes at least 5 s later than the following ones would.
  ASSERT_TRUE(Until([&] { return Children("MatchScreen/Scroll View/list").size() >= 2; }, 30.0));
  EXPECT_GE(engine::Time::unscaledTimeAsDouble() - shown, 6.0 - 0.05);

  // Minimum reached: a 60 s countdown, shortened to 10 s when the room fills.
  ASSERT_TRUE(Until([&] { return Read("MatchScreen/interface/matchMsg") == "15/15 players"; }, 120.0))
      << Read("MatchScreen/interface/matchMsg");
  Lobby* lobby = Lobby::instance();
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(lobby->joinedEntryCount(), 15);
  EXPECT_EQ(lobby->joinedNpcEntryCount(), 14);
  EXPECT_EQ(Children("MatchScreen/Scroll View/list").size(), 15u);
  auto* timer = Project::Networking::MatchTimer::instance();
  ASSERT_NE(timer, nullptr);
  EXPECT_LE(timer->currentTimeInt(), 10);
  runtime_->RunFor(0.5);
  EXPECT_FALSE(Active("MatchScreen/back"));  // 10 or fewer seconds left
  // No seat beyond the maximum, whatever the timer holds.
  runtime_->RunFor(3.0);
  EXPECT_EQ(lobby->joinedEntryCount(), 15);

  // The countdown starts the match; every client goes on to the roulette.
  ASSERT_TRUE(Until([] { return SceneLoaded("_stageSelectMenu"); }, 40.0)) << "no roulette\n" << LastLog();
  ASSERT_TRUE(Until([&] { return Active("StageSelectScreen/selectedItem"); }, 90.0)) << "the roll never settled\n" << LastLog();
  lobby = Lobby::instance();
  ASSERT_NE(lobby, nullptr);
  StageObj* stage = StageObj::Find(lobby->roomStatus.stageId);
  ASSERT_NE(stage, nullptr) << lobby->roomStatus.stageId;
  EXPECT_EQ(stage->stageType, Type::Athletic);  // the first round is a course
  EXPECT_EQ(Read("StageSelectScreen/stageName"), stage->displayName());
  EXPECT_EQ(Read("StageSelectScreen/round"), lobby->GetRoundName(1));
  ASSERT_TRUE(Until([&] { return SceneLoaded(stage->sceneName); }, 60.0)) << "the stage never loaded\n" << LastLog();
  EXPECT_EQ(lobby->roomStatus.stageHist, std::vector<std::string>{stage->id});
}

TEST_F(MatchRoadTest, AChallengeFromHomePlaysOfflineAndWaitsForPlay) {
  IngameConfig::gameMode = IngameMode::Challenge;
  ASSERT_TRUE(engine::SceneManager::LoadScene("_stageSelectMenu", engine::LoadSceneMode::Additive));
  ASSERT_TRUE(Until([&] { return Active("StageSelectScreen/play"); }, 90.0)) << "no play button\n" << LastLog();
  Lobby* lobby = Lobby::instance();
  ASSERT_NE(lobby, nullptr);
  EXPECT_TRUE(lobby->isMatchStart);
  StageObj* stage = StageObj::Find(lobby->roomStatus.stageId);
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->stageType, Type::Athletic);
  EXPECT_TRUE(Active("StageSelectScreen/back"));  // retiring stays possible until the run starts
  EXPECT_FALSE(Active("StageSelectScreen/playerInfoBestDistance"));  // no best distance yet
  // The roulette waits for the player.
  runtime_->RunFor(5.0);
  EXPECT_FALSE(SceneLoaded(stage->sceneName));
  Click("StageSelectScreen/play");
  EXPECT_TRUE(Until([&] { return SceneLoaded(stage->sceneName); }, 30.0)) << LastLog();
}

// ---- the roulette's candidates ----

class StageCandidatesTest : public MatchScreensTest {
 protected:
  void SetUp() override {
    MatchScreensTest::SetUp();
    lobby_ = IngameLobby::CreateOfflineRoom(gs2()->userId());
    ASSERT_NE(lobby_, nullptr);
    // Not started: only the candidate rules are asked of it.
    auto* holder = engine::SceneObject::Create("StageSelect");
    holder->SetActive(false);
    select_ = holder->AddComponent<StageSelect>();
  }
  std::vector<StageObj*> Candidates(IngameMode mode, int round) {
    IngameConfig::gameMode = mode;
    lobby_->roomStatus.roundCount = round;
    return select_->GetStageList();
  }
  static std::vector<Type> Types(const std::vector<StageObj*>& list) {
    std::vector<Type> out;
    for (const StageObj* s : list)
      if (std::find(out.begin(), out.end(), s->stageType) == out.end()) out.push_back(s->stageType);
    std::sort(out.begin(), out.end());
    return out;
  }
  Lobby* lobby_ = nullptr;
  StageSelect* select_ = nullptr;
};

TEST_F(StageCandidatesTest, ModeAndRoundChooseTheStageKinds) {
  struct Case {
    IngameMode mode;
    int round;
    std::vector<Type> types;
  } cases[] = {
      {IngameMode::PointMatch, 0, {Type::Athletic}},
      {IngameMode::PointMatch, 1, {Type::Athletic, Type::Survive, Type::CoinRace}},
      {IngameMode::PointMatch, 2, {Type::Survive}},  // the third round is the final
      {IngameMode::BattleMatch, 0, {Type::Survive}},
      {IngameMode::BattleMatch, 2, {Type::Survive}},
      {IngameMode::Challenge, 3, {Type::Athletic}},
  };
  for (const auto& c : cases) {
    const auto list = Candidates(c.mode, c.round);
    EXPECT_EQ(Types(list), c.types) << static_cast<int>(c.mode) << " round " << c.round;
    for (const StageObj* s : list) {
      EXPECT_FALSE(s->isDebugStage) << s->id;
      EXPECT_NE(s->group, "none") << s->id;  // the training and test stages never come up
    }
  }
}

TEST_F(StageCandidatesTest, PlayedStagesWaitUntilEveryCandidateHasBeenPlayed) {
  const auto all = Candidates(IngameMode::BattleMatch, 0);
  ASSERT_GE(all.size(), 2u);
  for (size_t i = 0; i + 1 < all.size(); ++i) lobby_->roomStatus.stageHist.push_back(all[i]->id);
  const auto rest = Candidates(IngameMode::BattleMatch, 1);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0], all.back());
  lobby_->roomStatus.stageHist.push_back(all.back()->id);
  EXPECT_EQ(Candidates(IngameMode::BattleMatch, 2), all);
  EXPECT_TRUE(lobby_->roomStatus.stageHist.empty());  // the history starts again
}

TEST_F(StageCandidatesTest, TheDrawFollowsTheWeightsAndStaysAmongTheCandidates) {
  select_->stageList = Candidates(IngameMode::PointMatch, 1);
  ASSERT_FALSE(select_->stageList.empty());
  std::vector<int> drawn(select_->stageList.size(), 0);
  for (int i = 0; i < 400; ++i) {
    select_->LotteyStage();
    ASSERT_GE(select_->targetIdx, 0);
    ASSERT_LT(select_->targetIdx, static_cast<int>(drawn.size()));
    ++drawn[static_cast<size_t>(select_->targetIdx)];
  }
  for (size_t i = 0; i < drawn.size(); ++i)
    if (select_->stageList[i]->GetWeight(true) > 0.0f) {
      EXPECT_GT(drawn[i], 0) << select_->stageList[i]->id;
    }
}

}  // namespace
}  // namespace matchscreens
