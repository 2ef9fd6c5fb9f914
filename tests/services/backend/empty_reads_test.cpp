// Reads of per-user state that does not exist yet succeed with empty results (never
// notFound), so a new or just-taken-over player never restarts into an error.
#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;

// Creates a fresh player for each table row, sends that row's read with the player's token and
// expects an ok answer, with an empty array where the row names a list. A row is plain text: the
// service and op pick the call, and the body is parsed as JSON when the case runs. The test after
// the table covers reads whose empty answer has a shape of its own, such as a wallet of zeros, and
// then requests that do answer notFound.
struct EmptyRead {
  const char* service;
  const char* op;
  const char* body;
  const char* listKey;  // empty list expected under this key ("" : just success)
};

// Googletest finds this through argument-dependent lookup, so it must stay in the namespace of
// EmptyRead; a failure then prints friend.getProfile instead of raw bytes.
void PrintTo(const EmptyRead& c, std::ostream* os) { *os << c.service << "." << c.op; }

class EmptyReads : public BackendTest, public ::testing::WithParamInterface<EmptyRead> {};

TEST_P(EmptyReads, SucceedEmpty) {
  const EmptyRead& c = GetParam();
  // A player with nothing: created through the dispatcher, starter content cleared away.
  Player p = NewPlayer();
  Answer a = Raw(c.service, c.op, Json::parse(c.body), p.token);
  // Has to end the case on failure, since the list checks below read the body of a successful
  // answer.
  ASSERT_TRUE(a.ok()) << c.service << "." << c.op << " " << a.body.dump();
  if (std::string(c.listKey) == "Items") {
    // Checked before empty(), which is also true of a JSON null: without this line a missing list
    // would pass.
    ASSERT_TRUE(a.body["Items"].is_array());
    EXPECT_TRUE(a.body["Items"].empty()) << a.body.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    NewPlayer, EmptyReads,
    ::testing::Values(
        EmptyRead{"friend", "describeFriends", R"({"withProfile":true})", "Items"},
        EmptyRead{"friend", "describeSendRequests", "{}", "Items"},
        EmptyRead{"friend", "describeReceiveRequests", "{}", "Items"},
        EmptyRead{"friend", "getBlackList", "{}", "Items"},
        EmptyRead{"friend", "getProfile", "{}", ""},
        EmptyRead{"inbox", "describeMessages", R"({"namespaceName":"master","isRead":false})", "Items"},
        EmptyRead{"inbox", "describeMessages", R"({"namespaceName":"master_match","isRead":false,"limit":10})", "Items"},
        EmptyRead{"inventory", "listItemSets", R"({"inventoryName":"Toy","limit":100})", "Items"},
        EmptyRead{"inventory", "listItemSets", R"({"inventoryName":"Emote","limit":100})", "Items"},
        EmptyRead{"mission", "listCounters", R"({"limit":30})", "Items"},
        EmptyRead{"mission", "listCompletes", R"({"limit":100})", "Items"},
        EmptyRead{"mission", "listCounters", R"({"namespaceName":"single","limit":30})", "Items"},
        EmptyRead{"limit", "listCounters", R"({"limit":100})", "Items"},
        EmptyRead{"experience", "listStatuses", R"({"experienceName":"SeasonPoint","limit":30})", "Items"},
        EmptyRead{"ranking", "describeRankings", R"({"categoryName":"Challenge_Season1","limit":100})", "Items"},
        EmptyRead{"dictionary", "listEntries", "{}", "Items"},
        EmptyRead{"jobQueue", "run", "{}", ""}));

TEST_F(BackendTest, EmptyShapes) {
  Player p = NewPlayer();
  Answer profile = Raw("friend", "getProfile", {}, p.token);
  EXPECT_EQ(profile.body["Item"]["PublicProfile"], "");
  // Sent without a token and for an id this test never created; it still succeeds, with a blank
  // profile.
  Answer pub = Raw("friend", "getPublicProfile", {{"userId", "00000000-0000-4000-8000-000000000000"}});
  ASSERT_TRUE(pub.ok());
  EXPECT_EQ(pub.body["Item"]["PublicProfile"], "");
  Answer wallet = Raw("money", "getWallet", {{"slot", 2}}, p.token);
  EXPECT_EQ(wallet.body["Item"]["Slot"], 2);
  EXPECT_EQ(wallet.body["Item"]["Paid"], 0);
  EXPECT_EQ(wallet.body["Item"]["Free"], 0);
  Answer form = Raw("formation", "getForm", {{"moldName", "stages"}, {"index", 0}}, p.token);
  ASSERT_TRUE(form.ok());
  EXPECT_TRUE(form.body["Item"]["Slots"].empty());
  Answer run = Raw("jobQueue", "run", {}, p.token);
  // Compares the whole body, so a run on an empty queue must answer without any Result.
  EXPECT_EQ(run.body, Json({{"IsLastJob", true}}));
  Answer global = Raw("inbox", "receiveGlobalMessage", {}, p.token);
  ASSERT_TRUE(global.ok());
  // The first call may bring messages, so only its success is checked; this second one must find
  // none left.
  Answer again = Raw("inbox", "receiveGlobalMessage", {}, p.token);
  EXPECT_TRUE(again.body["Items"].empty());  // nothing new: empty, not notFound
  // What notFound is kept for.
  EXPECT_TRUE(IsErrorWith(Raw("ranking", "getRanking", {{"categoryName", "SeasonPoint_Season2"}}, p.token), "notFound"));
  // The same op gives an empty list for Toy and Emote in the table above.
  EXPECT_TRUE(IsErrorWith(Raw("inventory", "listItemSets", {{"inventoryName", "Cards"}}, p.token), "notFound"));
  EXPECT_TRUE(IsErrorWith(Raw("inbox", "deleteMessage", {{"messageName", "missing"}}, p.token), "notFound"));
}

}  // namespace
}  // namespace bktest
