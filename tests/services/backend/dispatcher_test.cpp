// The dispatcher's contract: error forms, authentication, argument checks, namespaces, the
// ledger (idempotence by request id), limits and injected faults.
#include <thread>

#include "engine/core/log.h"

#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;

// Sends requests to the service without the client SDK, either through Raw or as a hand-filled
// Request where the body text, request id or client secret has to be wrong. Each answer is judged
// by its kind, its status and its error code, and where a request could have had an effect, the
// stored state is read through service_->control(). The replay tests send one request id several
// times and compare the answers, moving the clock in between so that a second execution could be
// told apart from a stored answer.
class DispatcherTest : public BackendTest {};

// The message is built from service, operation and code, as in
// inventory.listItemSets.error.notFound, and the error object made from the same answer must
// recognise the code by its last part.
TEST_F(DispatcherTest, DeclaredErrorsCarryServiceOperationAndCode) {
  Player p = NewPlayer();
  Answer a = Raw("inventory", "listItemSets", {{"inventoryName", "Nope"}}, p.token);
  ASSERT_EQ(a.kind, AnswerKind::Declared);
  EXPECT_EQ(a.body["errors"][0]["component"], "inventory");
  EXPECT_EQ(a.body["errors"][0]["message"], "inventory.listItemSets.error.notFound");
  BackendError e = BackendError::FromDeclared(a.body, a.status);
  EXPECT_TRUE(e.IsErrorWith("notFound"));
  EXPECT_TRUE(e.IsDeclared());
  EXPECT_FALSE(e.IsNetworkError());
  // The message the game mails to support never holds request values.
  EXPECT_EQ(e.message().find("Nope"), std::string::npos);
}

// One row of the refusal table: a request and the error code it must get.
struct RefusalCase {
  const char* name;
  const char* service;
  const char* op;
  // JSON text, parsed when the case runs, so it must be well formed even where its content is
  // meant to be refused.
  const char* body;
  // When false, the request goes out with an empty token although a player exists.
  bool withToken;
  const char* code;
};

// GoogleTest finds this through the namespace of its argument, so it has to stay beside
// RefusalCase. Without it, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// BackendTest supplies the service and the players, and the second base supplies GetParam(). Each
// table row becomes a test of its own with a new fixture.
class RefusalTable : public BackendTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTable, Refuses) {
  const RefusalCase& c = GetParam();
  Player p = NewPlayer();
  Answer a = Raw(c.service, c.op, Json::parse(c.body), c.withToken ? p.token : "");
  EXPECT_TRUE(IsErrorWith(a, c.code)) << c.name << ": " << a.body.dump();
}

// The wallet rows each depart in one point from {"slot":2} sent with a token, which is accepted.
// In "friend self" the target is the literal word self, which is no player's id, hence notFound; a
// player's own real id is answered badRequest instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTable,
    ::testing::Values(
        RefusalCase{"unknown key", "money", "getWallet", R"({"slot":2,"extra":1})", true, "badRequest"},
        RefusalCase{"wrong type", "money", "getWallet", R"({"slot":"2"})", true, "badRequest"},
        RefusalCase{"other slot", "money", "getWallet", R"({"slot":3})", true, "badRequest"},
        RefusalCase{"no token", "money", "getWallet", R"({"slot":2})", false, "unauthorized"},
        RefusalCase{"unknown namespace", "money", "getWallet", R"({"namespaceName":"x","slot":2})",
                    true, "notFound"},
        RefusalCase{"unknown operation", "money", "steal", R"({})", true, "badRequest"},
        RefusalCase{"bad name", "inventory", "listItemSets", R"({"inventoryName":"a:b"})", true,
                    "badRequest"},
        RefusalCase{"friend self", "friend", "sendRequest", R"({"targetUserId":"self"})", true,
                    "notFound"},
        RefusalCase{"push subject", "gateway", "sendNotification",
                    R"({"userId":"x","subject":"Evil","payload":"{}","sound":"","enableTransferMobileNotification":false})",
                    true, "forbidden"}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest allows only letters, digits and underscores in these names, so "unknown key"
      // becomes "unknown_key". Row names must still differ after this, since duplicate test names
      // are rejected. The cast is needed because isalnum is undefined for negative char values.
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(DispatcherTest, BadClientPairIsUnauthorized) {
  Request r;
  r.service = "account";
  r.operation = "create";
  // A fresh id of the usual form, so that the secret is the only wrong part of the request.
  r.requestId = crypto::RandomHex(16);
  r.clientId = kClientId;
  r.clientSecret = "wrong";
  Answer a = service_->Handle(r);
  EXPECT_TRUE(IsErrorWith(a, "unauthorized"));
}

TEST_F(DispatcherTest, BodyLimitsRefuseOversizedAndDeepInput) {
  Player p = NewPlayer();
  Request r;
  r.service = "money";
  r.operation = "getWallet";
  r.accessToken = p.token;
  // 307200 spaces before an empty object: valid JSON, whose length alone is enough to refuse it.
  r.body = std::string(300 * 1024, ' ') + "{}";
  EXPECT_TRUE(IsErrorWith(service_->Handle(r), "badRequest"));
  // Only 80 characters long, but nested 40 levels deep.
  r.body = std::string(40, '[') + std::string(40, ']');
  EXPECT_TRUE(IsErrorWith(service_->Handle(r), "badRequest"));
  // One string of 17408 characters, in a body far smaller than the oversized one above.
  r.body = "{\"slot\":2,\"x\":\"" + std::string(17 * 1024, 'a') + "\"}";
  EXPECT_TRUE(IsErrorWith(service_->Handle(r), "badRequest"));
  r.body = "not json";
  EXPECT_TRUE(IsErrorWith(service_->Handle(r), "badRequest"));
}

// A key named twice is refused, whichever copy a reader would have taken; the same key in
// sibling objects is not a duplicate.
TEST_F(DispatcherTest, DuplicateKeysAreRefused) {
  Player p = NewPlayer();
  // The body is passed on as raw text, because a Json object holds each key once and could not
  // express a duplicate.
  auto wallet = [&](const std::string& body) {
    Request r;
    r.service = "money";
    r.operation = "getWallet";
    r.accessToken = p.token;
    r.body = body;
    return service_->Handle(r);
  };
  EXPECT_TRUE(wallet(R"({"slot":2})").ok());
  // The first copy is a slot the wallet refuses and the second one it accepts, so a parser that
  // kept the last value would let this through. The next line shows that equal copies are refused
  // too.
  EXPECT_TRUE(IsErrorWith(wallet(R"({"slot":3,"slot":2})"), "badRequest"));
  EXPECT_TRUE(IsErrorWith(wallet(R"({"slot":2,"slot":2})"), "badRequest"));
  // Calls the parser directly to reach nested objects: here the duplicate is one level down, and
  // in the next line it is inside the second element of an array.
  EXPECT_FALSE(ParseLimited(R"({"a":{"k":1,"k":2}})"));
  EXPECT_FALSE(ParseLimited(R"({"a":[{"k":1},{"k":2,"k":3}]})"));
  // The key k occurs five times, but each time in a different object, so nothing is a duplicate.
  EXPECT_TRUE(ParseLimited(R"({"a":{"k":1},"b":{"k":2},"c":[{"k":1},{"k":2}],"k":0})"));
}

// One info line per request (time, operation, user, outcome, status, duration) and no secret.
TEST_F(DispatcherTest, EveryRequestLogsOneInfoLineWithoutSecrets) {
  Player p = NewPlayer();
  // Capturing starts after the player exists, so the requests that created it are not among the
  // three lines expected below.
  engine::LogCapture logs;
  Raw("account", "authenticate", {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", p.password}});
  Raw("money", "getWallet", {{"slot", 2}}, p.token);
  Raw("money", "getWallet", {{"slot", 9}}, p.token);
  std::vector<std::string> lines;
  for (const auto& e : logs.entries())
    if (e.text.rfind("Backend.Request > ", 0) == 0) {
      EXPECT_EQ(e.level, engine::LogLevel::Info) << e.text;
      lines.push_back(e.text);
    }
  // Has to be an assertion that ends the test, since the lines are indexed next. The whole log is
  // dumped if the count is wrong.
  ASSERT_EQ(lines.size(), 3u) << logs.Dump();
  EXPECT_NE(lines[0].find("account.authenticate"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("money.getWallet user=" + p.userId + " ok 200"), std::string::npos) << lines[1];
  // Slot 9 is refused, and a refused request is still logged at Info level, with its outcome and
  // status 400.
  EXPECT_NE(lines[2].find("declared 400"), std::string::npos) << lines[2];
  // Looks through everything that was captured, not just the request lines, for the password, the
  // token and the client secret.
  for (const auto& e : logs.entries())
    for (const std::string& secret : {p.password, p.token, std::string(kClientSecret)})
      EXPECT_EQ(e.text.find(secret), std::string::npos) << e.text;
}

TEST_F(DispatcherTest, StateChangingOperationsNeedARequestId) {
  Player p = NewPlayer();
  Request r;
  r.service = "ranking";
  r.operation = "putScore";
  r.accessToken = p.token;
  r.body = R"({"categoryName":"SeasonPoint_Season2","score":5})";
  // The body is one that putScore accepts elsewhere, so the refusal is down to the id.
  r.requestId = "short";
  EXPECT_TRUE(IsErrorWith(service_->Handle(r), "badRequest"));
}

TEST_F(DispatcherTest, ReplayedRequestIdAnswersTheStoredAnswerOnce) {
  Player p = NewPlayer();
  std::string id = crypto::RandomHex(16);
  Json body = {{"categoryName", "SeasonPoint_Season2"}, {"score", 100}};
  Answer first = Raw("ranking", "putScore", body, p.token, id);
  ASSERT_TRUE(first.ok()) << first.body.dump();
  // Time moves on, so a put that really ran again would have a later CreatedAt and the comparison
  // of the bodies would fail.
  clock_->Advance(5000);
  for (int i = 0; i < 5; ++i) {
    Answer again = Raw("ranking", "putScore", body, p.token, id);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.body, first.body);  // same CreatedAt: the stored answer, not a new put
  }
  // The id is tied to the content of its first request. Reusing it with a score of 200 gives a
  // conflict, not the stored answer for 100.
  Answer other = Raw("ranking", "putScore", {{"categoryName", "SeasonPoint_Season2"}, {"score", 200}},
                     p.token, id);
  EXPECT_TRUE(IsErrorWith(other, "conflict"));
}

TEST_F(DispatcherTest, DeclaredErrorsAreStoredToo) {
  Player p = NewPlayer();
  std::string id = crypto::RandomHex(16);
  Json body = {{"categoryName", "SeasonPoint_Season1"}, {"score", 1}};  // ended season
  // Both sends use one id, and the repetition must get the same refusal as the first.
  EXPECT_TRUE(IsErrorWith(Raw("ranking", "putScore", body, p.token, id), "notFound"));
  EXPECT_TRUE(IsErrorWith(Raw("ranking", "putScore", body, p.token, id), "notFound"));
}

TEST_F(DispatcherTest, ConcurrentReplaysHaveOneEffect) {
  Player p = NewPlayer();
  // A push of one job, replayed 100 times, 8 at once: exactly one job is queued.
  std::string id = crypto::RandomHex(16);
  Json args = {{"namespaceName", "master"}, {"userId", p.userId}, {"counterName", "DailyPointMatchCount"},
               {"value", 1}};
  Json body = {{"userId", p.userId},
               {"jobs", Json::array({{{"scriptId", "bk:master:script:AddMissionCounter"},
                                      {"args", args.dump()}, {"maxTryCount", 1}}})}};
  // Sized up front so that each thread writes only the elements whose index it drew; no lock is
  // needed, because the vector never grows.
  std::vector<Json> answers(100);
  std::vector<std::thread> threads;
  std::atomic<int> next{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // The atomic next++ hands each index from 0 to 99 to exactly one thread. Every thread draws
      // one number too many before it stops, so the counter ends at 108.
      for (int i; (i = next++) < 100;) answers[i] = Raw("jobQueue", "pushByUserId", body, p.token, id).body;
    });
  for (auto& t : threads) t.join();
  // Read only after all threads are joined. Equal answers alone would not exclude a second push,
  // which is why the queue is counted as well.
  for (const auto& a : answers) EXPECT_EQ(a, answers[0]);
  Json state = service_->control().Inspect(p.userId);
  EXPECT_EQ(state["jobs"].size(), 1u);
}

TEST_F(DispatcherTest, SessionRateLimitAnswers429) {
  // The rate limit is an option given when the service is opened, so the fixture's service is
  // released first and a new one is opened on the same data directory.
  transport_.reset();
  service_.reset();
  ServiceOptions o;
  o.dataDir = dir().path();
  o.contentDir = content_;
  o.clock = clock_;
  o.pbkdf2Iterations = 1000;
  o.sessionRatePerSecond = 30;
  std::string error;
  service_ = Service::Open(o, &error);
  ASSERT_TRUE(service_);
  Player p = NewPlayer();
  int throttled = 0;
  // The clock stands still during the loop, so nothing is refilled: 30 of the 40 requests pass and
  // 10 are throttled. These count as server failures with status 429, not as declared errors.
  for (int i = 0; i < 40; ++i) {
    Answer a = Raw("money", "getWallet", {{"slot", 2}}, p.token);
    if (a.kind == AnswerKind::Server && a.status == 429) ++throttled;
  }
  EXPECT_EQ(throttled, 10);
  // One second later the same session is served again.
  clock_->Advance(1000);
  EXPECT_TRUE(Raw("money", "getWallet", {{"slot", 2}}, p.token).ok());
}

TEST_F(DispatcherTest, FaultsActAtTheDispatcher) {
  Player p = NewPlayer();
  Control& c = service_->control();
  FaultRule r;
  r.operation = "ranking.*";
  r.kind = FaultKind::NetworkFailure;
  r.count = 1;
  c.AddFault(r);
  Json body = {{"categoryName", "SeasonPoint_Season2"}, {"score", 10}};
  Answer a = Raw("ranking", "putScore", body, p.token);
  // This fault strikes before execution: the caller sees a network failure, executed is false and
  // no score is stored.
  EXPECT_EQ(a.kind, AnswerKind::Network);
  EXPECT_FALSE(a.executed);
  EXPECT_TRUE(service_->control().Inspect(p.userId)["scores"].empty());
  EXPECT_TRUE(Raw("ranking", "putScore", body, p.token).ok());  // count 1: used up

  // The opposite case: the request runs and only its answer is lost. To the caller both look like
  // a network failure; the executed flag tells them apart.
  FaultRule lost;
  lost.operation = "ranking.putScore";
  lost.kind = FaultKind::LostAnswer;
  lost.count = 1;
  c.AddFault(lost);
  std::string id = crypto::RandomHex(16);
  clock_->Advance(60000);  // a match later: the score may grow
  Json body2 = {{"categoryName", "SeasonPoint_Season2"}, {"score", 20}};
  Answer l = Raw("ranking", "putScore", body2, p.token, id);
  EXPECT_EQ(l.kind, AnswerKind::Network);
  EXPECT_TRUE(l.executed);
  // The retry keeps the request id of the lost call, as a client would have to, and gets the
  // answer with the score of 20.
  Answer retry = Raw("ranking", "putScore", body2, p.token, id);
  ASSERT_TRUE(retry.ok());
  EXPECT_EQ(retry.body["Item"]["Score"], 20);

  FaultRule declared;
  declared.operation = "money.getWallet";
  declared.kind = FaultKind::Declared;
  declared.code = ErrorCode::unavailable;
  // With fromNth 2 and count 1, the first of the three wallet calls below passes, the second fails
  // and the third passes again.
  declared.fromNth = 2;
  declared.count = 1;
  c.AddFault(declared);
  EXPECT_TRUE(Raw("money", "getWallet", {{"slot", 2}}, p.token).ok());
  EXPECT_TRUE(IsErrorWith(Raw("money", "getWallet", {{"slot", 2}}, p.token), "unavailable"));
  EXPECT_TRUE(Raw("money", "getWallet", {{"slot", 2}}, p.token).ok());

  FaultRule server;
  // Matches every operation, but only for this user. It is removed with ClearFaults before the
  // last call.
  server.operation = "*";
  server.userId = p.userId;
  server.kind = FaultKind::ServerFailure;
  c.AddFault(server);
  Answer s = Raw("money", "getWallet", {{"slot", 2}}, p.token);
  EXPECT_EQ(s.kind, AnswerKind::Server);
  EXPECT_EQ(s.status, 503);
  c.ClearFaults();
  EXPECT_TRUE(Raw("money", "getWallet", {{"slot", 2}}, p.token).ok());
}

TEST_F(DispatcherTest, BackupIsAUsableDatabase) {
  Player p = NewPlayer();
  std::string path = dir().path() + "/backup.sqlite3";
  std::string error;
  ASSERT_TRUE(service_->control().Backup(path, &error)) << error;
  // Opens the copy as a database of its own while the service still has the original open.
  auto copy = Db::Open(path, DbOptions{}, &error);
  ASSERT_TRUE(copy) << error;
  Stmt s = copy->Prep("SELECT COUNT(*) FROM accounts WHERE user_id = ?");
  s.Args(p.userId);
  // A COUNT(*) without grouping yields one row even when nothing matches, so the step says little
  // by itself; the value 1 below is what shows that the player is in the copy.
  ASSERT_TRUE(s.Step());
  EXPECT_EQ(s.Int(0), 1);
}

TEST_F(DispatcherTest, GlobMatching) {
  // The star also runs across the dot, so a lone star matches any operation name.
  EXPECT_TRUE(GlobMatch("*", "a.b"));
  EXPECT_TRUE(GlobMatch("inventory.*", "inventory.listItemSets"));
  EXPECT_FALSE(GlobMatch("inventory.*", "money.getWallet"));
  // The last star may match nothing, as "run" already ends the name.
  EXPECT_TRUE(GlobMatch("*.run*", "jobQueue.run"));
  // A question mark stands for exactly one character, so a?c matches three characters and abbc has
  // four.
  EXPECT_FALSE(GlobMatch("a?c", "abbc"));
}

}  // namespace
}  // namespace bktest
