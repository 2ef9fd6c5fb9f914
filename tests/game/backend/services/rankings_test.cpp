// Rankings against the backend service: a score put and read back with the player's own rank,
// the day's cache, an ended season's category, and the rank texts.
#include "../core/backend_core_test_support.h"
#include "game/backend/services/gs_ranking.h"
#include "game/playerdata/user_info.h"
#include "services/backend/backend_server.h"

namespace bctest {
namespace {

// The rows cover the numbers where an ordinal suffix can go wrong: 11, 12 and 13 take "th"
// although they end in 1, 2 and 3, and so do 111 to 113 and 1012, while 101 and 1001 take "st".
// Rank 0, the rank of a player without a score, has an empty suffix, and -1 falls to "th".
TEST(RankText, OrdinalSuffixes) {
  const std::pair<std::int64_t, const char*> rows[] = {
      {1, "st"},    {2, "nd"},    {3, "rd"},    {4, "th"},    {10, "th"},   {11, "th"},  {12, "th"},
      {13, "th"},   {21, "st"},   {22, "nd"},   {23, "rd"},   {24, "th"},   {100, "th"}, {101, "st"},
      {102, "nd"},  {103, "rd"},  {111, "th"},  {112, "th"},  {113, "th"},  {121, "st"}, {1001, "st"},
      {1012, "th"}, {0, ""},      {-1, "th"}};
  for (const auto& [rank, suffix] : rows) EXPECT_EQ(GsRanking::GetOrdinalNumber(rank), suffix) << rank;
  // {0} receives the number and {1} the suffix, so the size tag applies to the suffix alone.
  EXPECT_EQ(GsRanking::GetRankString(2, "{0}<size=60%>{1}</size>"), "2<size=60%>nd</size>");
}

TEST(RankText, MetadataIsOneObjectOfSixKeys) {
  GsRanking::RankingScoreMetadata m;
  m.playerName = "<b>Ann</b>";
  m.flag = "jp";
  m.skinId = "XlB9nVoG";
  m.acces = {"Ac1hAt4x"};
  m.matchCount = 3;
  m.firstCount = 1;
  // The comparison is on the exact text, so the order of the keys is fixed too, and the tags in
  // the name are stored as they are. They come off when the name is read through
  // displayedPlayerName.
  EXPECT_EQ(m.ToJson(),
            R"({"playerName":"<b>Ann</b>","flag":"jp","skinId":"XlB9nVoG","acces":["Ac1hAt4x"],"matchCount":3,"firstCount":1})");
  EXPECT_EQ(m.displayedPlayerName(), "Ann");
  // Empty text gives no metadata at all, but an object with missing or wrongly typed values still
  // parses: the text "x" for matchCount becomes 0 and the absent acces list stays empty.
  EXPECT_FALSE(GsRanking::GetMetadata(""));
  auto partial = GsRanking::GetMetadata(R"({"playerName":"Bo","matchCount":"x"})");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->playerName, "Bo");
  EXPECT_EQ(partial->matchCount, 0);
  EXPECT_TRUE(partial->acces.empty());
}

class RankingTest : public BackendCoreTest {
 protected:
  void SetUp() override {
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(LoginAndLoad());
    UserInfo::instance()->playerName = "Rider";
  }
  static GsRanking& ranking() { return GsRanking::instance(); }
};

TEST_F(RankingTest, AScoreIsPutAndReadBackWithTheOwnRank) {
  const std::string category = "SeasonPoint_Season2";
  // Never scored: a local entry of the player's own at 0.
  GsRanking::SelfRankData* self = nullptr;
  // The callback's pointer leads into the ranking's own entry for the player. It is kept so that
  // the checks after the put see the entry change without another read.
  std::function<void(GsRanking::SelfRankData*)> onSelf = [&](GsRanking::SelfRankData* d) { self = d; };
  ASSERT_TRUE(Run(ranking().GetSelfScore(onSelf, category)));
  ASSERT_NE(self, nullptr);
  ASSERT_TRUE(self->rankData);
  EXPECT_EQ(self->rankData->Score, 0);
  EXPECT_EQ(self->rankData->Rank, 0);
  ASSERT_NE(self->detail(), nullptr);
  EXPECT_EQ(self->detail()->playerName, "Rider");

  // A copy is edited, so the entry keeps its old counts until PutSelfScore writes the new ones
  // into it.
  GsRanking::RankingScoreMetadata meta = *self->detail();
  meta.matchCount = 1;
  meta.firstCount = 1;
  ASSERT_TRUE(Run(ranking().PutSelfScore(category, 4000, meta)));
  ASSERT_FALSE(GsManager::IsError());
  EXPECT_EQ(m()->busyCount(), 0);
  EXPECT_EQ(self->rankData->Score, 4000);
  EXPECT_EQ(self->detail()->matchCount, 1);
  EXPECT_EQ(self->detail()->firstCount, 1);

  // The top list holds the new score and gives the player's own rank.
  GsRanking::RankingData* top = nullptr;
  std::function<void(GsRanking::RankingData*)> onTop = [&](GsRanking::RankingData* d) { top = d; };
  ASSERT_TRUE(Run(ranking().GetRanking(onTop, category, 100)));
  ASSERT_NE(top, nullptr);
  // The expected rank comes from the list itself: one more than the number of scores above 4000,
  // so three better scores make the player fourth. At least one better score must exist, or a rank
  // fixed at 1 would pass as well.
  std::int64_t better = 0;
  const GsRanking::Ranking* mine = nullptr;
  for (const auto& r : top->rankList) {
    if (r.Score > 4000) ++better;
    if (r.UserId == gs2()->userId()) mine = &r;
  }
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->Rank, better + 1);
  EXPECT_GT(better, 0);
  // Reading the top list also updates the player's own entry; no GetSelfScore ran in between.
  EXPECT_EQ(ranking().FindAndCreateSelfCash(category)->rankData->Rank, better + 1);
  EXPECT_EQ(GsRanking::GetMetadata(mine->Metadata)->playerName, "Rider");

  // Read again the same day: from the cache, without a request or the busy count.
  const int reads = recorder_->Count("ranking", "describeRankings");
  int busySeen = 0;
  GsRanking::RankingData* again = nullptr;
  std::function<void(GsRanking::RankingData*)> onAgain = [&](GsRanking::RankingData* d) {
    again = d;
    // The busy count is sampled inside the callback, because after the run it would be back at 0
    // either way.
    busySeen = m()->busyCount();
  };
  ASSERT_TRUE(Run(ranking().GetRanking(onAgain, category, 100)));
  // The same pointer, not just an equal list: the cached object itself is handed out again.
  EXPECT_EQ(again, top);
  EXPECT_EQ(busySeen, 0);
  EXPECT_EQ(recorder_->Count("ranking", "describeRankings"), reads);
  // After midnight the list is read again.
  SetNow(kStart + 24 * 3600 * 1000LL + 1);
  ASSERT_TRUE(Run(ranking().GetRanking(onAgain, category, 100)));
  EXPECT_EQ(recorder_->Count("ranking", "describeRankings"), reads + 1);
}

TEST_F(RankingTest, AScoreForAnEndedSeasonIsOnlyLogged) {
  ASSERT_TRUE(Run(ranking().PutScore("SeasonPoint_Season1", 10, "{}")));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_FALSE(DialogShown());
  EXPECT_TRUE(Logged("The season is different"));
  EXPECT_EQ(m()->busyCount(), 0);
  // Another failure is the shared error.
  control().AddFault(Fault("ranking.putScore", svc::backend::FaultKind::Declared));
  Run(ranking().PutScore("SeasonPoint_Season2", 10, "{}"), 10.0);
  EXPECT_TRUE(GsManager::IsError());
  EXPECT_TRUE(DialogShown());
}

TEST_F(RankingTest, TheListDateIsTheDayItWasRead) {
  GsRanking::RankingData data;
  EXPECT_EQ(data.updateDateString(), "---");
  EXPECT_TRUE(data.IsExpired());
  // The shown date is derived from the expiry, one day back: an expiry at kStart plus 24 hours
  // must give the local date of kStart.
  data.expiresAt = kStart + 24 * 3600 * 1000LL;  // read on 1 June
  EXPECT_EQ(data.updateDateString(), DateString::GetFullDateString(DateString::ServerToLocalTime(kStart)));
  EXPECT_FALSE(data.IsExpired());
}

// A score put and read back over HTTP to the backend server on loopback (real time).
class HttpRankingTest : public BackendCoreTest {};

TEST_F(HttpRankingTest, AScoreReadsBackWithTheOwnRankOverLoopback) {
  HttpBackend http = StartHttpBackend();
  ASSERT_TRUE(http.server);
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(LoginAndLoad());
  const std::string category = "Challenge_Season2";
  ASSERT_TRUE(Run(GsRanking::instance().PutSelfScore(category, 1234, GsRanking::CreateMyMetadata())));
  ASSERT_FALSE(GsManager::IsError());
  GsRanking::RankingData* top = nullptr;
  std::function<void(GsRanking::RankingData*)> onTop = [&](GsRanking::RankingData* d) { top = d; };
  ASSERT_TRUE(Run(GsRanking::instance().GetRanking(onTop, category, 100)));
  ASSERT_NE(top, nullptr);
  const GsRanking::SelfRankData* self = GsRanking::instance().FindAndCreateSelfCash(category);
  ASSERT_TRUE(self->rankData);
  EXPECT_EQ(self->rankData->Score, 1234);
  EXPECT_GE(self->rankData->Rank, 1);
  // The manager goes first, then the shared connection, and the server stops last, so that no
  // client is left talking to a stopped server.
  DestroyManager();
  GsBackendConnection::Reset();
  http.server->Stop();
}

}  // namespace
}  // namespace bctest
