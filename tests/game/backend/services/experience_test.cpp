// The season points: progress within a rank from the model's thresholds, local additions over
// several ranks and at the cap, the lookups that make a missing season's status, and the load
// that reads the models and statuses from the service.
#include "services_test_support.h"

#include "game/backend/core/gs_experience.h"

namespace bctest {
namespace {

class ExperienceTest : public ServicesTest {
 protected:
  // One model of the season-point experience with these thresholds and default cap.
  void UseModel(std::vector<std::int64_t> thresholds, std::int64_t cap) {
    gs2()->statusModels = {GsJson{{"Name", "SeasonPoint"},
                                  {"DefaultRankCap", cap},
                                  {"RankThresholdValues", thresholds}}};
  }
  static GsExperience::EzStatus Status(std::int64_t rank, std::int64_t exp, std::int64_t cap) {
    GsExperience::EzStatus s;
    s.ExperienceName = "SeasonPoint";
    s.PropertyId = "Season2";
    s.RankValue = rank;
    s.ExperienceValue = exp;
    s.RankCapValue = cap;
    return s;
  }
  GsExperience& xp() { return GsExperience::instance(); }
};

TEST_F(ExperienceTest, ProgressWithinARank) {
  ASSERT_TRUE(StartPlayer());
  UseModel({100, 250, 450}, 4);
  struct Case {
    std::int64_t rank, total, cap, exp, span;
  };
  const std::vector<Case> cases{
      {1, 0, 4, 0, 100},   {1, 99, 4, 99, 100}, {2, 120, 4, 20, 150}, {3, 300, 4, 50, 200},
      {4, 500, 4, 0, 0},   // the cap
      {0, 10, 4, 10, 100}, // a rank below 1 reads as the first
      {3, 300, 3, 0, 0},   // a lower cap ends earlier
      {4, 500, 9, 0, 0},   // the threshold list ends at rank n + 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rank " << c.rank << " total " << c.total << " cap " << c.cap);
    const auto s = Status(c.rank, 0, c.cap);
    std::int64_t exp = -1, span = -1;
    xp().GetExp(&s, c.rank, c.total, exp, span);
    EXPECT_EQ(exp, c.exp);
    EXPECT_EQ(span, c.span);
  }
  const auto at4 = Status(1, 0, 4);
  EXPECT_EQ(xp().GetMaxExp(&at4), 450);
  const auto cap1 = Status(1, 0, 1);
  EXPECT_EQ(xp().GetMaxExp(&cap1), 0);
  const auto cap3 = Status(1, 0, 3);
  EXPECT_EQ(xp().GetMaxExp(&cap3), 250);
  UseModel({}, 4);
  EXPECT_EQ(xp().GetMaxExp(&at4), 0);
}

TEST_F(ExperienceTest, LocalAdditions) {
  ASSERT_TRUE(StartPlayer());
  UseModel({100, 250, 450}, 4);
  struct Case {
    const char* name;
    std::int64_t rank, exp;
    int add;
    std::int64_t rankAfter, expAfter;
  };
  const std::vector<Case> cases{
      {"within the rank", 1, 0, 50, 1, 50},
      {"one rank", 1, 0, 120, 2, 120},
      {"several ranks at once", 1, 0, 300, 3, 300},
      {"exactly the threshold", 1, 0, 100, 2, 100},
      {"up to the cap, total uncapped", 1, 0, 5000, 4, 5000},
      {"at the cap", 4, 450, 100, 4, 550},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Status(c.rank, c.exp, 4);
    xp().AddExp(&s, c.add);
    EXPECT_EQ(s.RankValue, c.rankAfter);
    EXPECT_EQ(s.ExperienceValue, c.expAfter);
  }
  auto s = Status(1, 0, 4);
  GsExperience::SetExp(&s, 260, 3);
  EXPECT_EQ(s.RankValue, 3);
  EXPECT_EQ(s.ExperienceValue, 260);
  const auto copy = s.Clone();
  EXPECT_EQ(RecordJson::ToText(copy), RecordJson::ToText(s));
}

TEST_F(ExperienceTest, LookupsMakeAMissingSeason) {
  ASSERT_TRUE(StartPlayer());
  EXPECT_EQ(xp().GetSeasonPoint(""), nullptr);
  gs2()->statusList.clear();
  gs2()->dirty.Reset();
  GsExperience::EzStatus* s = xp().GetSeasonPoint("Season9");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->PropertyId, "Season9");
  EXPECT_EQ(s->ExperienceName, "SeasonPoint");
  EXPECT_EQ(s->RankValue, 1);
  EXPECT_EQ(s->ExperienceValue, 0);
  // The model read at load: cap 30 in the backend's master data.
  EXPECT_EQ(s->RankCapValue, 30);
  EXPECT_TRUE(gs2()->dirty.isLocalDirty);
  EXPECT_EQ(xp().GetSeasonPoint("Season9"), s);
  EXPECT_EQ(gs2()->statusList.size(), 1u);
  // Inside Season2 the current and the last season are the same status.
  GsExperience::EzStatus* current = xp().GetCurrentSeasonPoint();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->PropertyId, "Season2");
  EXPECT_EQ(xp().GetLastSeasonPoint(), current);
  ASSERT_NE(xp().GetModel("SeasonPoint"), nullptr);
  EXPECT_EQ(xp().GetModel("Other"), nullptr);
}

// The load reads the models when the master data changed and the statuses when the player's
// data changed (for a returning player); the job's result reaches the status through SetExp.
TEST_F(ExperienceTest, LoadReadsModelsAndStatuses) {
  ASSERT_TRUE(StartPlayer());
  EXPECT_EQ(recorder_->Count("experience", "listExperienceModels"), 1);
  EXPECT_EQ(recorder_->Count("experience", "listStatuses"), 0);  // a new player has none
  ASSERT_FALSE(gs2()->statusModels.empty());
  ASSERT_TRUE(Run(m()->job.AddExp(120, {})));
  ASSERT_FALSE(GsManager::IsError());
  GsExperience::EzStatus* s = xp().GetCurrentSeasonPoint();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ExperienceValue, 120);
  EXPECT_EQ(s->RankValue, 2);
  // A returning player whose data changed reads his statuses back from the service.
  gs2()->statusList.clear();
  control().SetUserDataVersion(gs2()->userDataVersion + 1);
  RestartGame();
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(recorder_->Count("experience", "listStatuses"), 1);
  EXPECT_EQ(recorder_->Count("experience", "listExperienceModels"), 0);
  s = xp().GetCurrentSeasonPoint();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ExperienceValue, 120);
  EXPECT_EQ(s->RankValue, 2);
  EXPECT_EQ(s->RankCapValue, 30);
}

// A failed model read ends the step: the statuses are not read and the dialog is up.
TEST_F(ExperienceTest, FailedModelReadStopsTheLoad) {
  ASSERT_NE(MakeManager(), nullptr);
  auto rule = Fault("experience.listExperienceModels", svc::backend::FaultKind::Declared);
  rule.code = svc::backend::ErrorCode::unavailable;
  control().AddFault(rule);
  ASSERT_TRUE(Finish(m()->Login()));
  Finish(m()->Load(), 10.0);
  EXPECT_TRUE(GsManager::IsError());
  EXPECT_FALSE(GsManager::IsReady());
  EXPECT_EQ(recorder_->Count("inbox", "receiveGlobalMessage"), 0);
}

}  // namespace
}  // namespace bctest
