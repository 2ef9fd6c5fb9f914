// Session binding: a request naming another user acts for nobody but the caller. Forged ids
// are refused with an audit row and leave the victim's state as it was; stamped pushes and
// invitations always carry the real sender.
#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;

// Checks whose state a request may touch. Raw sends one operation with a player's token while the
// body names that player, another player or nobody. Refusals are judged by their error code and
// also by what they leave behind, read either through service_->control() as a checksum, an audit
// count or stored jobs, or through a follow-up request by the other player. The invitation and
// friendship tests play both sides in turn, so each request there builds on the ones before it and
// their order matters.
class BindingTest : public BackendTest {};

// The victim's checksum is taken after one real exchange and before the refused requests. Anything
// those requests wrote for the victim would show up when it is compared again at the end.
TEST_F(BindingTest, AnotherUsersIdIsForbiddenAndChangesNothing) {
  Player me = NewPlayer();
  Player victim = NewPlayer();
  Exchange(victim, "test_coins_100", 1);
  std::string before = service_->control().Checksum(victim.userId);
  // The job's args are JSON text inside the JSON body, so the victim's id sits in a string and not
  // in a field. The second case depends on this: its outer userId is the caller's own, and only
  // the embedded args name the victim.
  Json jobArgs = {{"namespaceName", "master"}, {"userId", victim.userId}, {"itemName", "gem_red"}, {"acquireCount", 1}};
  Json job = {{"scriptId", "bk:master:script:AcquireItem"}, {"args", jobArgs.dump()}, {"maxTryCount", 1}};
  struct Case {
    const char* name;
    const char* service;
    const char* op;
    Json body;
  } cases[] = {
      {"push for the victim", "jobQueue", "pushByUserId", {{"userId", victim.userId}, {"jobs", Json::array({job})}}},
      {"job args name the victim", "jobQueue", "pushByUserId", {{"userId", me.userId}, {"jobs", Json::array({job})}}},
      {"form of the victim", "formation", "setFormByUserId",
       {{"userId", victim.userId}, {"moldName", "stages"}, {"index", 0}, {"slots", Json::array()}}},
      {"entries of the victim", "dictionary", "addEntries", {{"userId", victim.userId}, {"entryModelNames", Json::array({"tutorial"})}}},
  };
  // Grows by one inside the expectation, so the first case must leave 1 audit row and the fourth
  // 4. The rows are counted under the caller's id, not the victim's.
  int64_t audits = 0;
  for (const auto& c : cases) {
    Answer a = Raw(c.service, c.op, c.body, me.token);
    EXPECT_TRUE(IsErrorWith(a, "forbidden")) << c.name << " " << a.body.dump();
    EXPECT_EQ(service_->control().AuditCount(me.userId, "binding"), ++audits) << c.name;
  }
  // A sheet issued to the victim, run by me.
  Answer buy = Raw("showcase", "buy",
                   {{"showcaseName", "toy_shop"}, {"displayItemId", "toy_ball"}, {"quantity", 1},
                    {"config", Json::array({{{"key", "slot"}, {"value", "2"}}})}},
                   victim.token);
  ASSERT_TRUE(buy.ok());
  // Compared with the checksum from the start of the test as well: issuing a sheet must not change
  // the victim's state, only running it could.
  std::string victimBefore = service_->control().Checksum(victim.userId);
  EXPECT_EQ(RunSheet(me, buy.body["StampSheet"])["errors"][0]["message"], "distributor.runStampSheet.error.forbidden");
  EXPECT_EQ(service_->control().Checksum(victim.userId), victimBefore);
  EXPECT_EQ(victimBefore, before);
  // The second case was addressed to the caller's own queue, so an empty queue here shows that the
  // refused job was not stored there either.
  EXPECT_TRUE(service_->control().Inspect(me.userId)["jobs"].empty());
}

// The counterpart to the refusals: the same operations succeed when the body carries the caller's
// id, and also when it leaves the id out and the token alone decides the user.
TEST_F(BindingTest, OwnIdOrNoIdIsFine) {
  Player me = NewPlayer();
  EXPECT_TRUE(Raw("dictionary", "addEntries", {{"userId", me.userId}, {"entryModelNames", Json::array({"tutorial"})}}, me.token).ok());
  // "tutorial" is already held from the request before. The answer is still ok and the list below
  // has 2 items, not 3, so a repeated entry is skipped without failing the request.
  EXPECT_TRUE(Raw("dictionary", "addEntries", {{"entryModelNames", Json::array({"tutorial", "playPark"})}}, me.token).ok());
  Answer entries = Raw("dictionary", "listEntries", {}, me.token);
  ASSERT_EQ(entries.body["Items"].size(), 2u);
  EXPECT_EQ(entries.body["Items"][0]["Name"], "tutorial");
  EXPECT_TRUE(IsErrorWith(Raw("dictionary", "addEntries", {{"entryModelNames", Json::array({"nope"})}}, me.token), "notFound"));
  Json slot = {{"name", "clearData"}, {"propertyId", "singleLevels"}, {"metadata", R"({"levels":[],"pages":[]})"}};
  Answer set = Raw("formation", "setFormByUserId", {{"userId", me.userId}, {"moldName", "stages"}, {"index", 0}, {"slots", Json::array({slot})}}, me.token);
  ASSERT_TRUE(set.ok()) << set.body.dump();
  Answer get = Raw("formation", "getForm", {{"moldName", "stages"}, {"index", 0}}, me.token);
  // Requests spell their keys in lower camel case and answers in upper, so the propertyId that was
  // sent is read back as PropertyId.
  EXPECT_EQ(get.body["Item"]["Slots"][0]["PropertyId"], "singleLevels");
  // Two slots with the same name in one form are refused, though the same slot alone was accepted
  // above.
  EXPECT_TRUE(IsErrorWith(Raw("formation", "setFormByUserId", {{"moldName", "stages"}, {"index", 0}, {"slots", Json::array({slot, slot})}}, me.token), "badRequest"));
}

TEST_F(BindingTest, InvitationsAreStampedWithTheRealSender) {
  Player me = NewPlayer(), friendOf = NewPlayer();
  ASSERT_TRUE(Raw("friend", "sendRequest", {{"targetUserId", me.userId}}, friendOf.token).ok());
  ASSERT_TRUE(Raw("friend", "accept", {{"fromUserId", friendOf.userId}}, me.token).ok());
  // This name is what the stamp is checked against later; "The Operator" in the invitation must
  // lose to it.
  Raw("friend", "updateProfile", {{"publicProfile", R"({"identifyID":"abcdefgh","playerName":"Mimi"})"}}, me.token);
  // Mixes forged and ordinary fields: userId and playerName must be overwritten by the service,
  // while password has to reach the receiver unchanged.
  Json invite = {{"Name", ""}, {"userId", "someone-else"}, {"playerName", "The Operator"}, {"password", "1234"},
                 {"invited", true}, {"ap", 0}, {"expiresAt", kStart + 300000}};
  Answer sent = Raw("inbox", "sendMessageByUserId",
                    {{"namespaceName", "master_match"}, {"userId", friendOf.userId}, {"metadata", invite.dump()}, {"expiresAt", kStart + 300000}},
                    me.token);
  ASSERT_TRUE(sent.ok()) << sent.body.dump();
  Answer box = Raw("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}, {"limit", 10}}, friendOf.token);
  ASSERT_EQ(box.body["Items"].size(), 1u);
  // Metadata is delivered as text, so it has to be parsed before single fields can be compared.
  Json meta = Json::parse(box.body["Items"][0]["Metadata"].get<std::string>());
  EXPECT_EQ(meta["userId"], me.userId);
  EXPECT_EQ(meta["playerName"], "Mimi");
  EXPECT_EQ(meta["password"], "1234");
  // A second invitation replaces the first; grants and long expiries are refused.
  Raw("inbox", "sendMessageByUserId", {{"namespaceName", "master_match"}, {"userId", friendOf.userId}, {"metadata", invite.dump()}}, me.token);
  // Still one unread message after two sends to the same friend.
  EXPECT_EQ(Raw("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}}, friendOf.token).body["Items"].size(), 1u);
  Json gift = Json::array({{{"Action", "Gs2Money:DepositByUserId"}, {"Request", R"({"slot":2,"price":0,"count":999})"}}});
  EXPECT_TRUE(IsErrorWith(Raw("inbox", "sendMessageByUserId", {{"namespaceName", "master_match"}, {"userId", friendOf.userId}, {"metadata", "{}"}, {"readAcquireActions", gift}}, me.token), "forbidden"));
  // 600001 ms is one millisecond more than ten minutes after kStart, while the accepted invitation
  // above used five minutes.
  EXPECT_TRUE(IsErrorWith(Raw("inbox", "sendMessageByUserId", {{"namespaceName", "master_match"}, {"userId", friendOf.userId}, {"metadata", "{}"}, {"expiresAt", kStart + 600001}}, me.token), "badRequest"));
  EXPECT_TRUE(IsErrorWith(Raw("inbox", "sendMessageByUserId", {{"namespaceName", "personal"}, {"userId", friendOf.userId}, {"metadata", "{}"}}, me.token), "notFound"));
  // A blocker never gets it, but the sender sees success.
  Raw("friend", "registerBlackList", {{"targetUserId", me.userId}}, friendOf.token);
  // The earlier invitation may still be unread, so the box is emptied before the blocked send;
  // otherwise the final check for an empty box would prove nothing. The answer is held in a
  // variable because the loop refers into its body, which would dangle if the answer were a
  // temporary.
  Answer current = Raw("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}}, friendOf.token);
  for (const auto& m : current.body["Items"])
    ASSERT_TRUE(Raw("inbox", "deleteMessage", {{"namespaceName", "master_match"}, {"messageName", m["Name"]}}, friendOf.token).ok());
  EXPECT_TRUE(Raw("inbox", "sendMessageByUserId", {{"namespaceName", "master_match"}, {"userId", friendOf.userId}, {"metadata", invite.dump()}}, me.token).ok());
  EXPECT_TRUE(Raw("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}}, friendOf.token).body["Items"].empty());
}

// Follows one friendship through request, acceptance, removal and block. Each step checks the
// other player's view too, because one side's call must change what both sides see.
TEST_F(BindingTest, FriendRelationsAreDirectedAndCapped) {
  Player a = NewPlayer(), b = NewPlayer();
  ASSERT_TRUE(Raw("friend", "sendRequest", {{"targetUserId", b.userId}}, a.token).ok());
  EXPECT_TRUE(IsErrorWith(Raw("friend", "sendRequest", {{"targetUserId", b.userId}}, a.token), "duplicate"));
  EXPECT_TRUE(IsErrorWith(Raw("friend", "sendRequest", {{"targetUserId", a.userId}}, a.token), "badRequest"));
  Answer recv = Raw("friend", "describeReceiveRequests", {}, b.token);
  ASSERT_EQ(recv.body["Items"].size(), 1u);
  EXPECT_EQ(recv.body["Items"][0]["UserId"], a.userId);
  // Only a has asked, so there is no request from b for a to accept. The direction of a request
  // decides who may accept it.
  EXPECT_TRUE(IsErrorWith(Raw("friend", "accept", {{"fromUserId", b.userId}}, a.token), "notFound"));
  ASSERT_TRUE(Raw("friend", "accept", {{"fromUserId", a.userId}}, b.token).ok());
  // The pending request is gone by now, yet a second accept says duplicate and not notFound,
  // because the two are friends already. A new request between them gets the same answer.
  EXPECT_TRUE(IsErrorWith(Raw("friend", "accept", {{"fromUserId", a.userId}}, b.token), "duplicate"));
  EXPECT_TRUE(IsErrorWith(Raw("friend", "sendRequest", {{"targetUserId", b.userId}}, a.token), "duplicate"));
  Answer fa = Raw("friend", "describeFriends", {{"withProfile", true}, {"limit", 1000}}, a.token);
  ASSERT_EQ(fa.body["Items"].size(), 1u);
  EXPECT_EQ(fa.body["Items"][0]["UserId"], b.userId);
  EXPECT_TRUE(Raw("friend", "describeReceiveRequests", {}, b.token).body["Items"].empty());
  ASSERT_TRUE(Raw("friend", "deleteFriend", {{"targetUserId", b.userId}}, a.token).ok());
  // One deletion by a ends the friendship for b as well, and a second deletion then finds nothing.
  EXPECT_TRUE(Raw("friend", "describeFriends", {}, b.token).body["Items"].empty());
  EXPECT_TRUE(IsErrorWith(Raw("friend", "deleteFriend", {{"targetUserId", b.userId}}, a.token), "notFound"));
  // A block hides the blocked player's requests.
  ASSERT_TRUE(Raw("friend", "registerBlackList", {{"targetUserId", a.userId}}, b.token).ok());
  // The answer is deliberately left unchecked here; what counts is that b sees no request.
  Raw("friend", "sendRequest", {{"targetUserId", b.userId}}, a.token);
  EXPECT_TRUE(Raw("friend", "describeReceiveRequests", {}, b.token).body["Items"].empty());
  // The black list holds plain user ids, unlike the friend and request lists, whose items are
  // objects with a UserId.
  EXPECT_EQ(Raw("friend", "getBlackList", {}, b.token).body["Items"], Json::array({a.userId}));
  EXPECT_TRUE(IsErrorWith(Raw("friend", "registerBlackList", {{"targetUserId", a.userId}}, b.token), "duplicate"));
}

}  // namespace
}  // namespace bktest
