// The SDK: completions only in Pump, never in the call's Pump cycle, in due-time order;
// timeouts, cancel, injected delays, silent session renewal and its failure.
#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;

// Drives the client against the fixture's service on a clock that the tests move by hand, so
// deadlines can be checked to the millisecond. The usual path is to submit a call, advance clock_,
// call Pump and then look at done() or at what the callback recorded. Await stands in for these
// steps where only the result matters. Fault rules go in through service_->control() before the
// call they are meant to hit, and most are limited to one call so that later ones run normally.
class ClientTest : public BackendTest {};

TEST_F(ClientTest, AnswersArriveOnlyInALaterPump) {
  auto client = MakeClient();
  Login(*client);
  auto call = client->money().getWallet({{"slot", 2}});
  EXPECT_FALSE(call.done());  // executed already, but not delivered at submission
  client->Pump();
  ASSERT_TRUE(call.done());
  ASSERT_TRUE(call.result().ok());
  EXPECT_EQ(call.result().value()["Item"]["Slot"], 2);
}

// Pumping again is not enough when a frame source is set: the completion waits until the frame
// number differs from the one the call was made in.
TEST_F(ClientTest, FrameSourceKeepsCompletionsOutOfTheCallsFrame) {
  uint64_t frame = 10;
  ClientOptions o;
  o.clientId = kClientId;
  o.clientSecret = kClientSecret;
  // Copied to a local so that the lambda captures the clock itself and not the test object.
  auto clock = clock_;
  o.clock = [clock] { return clock->NowMs(); };
  // Captured by reference, so the client sees the increment below. The variable is declared before
  // the client and therefore outlives it.
  o.frameSource = [&frame] { return frame; };
  Client client(transport_, o);
  auto call = client.schedule().describeEvents();
  client.Pump();
  client.Pump();
  EXPECT_FALSE(call.done());  // same frame, however often it pumps
  ++frame;
  client.Pump();
  EXPECT_TRUE(call.done());
}

TEST_F(ClientTest, DelaysOrderCompletionsByDueTime) {
  auto client = MakeClient();
  Player p = Login(*client);
  FaultRule slow;
  slow.operation = "money.getWallet";
  slow.kind = FaultKind::Delay;
  slow.seconds = 5;
  slow.count = 1;
  service_->control().AddFault(slow);
  std::vector<std::string> order;
  // The delayed call is submitted first, so delivery in submission order would record slow before
  // fast; the expected order is the reverse.
  auto a = client->money().getWallet({{"slot", 2}}, {"", [&](const Result<Json>&) { order.push_back("slow"); }});
  auto b = client->schedule().describeEvents({}, {"", [&](const Result<Json>&) { order.push_back("fast"); }});
  client->Pump();
  EXPECT_TRUE(b.done());
  EXPECT_FALSE(a.done());
  // The delay of 5 seconds is 5000 ms: at 4999 the call is still open, and one more millisecond
  // completes it.
  clock_->Advance(4999);
  client->Pump();
  EXPECT_FALSE(a.done());
  clock_->Advance(1);
  client->Pump();
  ASSERT_TRUE(a.done());
  EXPECT_TRUE(a.result().ok());
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

TEST_F(ClientTest, DroppedAnswerTimesOutAsANetworkFailureAfterFortySeconds) {
  auto client = MakeClient();
  Login(*client);
  FaultRule drop;
  drop.operation = "ranking.putScore";
  drop.kind = FaultKind::DropAnswer;
  drop.count = 1;
  service_->control().AddFault(drop);
  auto call = client->ranking().putScore({{"categoryName", "SeasonPoint_Season2"}, {"score", 3}});
  // 39999 ms is one short of the limit; the next step reaches exactly 40000 and the call fails, so
  // the limit itself already counts as timed out.
  clock_->Advance(39999);
  client->Pump();
  EXPECT_FALSE(call.done());
  clock_->Advance(1);
  client->Pump();
  ASSERT_TRUE(call.done());
  EXPECT_TRUE(call.result().error().IsNetworkError());
  EXPECT_FALSE(call.result().error().IsDeclared());
  // It was executed all the same.
  EXPECT_EQ(service_->control().Inspect(client->session()->userId)["scores"].size(), 1u);
}

TEST_F(ClientTest, CancelledCallsNeverComplete) {
  auto client = MakeClient();
  Login(*client);
  int called = 0;
  auto call = client->money().getWallet({{"slot", 2}}, {"", [&](const Result<Json>&) { ++called; }});
  // Cancelled before the first Pump, while the answer is still waiting. Neither done() nor the
  // callback may change afterwards, and the call must not stay in the pending count.
  call.cancel();
  for (int i = 0; i < 3; ++i) client->Pump();
  EXPECT_FALSE(call.done());
  EXPECT_EQ(called, 0);
  EXPECT_EQ(client->pendingCalls(), 0u);
}

TEST_F(ClientTest, NetworkFailureAndServerFailureUseTheTwoMarkers) {
  auto client = MakeClient();
  Login(*client);
  FaultRule net;
  net.operation = "money.getWallet";
  net.kind = FaultKind::NetworkFailure;
  net.count = 1;
  service_->control().AddFault(net);
  auto r1 = Await(*client, client->money().getWallet({{"slot", 2}}));
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this marker.
  EXPECT_EQ(r1.error().message().rfind("NoInternetConnectionException: ", 0), 0u);
  // The network rule had a count of 1 and is used up, so the next wallet call meets only this one.
  FaultRule server;
  server.operation = "money.getWallet";
  server.kind = FaultKind::ServerFailure;
  server.count = 1;
  service_->control().AddFault(server);
  auto r2 = Await(*client, client->money().getWallet({{"slot", 2}}));
  EXPECT_EQ(r2.error().message().rfind("Gs2.Core.Model.RequestError[] ", 0), 0u);
  EXPECT_TRUE(r2.error().requestErrors().empty());
}

TEST_F(ClientTest, SessionRenewsSilentlyNearExpiryAndAfterExpiry) {
  auto client = MakeClient();
  Player p = Login(*client);
  std::string first = client->session()->accessToken;
  // A session lasts one hour, 3600000 ms. The clock then moves 3360000 ms, which leaves 240000 ms,
  // or four minutes.
  EXPECT_EQ(client->session()->expiresAt, kStart + 3600000);
  // Under five minutes left: the SDK logs in again before the call.
  clock_->Advance(3600000 - 4 * 60000);
  auto r = Await(*client, client->money().getWallet({{"slot", 2}}));
  ASSERT_TRUE(r.ok()) << r.error().message();
  std::string second = client->session()->accessToken;
  EXPECT_NE(second, first);
  // A token the service no longer accepts: one renewal, the same call repeated.
  Answer revoke = Raw("account", "signOut", Json::object(), second);
  // The sign-out bypasses the client, which still holds the second token and has no sign from its
  // expiry time that it is dead. Only the service's refusal of the next call can trigger this
  // renewal.
  ASSERT_TRUE(revoke.ok());
  auto again = Await(*client, client->money().getWallet({{"slot", 2}}));
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_NE(client->session()->accessToken, second);
  EXPECT_FALSE(client->restDisconnected());
}

TEST_F(ClientTest, FailedRenewalReachesTheGame) {
  auto client = MakeClient();
  Player p = Login(*client);
  // The account is taken over on another device: its password rotates.
  Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "player@park"}, {"password", "secret-pw"}},
      p.token);
  Answer t = Raw("account", "doTakeOver", {{"type", 0}, {"userIdentifier", "player@park"}, {"password", "secret-pw"}});
  ASSERT_TRUE(t.ok()) << t.body.dump();
  // The renewal uses the password from before the takeover. Its refusal becomes the result of the
  // wallet call, and restDisconnected() turns true, whereas a successful renewal leaves it false.
  auto r = Await(*client, client->money().getWallet({{"slot", 2}}));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().IsErrorWith("notFound"));  // the old device's login is refused
  EXPECT_TRUE(client->restDisconnected());
}

TEST_F(ClientTest, DefaultsNamespaceAndKeepsAGivenRequestId) {
  auto client = MakeClient();
  Login(*client);
  std::string id = Client::NewRequestId();
  EXPECT_EQ(id.size(), 32u);
  Json body = {{"categoryName", "SeasonPoint_Season2"}, {"score", 7}};
  auto a = Await(*client, client->ranking().putScore(body, {id, nullptr}));
  // One second passes between the two sends, so a second real put would carry a different time and
  // the answers would not be equal. Neither body names a namespace, which leaves that to the
  // client.
  clock_->Advance(1000);
  auto b = Await(*client, client->ranking().putScore(body, {id, nullptr}));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value(), b.value());  // a repetition of one guarded request
}

}  // namespace
}  // namespace bktest
