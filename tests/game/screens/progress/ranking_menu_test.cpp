// The rankings overlay: the player's own entry merged into the top list (table of merges), the
// page read through the screen with the own row, the wrapper's shared cache left as the
// backend gave it, the season tabs, and a missing event ranking.
#include "screens_test_support.h"

#include "game/backend/core/gs_setting.h"
#include "game/backend/services/gs_ranking.h"
#include "game/playerdata/user_info.h"
#include "game/screens/progress/ranking_menu.h"

namespace screentest {
namespace {

using Ranking = GsRanking::Ranking;

// Builds a row from the three fields that the merge cases vary. Metadata is an empty JSON object,
// so a row carries well-formed metadata without any values in it.
Ranking Entry(const std::string& id, std::int64_t score, std::int64_t rank) {
  Ranking r;
  r.UserId = id;
  r.Score = score;
  r.Rank = rank;
  r.Metadata = "{}";
  return r;
}

// Checks MergeSelf as a pure function, without a screen or a backend. Order and ranks are compared
// as separate lists, because a row can land in the right place and still carry the wrong rank.
TEST(RankingMerge, TheOwnEntryTakesItsPlace) {
  struct Case {
    const char* what;
    std::vector<Ranking> top;
    Ranking self;
    std::vector<std::string> order;
    std::vector<std::int64_t> ranks;
  };
  // In the first case the backend's ranks leave a gap (1, 2, 2, 4). After the merge three rows of
  // 400 share rank 2 and "d" moves from 4 to 3, so ranks inside the list are counted anew. An own
  // entry below the list keeps the rank it came with, here 101, although it is the third row.
  const std::vector<Case> cases = {
      {"first among equal scores, ranks dense",
       {Entry("a", 500, 1), Entry("b", 400, 2), Entry("c", 400, 2), Entry("d", 300, 4)},
       Entry("me", 400, 0),
       {"a", "me", "b", "c", "d"},
       {1, 2, 2, 2, 3}},
      {"below the list: appended with the backend's rank",
       {Entry("a", 500, 1), Entry("b", 400, 2)},
       Entry("me", 100, 101),
       {"a", "b", "me"},
       {1, 2, 101}},
      {"never scored: appended without a rank", {Entry("a", 500, 1)}, Entry("me", 0, 0), {"a", "me"}, {1, 0}},
      {"already in the list: shown once",
       {Entry("a", 500, 1), Entry("me", 450, 2), Entry("b", 400, 3)},
       Entry("me", 450, 2),
       {"a", "me", "b"},
       {1, 2, 3}},
      {"an empty list holds the own entry alone", {}, Entry("me", 300, 7), {"me"}, {7}},
      {"top of the list", {Entry("a", 500, 1)}, Entry("me", 900, 1), {"me", "a"}, {1, 2}},
  };
  for (const Case& c : cases) {
    const std::vector<Ranking> merged = RankingMenu::MergeSelf(c.top, c.self);
    std::vector<std::string> order;
    std::vector<std::int64_t> ranks;
    for (const Ranking& r : merged) {
      order.push_back(r.UserId);
      ranks.push_back(r.Rank);
    }
    EXPECT_EQ(order, c.order) << c.what;
    EXPECT_EQ(ranks, c.ranks) << c.what;
  }
}

// Opens the real overlay against the in-process backend. Both path constants belong to the point
// ranking of Season2, and kPage ends in a slash so that a row's name, which is its user id, can be
// appended directly.
class RankingMenuTest : public OverlayScreensTest {
 protected:
  static constexpr const char* kCategory = "SeasonPoint_Season2";
  static constexpr const char* kPage = "rankingMenu/point/Viewport/content/";
  // Writes the own score through the service, as a finished game would leave it. The firstCount of
  // 3 is what the victory column shows later. An ASSERT here leaves just this helper, not the
  // calling test.
  void PutOwnScore(std::int64_t score) {
    GsRanking::RankingScoreMetadata meta = GsRanking::CreateMyMetadata();
    meta.firstCount = 3;
    ASSERT_TRUE(Run(GsRanking::instance().PutSelfScore(kCategory, score, meta)));
    ASSERT_FALSE(GsManager::IsError());
  }
  // Reads the names of the active children in sibling order, which is the order of the rows on the
  // page. The trailing slash is cut off before the lookup, and the page must already exist because
  // the found object is used directly.
  std::vector<std::string> Rows(const std::string& page) {
    std::vector<std::string> out;
    for (engine::Transform* t : ui->Find(page.substr(0, page.size() - 1))->transform()->children())
      if (t->gameObject()->activeSelf()) out.push_back(t->gameObject()->name());
    return out;
  }
  // Copies ids and ranks out by value, so that a snapshot taken earlier stays as it was even if
  // the list behind the pointer is changed later.
  static std::vector<std::pair<std::string, std::int64_t>> Cached(GsRanking::RankingData* data) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const Ranking& r : data->rankList) out.emplace_back(r.UserId, r.Rank);
    return out;
  }
};

// The score and the cache have to be in place before the overlay opens. Otherwise the page would
// have no tie to resolve and there would be no earlier state of the cache to compare with.
TEST_F(RankingMenuTest, ThePageShowsTheOwnRowAtItsPlaceAndLeavesTheSharedCacheAlone) {
  UserInfo::instance()->playerName = "<b>Rider</b>";
  UserInfo::instance()->nationalFlag = "";
  PutOwnScore(4480);  // as much as the ninth entry
  // The home banner's read fills the wrapper's cache first.
  GsRanking::RankingData* cache = nullptr;
  // Keeps the pointer itself rather than a copy of the data, so the comparison after the screen
  // has run looks at the very object the service handed out.
  std::function<void(GsRanking::RankingData*)> onList = [&](GsRanking::RankingData* d) { cache = d; };
  ASSERT_TRUE(Run(GsRanking::instance().GetRanking(onList, kCategory, 100)));
  ASSERT_NE(cache, nullptr);
  const auto before = Cached(cache);

  ASSERT_TRUE(OpenOverlay("rankingMenu"));
  const std::string me = gs2()->userId();
  const std::vector<std::string> rows = Rows(kPage);
  // Thirty listed players and the own row. This is an ASSERT because the next lines index into the
  // rows.
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows[7], "npc-08");
  EXPECT_EQ(rows[8], me);  // first among the two of 4480
  EXPECT_EQ(rows[9], "npc-09");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), me), 1);
  const std::string own = kPage + me;
  // The own row and npc-09 both have 4480 points and share rank 9. The next row stays at 10
  // instead of moving to 11, since an equal score uses up no rank.
  EXPECT_EQ(ui->ReadRaw(own + "/rank"), "9<size=60%>th</size>");
  EXPECT_EQ(ui->ReadRaw(std::string(kPage) + "npc-09/rank"), "9<size=60%>th</size>");
  EXPECT_EQ(ui->ReadRaw(std::string(kPage) + "npc-10/rank"), "10<size=60%>th</size>");
  // The ordinal endings: 11 takes "th" although it ends in 1, while 21, 22 and 23 take "st", "nd"
  // and "rd".
  for (const auto& [npc, rank] : {std::pair{"npc-11", "11<size=60%>th</size>"}, std::pair{"npc-21", "21<size=60%>st</size>"},
                                  std::pair{"npc-22", "22<size=60%>nd</size>"}, std::pair{"npc-23", "23<size=60%>rd</size>"}})
    EXPECT_EQ(ui->ReadRaw(std::string(kPage) + npc + "/rank"), rank);
  EXPECT_EQ(ui->ReadRaw(own + "/point"), "4480<size=30> pt</size>");
  EXPECT_EQ(ui->ReadPlain(own + "/name"), "Rider");
  EXPECT_EQ(ui->ReadPlain(own + "/victory/count"), "3");
  EXPECT_EQ(ui->ReadPlain(own + "/id"), "#" + UserGs2::GetDisplayUserId(me, 8));
  EXPECT_FALSE(ui->IsActive(own + "/flag"));
  // The frame sprite is what sets the own row apart from the others.
  EXPECT_EQ(ui->Find(own + "/frame")->GetComponent<engine::Image>()->sprite().name, "ranking_frame_self");
  EXPECT_EQ(ui->Find(std::string(kPage) + "npc-01/frame")->GetComponent<engine::Image>()->sprite().name, "ranking_frame");
  EXPECT_EQ(ui->ReadPlain(std::string(kPage) + "npc-01/name"), "Mimi");
  EXPECT_TRUE(ui->IsActive(std::string(kPage) + "npc-01/flag"));
  EXPECT_NE(ui->ReadPlain("rankingMenu/updateDate"), "---");
  // The cache still holds the backend's list, ranks and order included.
  EXPECT_EQ(Cached(cache), before);

  // The challenge page is built when first shown and has no victory column.
  ASSERT_TRUE(ui->SetToggle("rankingMenu/modes/challenge", true).ok());
  // Gives the newly shown page time to be built and to read its ranking before its rows are looked
  // up.
  runtime_->RunFor(1.0);
  EXPECT_FALSE(ui->IsActive("rankingMenu/point"));
  // No challenge score was put for this player, so the row is the never-scored case of the merge:
  // appended with rank 0, which the page writes as "---".
  const std::string challengeOwn = std::string("rankingMenu/challenge/Viewport/content/") + me;
  EXPECT_EQ(ui->ReadRaw(challengeOwn + "/point"), "0<size=75%> m</size>");
  EXPECT_EQ(ui->ReadPlain(challengeOwn + "/rank"), "---");
  EXPECT_FALSE(ui->IsActive(challengeOwn + "/victory"));
}

// Follows the page from the season it opens with to an empty one, and then closes the overlay.
TEST_F(RankingMenuTest, ASeasonTabRebuildsThePageAndBackSaves) {
  ASSERT_TRUE(OpenOverlay("rankingMenu"));
  // The starting tab is Season2, the season that kCategory names, so the 31 rows belong to it.
  EXPECT_EQ(ui->IsOn("rankingMenu/seasonSelect/tabs/Season2"), true);
  EXPECT_EQ(Rows(kPage).size(), 31u);
  ASSERT_TRUE(ui->Click("rankingMenu/seasonSelect/tabs/Season1").ok());
  runtime_->RunFor(1.0);
  // Nobody scored in Season1: the player's own row alone, without a rank.
  const std::string me = gs2()->userId();
  // Comparing the whole list also proves that no row of Season2 was left behind by the rebuild.
  EXPECT_EQ(Rows(kPage), std::vector<std::string>{me});
  EXPECT_EQ(ui->ReadPlain(std::string(kPage) + me + "/rank"), "---");
  ASSERT_TRUE(ui->Click("rankingMenu/back").ok());
  runtime_->RunFrames(3);
  EXPECT_FALSE(ui->Exists("rankingMenu"));
}

TEST_F(RankingMenuTest, WithoutAnEventRankingThereIsNoEventPage) {
  // The setting is a singleton that outlives the test, so its value is kept and put back for the
  // tests that follow.
  const std::string saved = GsSetting::instance().rankingEventRankName;
  GsSetting::instance().rankingEventRankName.clear();
  ASSERT_TRUE(OpenOverlay("rankingMenu"));
  // Can be restored before the checks, because the overlay has already been built with the empty
  // name.
  GsSetting::instance().rankingEventRankName = saved;
  EXPECT_FALSE(ui->IsActive("rankingMenu/modes/event"));
  // The event page is not merely hidden but was never created, whereas the challenge page is
  // there.
  EXPECT_FALSE(ui->Exists("rankingMenu/event"));
  EXPECT_TRUE(ui->Exists("rankingMenu/challenge"));
}

}  // namespace
}  // namespace screentest
