// The round rules the match feeds with its notices: round ranks and points per mode, the rest at
// time-up per stage kind, the overall ranking and the end of a match.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/platform/data_folder.h"
#include "engine/text/format.h"
#include "engine/time/runtime.h"
#include "game/ingame/ingame_lobby.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_manager.h"
#include "tests/support/test_folders.h"

namespace {

using Lobby = IngameLobby::Lobby;
using Entry = IngameLobby::Entry;

// The fixture works on the lobby's rules directly, with no stage scene and no network. Tests call
// Room first, since E, Finish and Score read lobby_ without checking it for null.
class RoundRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mode is a static shared by the whole process, so each test saves it here and TearDown
    // puts it back for the tests that follow.
    saved_ = IngameConfig::gameMode;
    data_ = pptest::FreshDataFolder("ingame_rules");
  }
  void TearDown() override {
    IngameConfig::gameMode = saved_;
    // The room goes first, then the user data and the save store, and only then the folder they
    // were given. Resetting or deleting the folder earlier would pull it away from objects still
    // alive. After CloseRoom lobby_ is null and this step is skipped.
    if (lobby_) IngameLobby::DisconnectAndDestroy(*lobby_, true, {});
    UserManager::Destroy();
    SaveData::Destroy();
    engine::DataFolder::ResetToDefault();
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }
  std::filesystem::path data_;

  // A room of `n` joined entries "u0".."u(n-1)" in mode `mode`, on a stage of `stageId` (none: no stage).
  Lobby& Room(IngameMode mode, int n, const std::string& stageId = "") {
    // The mode is set before the lobby component is made, so the room never exists under the mode
    // of an earlier case.
    IngameConfig::gameMode = mode;
    if (!stageId.empty()) {
      engine::SceneObject* c = engine::SceneObject::Create("IngameConfig");
      // The object is inactive while stageId is filled in, so whatever runs on activation already
      // finds the stage.
      c->SetActive(false);
      c->AddComponent<IngameConfig>()->stageId = stageId;
      c->SetActive(true);
    }
    lobby_ = engine::SceneObject::Create("lobby")->AddComponent<Lobby>();
    for (int i = 0; i < n; ++i) {
      auto e = std::make_shared<Entry>();
      e->userId = "u" + std::to_string(i);
      e->index = i;
      e->IsNpc = true;
      lobby_->entryPlayers.push_back(e);
    }
    return *lobby_;
  }
  // The room goes away before the next case of a table opens its own.
  void CloseRoom() {
    IngameLobby::DisconnectAndDestroy(*lobby_, true, {});
    // Cleared so that TearDown does not destroy the same room twice. The step then runs one frame
    // before another room is opened.
    lobby_ = nullptr;
    rt_.Step();
  }
  Entry& E(int i) { return *lobby_->entryPlayers[static_cast<std::size_t>(i)]; }
  // Returns whether the lobby accepted the finish. False means the round already has a result for
  // this entry, and the earlier result stands. The order of the calls matters, because ranks are
  // handed out as finishes come in.
  bool Finish(int i, bool clear, std::int64_t ms = 1000) {
    return IngameLobby::AddFinishUser(*lobby_, E(i).userId, ms, 0, 0, clear, true);
  }
  int Score(int i) { return IngameLobby::score(E(i).scoreStatus); }

  engine::Runtime rt_;
  Lobby* lobby_ = nullptr;
  IngameMode saved_ = IngameMode::None;
};

TEST_F(RoundRulesTest, PointsPerRankPerMode) {
  struct Row {
    IngameMode mode;
    int entries;
    std::vector<int> pointsByRank;  // of a round that everybody clears, clear bonus included
  };
  // The points fall evenly from first to last and fractions are cut off. With 15 entries in a
  // point match the step is 20/14, so rank 2 gets 38.57, cut to 38. With 3 in a battle the middle
  // rank gets 17.5, cut to 17. Modes without points give 0 at each rank.
  const std::vector<Row> rows = {
      {IngameMode::PointMatch, 15, {40, 38, 37, 35, 34, 32, 31, 30, 28, 27, 25, 24, 22, 21, 20}},
      {IngameMode::PointMatch, 3, {40, 30, 20}},
      {IngameMode::BattleMatch, 3, {25, 17, 10}},
      {IngameMode::BattleMatch, 25, {25, 24, 23, 23, 22, 21, 21, 20, 20, 19, 18, 18, 17,
                                     16, 16, 15, 15, 14, 13, 13, 12, 11, 11, 10, 10}},
      {IngameMode::Park, 4, {0, 0, 0, 0}},
      {IngameMode::Single, 1, {0}},
      {IngameMode::Training, 1, {0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(IngameConfig::GetGameModeTypeName(r.mode) + " " + std::to_string(r.entries));
    Room(r.mode, r.entries);
    // Everybody clears in seat order, so entry i takes rank i + 1 and the table can be read by
    // index.
    for (int i = 0; i < r.entries; ++i) ASSERT_TRUE(Finish(i, true));
    for (int i = 0; i < r.entries; ++i) {
      EXPECT_EQ(E(i).scoreStatus.roundRank, i + 1);
      EXPECT_EQ(Score(i), r.pointsByRank[static_cast<std::size_t>(i)]) << "rank " << i + 1;
    }
    CloseRoom();
  }
}

TEST_F(RoundRulesTest, AChallengeClearAddsToOneClearBonusLine) {
  Room(IngameMode::Challenge, 1);
  ASSERT_TRUE(Finish(0, true));
  // A roundRank of 0 means not yet finished in this round. Without the reset the second finish
  // would be refused as a repeat.
  E(0).scoreStatus.roundRank = 0;  // the next round
  ASSERT_TRUE(Finish(0, true));
  ASSERT_EQ(E(0).scoreStatus.history.size(), 1u);
  EXPECT_EQ(E(0).scoreStatus.history[0].name, "clearBonus");
  // Both clears are summed in the one line, which reaches 20 instead of a second line being added.
  EXPECT_EQ(E(0).scoreStatus.history[0].value, 20);
  EXPECT_EQ(Score(0), 0) << "experience, not points";
}

// With four entries the two clears take ranks 1 and 2, the failure takes 4 from the bottom, and
// u3, still running at time-up, gets the free rank 3.
TEST_F(RoundRulesTest, ClearsRankFromTheTopFailuresFromTheBottomAndTheRestBetween) {
  Room(IngameMode::PointMatch, 4, "St2aTh2b");  // athletic
  EXPECT_TRUE(Finish(0, true));
  EXPECT_TRUE(Finish(1, true));
  EXPECT_TRUE(Finish(2, false));
  EXPECT_FALSE(Finish(2, true)) << "a second finish in one round is refused";
  EXPECT_FALSE(IngameLobby::AddFinishUser(*lobby_, "nobody", 0, 0, 0, true, true));
  IngameLobby::FinishRestUsers(*lobby_, {"u3"});
  EXPECT_EQ(E(0).scoreStatus.roundRank, 1);
  EXPECT_EQ(E(1).scoreStatus.roundRank, 2);
  EXPECT_EQ(E(2).scoreStatus.roundRank, 4);
  EXPECT_EQ(E(3).scoreStatus.roundRank, 3);
  EXPECT_EQ(E(3).scoreStatus.totalTimeMs, 90000) << "the rest are timed at the stage time";
}

// On a survival stage the first to fall of six gets rank 6 and the second rank 5. The four left at
// time-up all count as clears and share rank 1, so ranks 2 to 4 stay unused.
TEST_F(RoundRulesTest, SurvivorsShareTheBestRankAtTimeUp) {
  Room(IngameMode::PointMatch, 6, "St4sUr1d");  // survive
  EXPECT_TRUE(Finish(0, false));
  EXPECT_TRUE(Finish(1, false));
  IngameLobby::FinishRestUsers(*lobby_, {"u2", "u3", "u4", "u5"});
  EXPECT_EQ(E(0).scoreStatus.roundRank, 6);
  EXPECT_EQ(E(1).scoreStatus.roundRank, 5);
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(E(i).scoreStatus.roundRank, 1);
    EXPECT_TRUE(E(i).scoreStatus.IsRoundClear);
  }
  // Both the fallen and the survivors now have a result, so nobody is left to wait for.
  EXPECT_TRUE(IngameLobby::IsFinishCondition(*lobby_));
}

// Entries 0 and 1 tie at 70 points, and the shorter total time, 75000 against 80000, puts entry 1
// first. Entry 2 is last on its 50 points, since time only breaks ties.
TEST_F(RoundRulesTest, PointMatchRanksByScoreThenTimeAndEndsAfterThreeRounds) {
  Room(IngameMode::PointMatch, 3);
  E(0).scoreStatus.history = {{"round1", "", 70, true}};
  E(0).scoreStatus.totalTimeMs = 80000;
  E(1).scoreStatus.history = {{"round1", "", 70, true}};
  E(1).scoreStatus.totalTimeMs = 75000;
  E(2).scoreStatus.history = {{"round1", "", 50, true}};
  IngameLobby::CalcScores(*lobby_);
  EXPECT_EQ(E(1).scoreStatus.rank, 1);
  EXPECT_EQ(E(0).scoreStatus.rank, 2);
  EXPECT_EQ(E(2).scoreStatus.rank, 3);
  EXPECT_FALSE(IngameLobby::IsFinishRound(*lobby_));
  EXPECT_FALSE(IngameLobby::IsFinalRound(*lobby_)) << "round 2 comes";
  // A count of 2 stands for the third round. IsFinalRound is asked before that round is scored and
  // IsFinishRound after it, once CalcScores has run.
  lobby_->roomStatus.roundCount = 2;
  EXPECT_TRUE(IngameLobby::IsFinalRound(*lobby_));
  IngameLobby::CalcScores(*lobby_);
  EXPECT_TRUE(IngameLobby::IsFinishRound(*lobby_));
  // The 70 points from the history plus a bonus of 20, which the scoring after the last round
  // adds.
  EXPECT_EQ(Score(1), 90) << "the first gets the 1stBonus at the end";
}

TEST_F(RoundRulesTest, MatchEndByMode) {
  struct Row {
    IngameMode mode;
    bool endsAfterOneRound;
  };
  // Each mode is scored once with nobody finished. The battle goes on here because all three
  // entries are still in it, not because of a round count.
  for (const Row& r : std::vector<Row>{{IngameMode::Single, true},
                                       {IngameMode::Training, true},
                                       {IngameMode::Challenge, false},
                                       {IngameMode::PointMatch, false},
                                       {IngameMode::BattleMatch, false},
                                       {IngameMode::None, true}}) {
    SCOPED_TRACE(IngameConfig::GetGameModeTypeName(r.mode));
    Room(r.mode, 3);
    IngameLobby::CalcScores(*lobby_);
    EXPECT_EQ(IngameLobby::IsFinishRound(*lobby_), r.endsAfterOneRound);
    CloseRoom();
  }
}

// Two failures among three entries leave one alive, which is enough to end the battle. IsAlive
// drops at the finish itself, while the Retired state is checked only after UpdateRetiredUsers,
// which runs once the round is scored.
TEST_F(RoundRulesTest, ABattleEndsWhenFewerThanTwoAreAlive) {
  Room(IngameMode::BattleMatch, 3);
  EXPECT_TRUE(Finish(0, false));
  EXPECT_FALSE(E(0).IsAlive) << "a failure puts a battle player out";
  EXPECT_TRUE(Finish(1, false));
  IngameLobby::CalcScores(*lobby_);
  IngameLobby::UpdateRetiredUsers(*lobby_);
  EXPECT_EQ(E(0).state, Lobby::PlayerState::Retired);
  EXPECT_TRUE(IngameLobby::IsFinishRound(*lobby_));
}

}  // namespace
