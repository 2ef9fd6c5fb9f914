// The same calls through both transports give the same answers; HTTP specifics: the push
// long poll, network-class failures, the control token, the chat relay and loopback only.
#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "services/backend/backend_server.h"
#include "services/backend/http_transport.h"
#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;
using namespace std::chrono_literals;

// Runs the backend service behind its HTTP server on loopback and checks what callers get back. A
// test calls StartServer first, since Url and HttpClient read the port of the running server; its
// clients then send through HttpTransport, and Wait pumps them until the answer is in. Scenario
// plays one script of calls through either kind of client, so that the two lists of answers can be
// compared entry by entry. Raw httplib requests cover what the SDK client would hide, such as
// status codes, refused paths and missing tokens.
class TransportTest : public BackendTest {
 protected:
  // The server is given the fixture's own service_, so a fault added or a poll counted through
  // service_ concerns the same state that HTTP clients see. Pass settings to change workers,
  // control or the chat relay; the defaults serve the rest.
  void StartServer(BackendHttpServer::Settings settings = {}) {
    std::string error;
    server_ = BackendHttpServer::Start(*service_, settings, &error);
    ASSERT_TRUE(server_) << error;
  }
  // The server works on *service_, so it is stopped and freed before the base TearDown runs. The
  // null check covers tests that start no server through StartServer, such as those that expect a
  // start to be refused.
  void TearDown() override {
    if (server_) server_->Stop();
    server_.reset();
    BackendTest::TearDown();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }
  // Every call builds a client with a transport of its own, so two clients share no connection
  // state here. The clock lambda keeps its own copy of the clock pointer instead of capturing the
  // fixture, and client time follows the test clock, not the machine's.
  std::unique_ptr<Client> HttpClient() {
    ClientOptions o;
    o.clientId = kClientId;
    o.clientSecret = kClientSecret;
    auto clock = clock_;
    o.clock = [clock] { return clock->NowMs(); };
    return std::make_unique<Client>(std::make_shared<HttpTransport>(Url()), o);
  }
  // Answers arrive on the sender thread: pump until done, bounded in real time.
  static Result<Json> Wait(Client& c, Call<Json> call) {
    // The deadline uses the steady clock because the answer crosses a real socket; the test clock
    // would not measure that wait.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!call.done() && std::chrono::steady_clock::now() < deadline) {
      c.Pump();
      std::this_thread::yield();
    }
    // On a timeout the failure is recorded and an error result is returned, so that a caller
    // checking ok() carries on normally and result() is not asked of a call that has no answer
    // yet.
    EXPECT_TRUE(call.done());
    return call.done() ? call.result() : Result<Json>::Err(BackendError::NoInternet("test: not done"));
  }

  // A login and a few screens' worth of calls; volatile values are blanked.
  Json Scenario(Client& c, bool http) {
    // Over HTTP the answer arrives later from another thread and needs Wait; in process the
    // fixture's Await collects it. The rest of the script is the same for both.
    auto wait = [&](Call<Json> call) { return http ? Wait(c, call) : Await(c, call); };
    Json out = Json::array();
    auto keep = [&](const Result<Json>& r) {
      // A failed call is kept as its message text, so refusals are compared between the transports
      // just as successful answers are.
      Json v = r.ok() ? r.value() : Json(r.error().message());
      // A std::function rather than auto, because the lambda calls itself by name. It replaces a
      // volatile value whole and otherwise goes down into objects and arrays; text that itself
      // holds JSON is not opened.
      std::function<void(Json&)> blank = [&](Json& j) {
        if (j.is_object()) {
          for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& k = it.key();
            static const std::set<std::string> kVolatile = {
                "UserId", "Password", "AccessToken", "MessageId", "ItemSetId", "StampSheet", "JobId",
                "Metadata", "Args", "ReceivedAt", "CreatedAt", "UpdatedAt", "ExpiresAt", "ReadAt"};
            // A UUID in text form is 32 hex digits and 4 hyphens, 36 characters, and differs from
            // run to run. A shorter name such as "Skin" stays and is compared.
            bool uuidName = k == "Name" && it->is_string() && it->get<std::string>().size() == 36;
            if (kVolatile.count(k) || uuidName)
              *it = "*";
            else
              blank(*it);
          }
        } else if (j.is_array()) {
          for (auto& e : j) blank(e);
        }
      };
      // Works on the copy v, so the result itself keeps the real ids, passwords and stamp sheets
      // that later calls need.
      blank(v);
      out.push_back(v);
    };
    // Each run creates its own account, so the second run does not start from the wallet and items
    // the first one left behind.
    auto created = wait(c.account().create());
    keep(created);
    std::string user = created.value()["Item"]["UserId"], password = created.value()["Item"]["Password"];
    // No later call passes a token, so the client has to keep the session from this answer; the
    // calls below depend on this one having succeeded.
    keep(wait(c.account().authenticate({{"keyId", kAccountKey}, {"userId", user}, {"password", password}})));
    keep(wait(c.schedule().describeEvents()));
    keep(wait(c.inventory().listItemSets({{"inventoryName", "Skin"}})));
    keep(wait(c.money().getWallet({{"slot", 2}})));
    // The answer carries a stamp sheet, which the next call hands to the distributor together with
    // its key. The real sheet is read from ex, not from the blanked copy in out.
    auto ex = wait(c.exchange().exchange({{"rateName", "test_coins_100"}, {"count", 3}}));
    keep(ex);
    keep(wait(c.distributor().runStampSheet({{"stampSheet", ex.value()["StampSheet"]}, {"keyId", kStampKey}})));
    // The slot travels as the text "2" inside a config list here, while getWallet takes it as the
    // number 2. Both mean the same wallet, so the read further down shows what the purchase did.
    auto buy = wait(c.showcase().buy({{"showcaseName", "toy_shop"}, {"displayItemId", "toy_ball"}, {"quantity", 2},
                                      {"config", Json::array({{{"key", "slot"}, {"value", "2"}}})}}));
    keep(buy);
    keep(wait(c.distributor().runStampSheet({{"stampSheet", buy.value()["StampSheet"]}, {"keyId", kStampKey}})));
    // The same wallet is read a second time after both sheets have run, so the resulting balance
    // is compared and not just the answers of the calls that changed it.
    keep(wait(c.money().getWallet({{"slot", 2}})));
    // The job's arguments are passed as JSON text, hence the dump() below. They name the user
    // explicitly, as the job is pushed by user id.
    Json args = {{"namespaceName", "master"}, {"userId", user}, {"itemName", "gem_red"}, {"acquireCount", 5}};
    keep(wait(c.jobQueue().pushByUserId({{"userId", user},
                                         {"jobs", Json::array({{{"scriptId", "bk:master:script:AcquireItem"}, {"args", args.dump()}, {"maxTryCount", 1}}})}})));
    keep(wait(c.jobQueue().run()));
    // One job was pushed but run is called twice, so the answer for a queue that has already been
    // worked off is compared too.
    keep(wait(c.jobQueue().run()));
    keep(wait(c.inventory().listItemSets({{"inventoryName", "Item"}})));
    keep(wait(c.ranking().putScore({{"categoryName", "2023_GemRed"}, {"score", 42}, {"metadata", "{}"}})));
    // This one is meant to fail: it must stay last, because the test checks the final entry
    // against a fixed notFound message.
    keep(wait(c.inventory().listItemSets({{"inventoryName", "Cards"}})));
    return out;
  }

  std::unique_ptr<BackendHttpServer> server_;
};

// Both runs use the same service, first directly and then through the server. The sizes are
// asserted before the loop, since it indexes both lists with one counter.
TEST_F(TransportTest, SameCallsSameAnswersOverBothTransports) {
  StartServer();
  auto local = MakeClient();
  Json inProcess = Scenario(*local, false);
  auto remote = HttpClient();
  Json overHttp = Scenario(*remote, true);
  ASSERT_EQ(inProcess.size(), overHttp.size());
  for (std::size_t i = 0; i < inProcess.size(); ++i) EXPECT_EQ(inProcess[i], overHttp[i]) << "call " << i;
  // Equal answers could still be equally wrong, so one is pinned to its literal text. The expected
  // value is a JSON string that holds an array, not an array, because a failure is kept as message
  // text.
  EXPECT_EQ(inProcess.back(), Json("[{\"component\":\"inventory\",\"message\":\"inventory.listItemSets.error.notFound\"}]"));
}

TEST_F(TransportTest, NetworkFaultsKeepTheirClassOverHttp) {
  StartServer();
  auto c = HttpClient();
  auto created = Wait(*c, c->account().create());
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(Wait(*c, c->account().authenticate({{"keyId", kAccountKey},
                                                  {"userId", created.value()["Item"]["UserId"]},
                                                  {"password", created.value()["Item"]["Password"]}}))
                  .ok());
  // A call that succeeds before any fault is added shows that the login works, so the failures
  // below come from the faults.
  auto session = Wait(*c, c->money().getWallet({{"slot", 2}}));
  ASSERT_TRUE(session.ok()) << session.error().message();
  struct Case {
    FaultKind kind;
    const char* marker;
  } cases[] = {{FaultKind::NetworkFailure, "NoInternetConnectionException: "},
               {FaultKind::LostAnswer, "NoInternetConnectionException: "},
               {FaultKind::ServerFailure, "Gs2.Core.Model.RequestError[] "}};
  for (const auto& k : cases) {
    FaultRule f;
    f.operation = "money.getWallet";
    f.kind = k.kind;
    // The rule is used up by one call, so no fault spills into the next case. A silent second
    // attempt would get through and make the ASSERT_FALSE below fail.
    f.count = 1;
    service_->control().AddFault(f);
    auto r = Wait(*c, c->money().getWallet({{"slot", 2}}));
    ASSERT_FALSE(r.ok());
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // that the message begins with the marker.
    EXPECT_EQ(r.error().message().rfind(k.marker, 0), 0u) << r.error().message();
    // The message names a failure class but lists no request errors, which is what separates these
    // cases from a refusal the backend declared itself.
    EXPECT_TRUE(r.error().requestErrors().empty());
  }
  // Nothing listening: a network failure, not a crash.
  auto dead = std::make_unique<Client>(std::make_shared<HttpTransport>("http://127.0.0.1:1"), c->options());
  auto r = Wait(*dead, dead->schedule().describeEvents());
  EXPECT_EQ(r.error().message().rfind("NoInternetConnectionException: ", 0), 0u);
}

TEST_F(TransportTest, PushOverLongPolls) {
  StartServer();
  auto c = HttpClient();
  std::mutex m;
  std::condition_variable cv;
  std::vector<PushMessage> got;
  // The handler may run on another thread than the test, so got is written and read under m. It
  // captures locals by reference and therefore must not run after they are gone.
  c->SetPushHandler([&](const PushMessage& msg) {
    std::lock_guard lock(m);
    got.push_back(msg);
    cv.notify_all();
  });
  // Push is switched on before there is a login; the poll has to start working once the calls
  // below have given the client a session and set its user.
  c->EnablePush();
  auto created = Wait(*c, c->account().create());
  std::string user = created.value()["Item"]["UserId"];
  ASSERT_TRUE(Wait(*c, c->account().authenticate({{"keyId", kAccountKey}, {"userId", user}, {"password", created.value()["Item"]["Password"]}})).ok());
  ASSERT_TRUE(Wait(*c, c->gateway().setUserId({{"allowConcurrentAccess", true}})).ok());
  Player from = NewPlayer();
  // Invitations go to friends only.
  ASSERT_TRUE(Raw("friend", "sendRequest", {{"targetUserId", user}}, from.token).ok());
  // The request comes from the other player and is accepted by this client, which makes the two
  // friends before the first notification is sent.
  ASSERT_TRUE(Wait(*c, c->friends().accept({{"fromUserId", from.userId}})).ok());
  for (int i = 0; i < 3; ++i) {
    Answer a = Raw("gateway", "sendNotification",
                   {{"userId", user}, {"subject", "GsInbox:Invite"}, {"payload", Json({{"i", i}}).dump()}, {"sound", ""},
                    {"enableTransferMobileNotification", false}},
                   from.token);
    ASSERT_TRUE(a.ok()) << a.body.dump();
  }
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return got.size() >= 3; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Json::parse(got[std::size_t(i)].payload)["i"], i);
  // Close is called without the lock, since a handler still at work would need it to finish.
  // Closing here also matters because m, cv and got are declared after c and so are destroyed
  // before it.
  lock.unlock();
  c->Close();
}

// Waiting polls never hold the threads that answer calls: with more online clients (each with
// its poll waiting) than workers, every call is still answered at once.
TEST_F(TransportTest, MoreOnlineClientsThanWorkersAreAllAnswered) {
  BackendHttpServer::Settings s;
  // Two workers against six clients: if a waiting poll occupied a worker, the third client would
  // already find none free.
  s.workers = 2;
  StartServer(s);
  constexpr int kClients = 6;
  std::vector<std::unique_ptr<Client>> clients;
  auto slowest = 0ms;
  // Measures from sending to the pumped answer and keeps the longest time seen. It covers the
  // three setup calls of each client as well as the later rounds: 6 * 3 + 2 * 6 = 30 calls.
  auto timed = [&](Client& c, Call<Json> call) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = Wait(c, call);
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0));
    return r;
  };
  for (int i = 0; i < kClients; ++i) {
    auto c = HttpClient();
    c->EnablePush();
    auto created = timed(*c, c->account().create());
    ASSERT_TRUE(created.ok()) << i << " " << created.error().message();
    ASSERT_TRUE(timed(*c, c->account().authenticate({{"keyId", kAccountKey},
                                                     {"userId", created.value()["Item"]["UserId"]},
                                                     {"password", created.value()["Item"]["Password"]}}))
                    .ok());
    ASSERT_TRUE(timed(*c, c->gateway().setUserId({{"allowConcurrentAccess", true}})).ok());
    clients.push_back(std::move(c));
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // The rounds below prove something only while six polls are really waiting, so the test first
  // lets them gather, for at most ten seconds.
  while (service_->push().WaitingPolls() < std::size_t(kClients) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_EQ(service_->push().WaitingPolls(), std::size_t(kClients)) << "every client's poll is waiting";
  for (int round = 0; round < 2; ++round)
    for (auto& c : clients) ASSERT_TRUE(timed(*c, c->money().getWallet({{"slot", 2}})).ok());
  // A call that had to wait for a held poll to end would show up here; one slow call out of the 30
  // is enough to fail.
  EXPECT_LT(slowest, 1000ms);
  for (auto& c : clients) c->Close();
}

// Answers made by the HTTP layer itself (size, method, path) carry the declared error form too,
// so the SDK reports a declared error rather than retrying a "network failure" for ever.
TEST_F(TransportTest, HttpLevelRefusalsCarryTheDeclaredErrorForm) {
  StartServer();
  httplib::Client http(Url());
  httplib::Headers h = {{"X-Client-Id", kClientId}, {"X-Client-Secret", kClientSecret}};
  // 300 * 1024 is 307200 bytes, over the server's body limit. The body is refused for its size
  // before its content matters, so blanks will do.
  auto big = http.Post("/v1/schedule/describeEvents", h, std::string(300 * 1024, ' '), "application/json");
  auto method = http.Get("/v1/schedule/describeEvents", h);
  auto path = http.Post("/v2/nowhere", h, "{}", "application/json");
  auto badPoll = http.Get("/v1/gateway/poll?connection=short", h);
  struct Case {
    const char* what;
    // A reference, because httplib::Result owns its response and cannot be copied into the table.
    httplib::Result& r;
    int status;
    const char* message;
  } cases[] = {{"oversized body", big, 413, "schedule.describeEvents.error.badRequest"},
               {"wrong method", method, 404, "schedule.describeEvents.error.badRequest"},
               {"unknown path", path, 404, "backend.unknown.error.badRequest"},
               {"bad poll", badPoll, 400, "gateway.poll.error.badRequest"}};
  for (auto& c : cases) {
    ASSERT_TRUE(c.r) << c.what;
    EXPECT_EQ(c.r->status, c.status) << c.what;
    auto body = ParseJson(c.r->body);
    ASSERT_TRUE(body && body->contains("errors")) << c.what << ": " << c.r->body;
    EXPECT_EQ((*body)["errors"][0]["message"], c.message) << c.what;
  }
  // Through the SDK: a declared error, not a network failure.
  auto client = HttpClient();
  // The long name makes the SDK's own request too large, so the client receives the same kind of
  // 413 answer and has to read the declared error in its body.
  auto r = Wait(*client, client->schedule().describeEvents({{"namespaceName", std::string(300 * 1024, 'x')}}));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().IsDeclared()) << r.error().message();
  EXPECT_FALSE(r.error().IsNetworkError()) << r.error().message();
}

TEST_F(TransportTest, ControlNeedsItsToken) {
  BackendHttpServer::Settings s;
  s.control = true;
  StartServer(s);
  httplib::Client http(Url());
  // Without the token the request is refused even though control is switched on, so maintenance
  // stays off for the calls that follow.
  auto denied = http.Post("/v1/control/maintenance", R"({"enable":true})", "application/json");
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->status, 403);
  httplib::Headers h = {{"X-Control-Token", server_->controlToken()}};
  // The pattern money.* covers money.getWallet and the count is 1, so the rule is still unspent
  // after NewPlayer and is met by the wallet call below, which gets 503.
  auto ok = http.Post("/v1/control/faults", h, R"({"rules":[{"operation":"money.*","kind":"ServerFailure","count":1}]})",
                      "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200) << ok->body;
  Player p = NewPlayer();
  EXPECT_EQ(Raw("money", "getWallet", {{"slot", 2}}, p.token).status, 503);
  // The token is right this time, so the 400 is about the unknown fault kind.
  auto bad = http.Post("/v1/control/faults", h, R"({"rules":[{"kind":"Explode"}]})", "application/json");
  EXPECT_EQ(bad->status, 400);
}

TEST_F(TransportTest, RunBackendServerServesUntilStopped) {
  BackendServerOptions o;
  // Port 0 lets the system choose a free port, so onReady is where the test learns which one to
  // call.
  o.listen = "127.0.0.1:0";
  o.dataDir = dir().path() + "/server";
  o.contentDir = content_;
  std::atomic<bool> stop{false};
  std::atomic<int> port{0};
  std::mutex m;
  std::condition_variable cv;
  o.stop = &stop;
  o.onReady = [&](int p, const std::string&) {
    port = p;
    cv.notify_all();
  };
  int rc = -1;
  // RunBackendServer returns only after stop is set, so it needs its own thread. rc is a plain int
  // and is read after join, which makes the thread's write visible.
  std::thread t([&] { rc = RunBackendServer(o); });
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return port.load() > 0; }));
  }
  httplib::Client http("http://127.0.0.1:" + std::to_string(port.load()));
  auto r = http.Post("/v1/schedule/describeEvents",
                     {{"X-Client-Id", kClientId}, {"X-Client-Secret", kClientSecret}}, "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // An event name in the answer shows that the server loaded the content directory it was given,
  // not just that it is listening.
  EXPECT_NE(r->body.find("Season2"), std::string::npos);
  stop = true;
  t.join();
  EXPECT_EQ(rc, 0);
  // The first run has returned by now, so the copy can reuse its data directory and is refused for
  // its address, which is not loopback.
  BackendServerOptions bad = o;
  bad.listen = "0.0.0.0:0";
  bad.stop = nullptr;
  bad.onReady = nullptr;
  EXPECT_EQ(RunBackendServer(bad), 1);
}

// A second server on a port in use is refused: sharing it would split the players' requests
// between two databases.
TEST_F(TransportTest, ABusyPortIsRefused) {
  StartServer();
  BackendServerOptions o;
  o.listen = "127.0.0.1:" + std::to_string(server_->port());
  // A data directory of its own leaves the port as the one thing the two servers would share.
  o.dataDir = dir().path() + "/second";
  o.contentDir = content_;
  std::atomic<bool> stop{true};  // return at once should it start
  o.stop = &stop;
  bool started = false;
  o.onReady = [&](int, const std::string&) { started = true; };
  EXPECT_EQ(RunBackendServer(o), 1);
  EXPECT_FALSE(started);
  // The same refusal one level down, where the error text is available and has to say that the
  // port is in use.
  BackendHttpServer::Settings same;
  same.port = server_->port();
  std::string error;
  EXPECT_FALSE(BackendHttpServer::Start(*service_, same, &error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

// A database file that is not one, or whose pages are damaged, is refused at opening with the
// file's name, rather than served with every write failing.
TEST_F(TransportTest, ADamagedDatabaseIsRefusedByName) {
  // Fifteen players make the file grow past three pages, more than 12288 bytes, so that there are
  // pages after the first to damage.
  for (int i = 0; i < 15; ++i) NewPlayer();
  // The service is let go before the file is read. SQLite moves the contents of its write-ahead
  // log into the main file when the last connection closes.
  service_.reset();
  transport_.reset();
  const std::string file = dir().path() + "/backend/backend.sqlite3";
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 3u * 4096u);
  std::string damagedPages = bytes;
  // Starts at the second page, so the SQLite header in the first stays intact and the file still
  // looks like a database. The bytes overwritten are the first 64 of each later page, at offsets
  // 4096, 8192, 12288 and so on, where the page's own header sits.
  for (std::size_t i = 4096; i < damagedPages.size(); i += 4096) damagedPages.replace(i, 64, 64, '\x5a');
  const std::pair<const char*, std::string> cases[] = {
      {"damaged pages", damagedPages},
      {"not a database", std::string(8192, 'x')},
  };
  for (const auto& [what, content] : cases) {
    SCOPED_TRACE(what);
    // A leftover write-ahead log could be replayed over the content written below, so both side
    // files go first. Removing a file that is not there is no error.
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << content;
    }
    ServiceOptions o;
    o.dataDir = dir().path();
    o.contentDir = content_;
    o.clock = clock_;
    std::string error;
    EXPECT_FALSE(Service::Open(o, &error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
}

TEST_F(TransportTest, OnlyLoopbackIsServed) {
  BackendHttpServer::Settings s;
  // This address means every network interface, so the server would be reachable from other
  // machines.
  s.host = "0.0.0.0";
  std::string error;
  EXPECT_FALSE(BackendHttpServer::Start(*service_, s, &error));
  EXPECT_NE(error.find("loopback"), std::string::npos);
}

TEST_F(TransportTest, ChatRelayChecksTheTicketAndForwardsWithTheRealKey) {
  // A tiny stand-in for the chat service on loopback.
  httplib::Server upstream;
  std::string seenAuth;
  std::mutex m;
  upstream.Post("/v1/chat/completions", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    seenAuth = req.get_header_value("Authorization");
    res.set_content(R"({"choices":[{"message":{"role":"assistant","content":"Welcome!"}}]})", "application/json");
  });
  // Binding comes before the thread starts, so the port is known for the settings below and an
  // early connection waits in the queue.
  int port = upstream.bind_to_any_port("127.0.0.1");
  std::thread t([&] { upstream.listen_after_bind(); });
  BackendHttpServer::Settings s;
  s.chatUpstream = "http://127.0.0.1:" + std::to_string(port) + "/v1/chat/completions";
  s.chatKey = "real-chat-key";
  StartServer(s);
  Player p = NewPlayer();
  // The client's ticket is delivered inside the version model's Metadata, which is itself JSON
  // text and has to be parsed a second time.
  Json meta = Json::parse(Raw("version", "listVersionModels", {}, p.token).body["Items"][0]["Metadata"].get<std::string>());
  std::string ticket = meta["settings"]["gptApiKey"];
  httplib::Client http(Url());
  std::string body = R"({"model":"parkparty-staff-1","messages":[{"role":"user","content":"hi"}]})";
  // The real key is good for the upstream service alone; a client that presents it in place of a
  // ticket gets 401.
  auto noTicket = http.Post("/v1/chat/completions", {{"Authorization", "Bearer real-chat-key"}}, body, "application/json");
  EXPECT_EQ(noTicket->status, 401);
  auto ok = http.Post("/v1/chat/completions", {{"Authorization", "Bearer " + ticket}}, body, "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_NE(ok->body.find("Welcome!"), std::string::npos);
  {
    std::lock_guard lock(m);
    EXPECT_EQ(seenAuth, "Bearer real-chat-key");
  }
  int limited = 0;
  // One relayed request has gone before, so these bring the total to 21 and just the last is over
  // the limit. The refused request without a ticket does not count, or two would be limited.
  for (int i = 0; i < 20; ++i) {
    auto r = http.Post("/v1/chat/completions", {{"Authorization", "Bearer " + ticket}}, body, "application/json");
    if (r && r->status == 429) ++limited;
  }
  EXPECT_EQ(limited, 1);  // 20 a minute
  upstream.stop();
  t.join();
}

// A session over its request rate is answered 429 before the request runs: the transport sends
// it again after the server's wait (Retry-After) and hands on the first answer that gets
// through; past its retries the caller hears "too many requests".
TEST_F(TransportTest, ARateLimitedRequestIsSentAgainAfterTheServersWait) {
  struct Case {
    int limited;  // answers of 429 before the stand-in lets requests through
    AnswerKind kind;
    int posts;
  };
  // With 2 refusals the third post gets through. With 9 the transport gives up after the first
  // post and three retries, 4 in all, and reports the last 429.
  for (const Case& c : {Case{2, AnswerKind::Record, 3}, Case{9, AnswerKind::Server, 4}}) {
    SCOPED_TRACE(c.limited);
    httplib::Server stub;
    std::atomic<int> posts{0};
    stub.Post("/v1/account/login", [&](const httplib::Request&, httplib::Response& res) {
      // Compares the count before the increment: for a limit of 2, posts 0 and 1 are refused and
      // post 2 is answered.
      if (posts++ < c.limited) {
        res.status = 429;
        // A wait of zero seconds keeps the retries from slowing the test down.
        res.set_header("Retry-After", "0");
        res.set_content("{}", "application/json");
        return;
      }
      res.set_content(R"({"item":1})", "application/json");
    });
    int port = stub.bind_to_any_port("127.0.0.1");
    std::thread t([&] { stub.listen_after_bind(); });
    {
      HttpTransport transport("http://127.0.0.1:" + std::to_string(port));
      WireRequest w;
      w.service = "account";
      w.operation = "login";
      std::promise<WireAnswer> answered;
      std::future<WireAnswer> answer = answered.get_future();
      transport.Submit(w, [&answered](WireAnswer a) { answered.set_value(std::move(a)); });
      if (answer.wait_for(10s) == std::future_status::ready) {
        WireAnswer a = answer.get();
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.status, c.kind == AnswerKind::Record ? 200 : 429);
        if (c.kind == AnswerKind::Server) {
          EXPECT_EQ(a.detail, "too many requests");
        }
      } else {
        ADD_FAILURE() << "no answer";
      }
      // The number of posts shows what the answer cannot: how often the transport really sent the
      // request.
      EXPECT_EQ(posts.load(), c.posts);
    }
    stub.stop();
    t.join();
  }
}

TEST_F(TransportTest, TotalsStayExactOverHttp) {
  OpenService(false);
  StartServer();
  Player p = NewPlayer();
  std::atomic<int> withdrawn{0}, deposited{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own client and so its own kept-open connection; the requests of the
      // eight threads then really overlap at the server.
      httplib::Client http(Url());
      http.set_keep_alive(true);
      http.set_tcp_nodelay(true);
      auto call = [&](const char* service, const char* op, const Json& body) {
        // A fresh id for each call, so that no two of them can be taken for repeats of one
        // request.
        httplib::Headers h = {{"Authorization", "Bearer " + p.token}, {"X-Request-Id", crypto::RandomHex(16)}};
        auto r = http.Post(std::string("/v1/") + service + "/" + op, h, body.dump(), "application/json");
        // A failed or refused call becomes a null value, which the loop below treats as "nothing
        // happened".
        return (r && r->status == 200) ? Json::parse(r->body) : Json();
      };
      for (int i = 0; i < 150; ++i) {
        const char* rate = t < 6 ? "test_coin_1" : "test_take_1";
        Json issued = call("exchange", "exchange", {{"rateName", rate}, {"count", 1}});
        if (issued.is_null()) continue;
        Json run = call("distributor", "runStampSheet", {{"stampSheet", issued["StampSheet"]}, {"keyId", kStampKey}});
        // Counted after the stamp sheet has run, not when it is issued, because the exchange alone
        // is not the whole change.
        if (!run.is_null()) ++(t < 6 ? deposited : withdrawn);
      }
    });
  for (auto& th : threads) th.join();
  // Six threads with 150 deposits each make 900, and none may be lost. The 300 withdrawals may be
  // refused, so the balance is checked against those that succeeded: with 250 of them it must be
  // 650.
  EXPECT_EQ(deposited.load(), 6 * 150);
  EXPECT_EQ(Coins(p), deposited.load() - withdrawn.load());
  EXPECT_TRUE(service_->control().CheckJournal(p.userId).consistent);
}

}  // namespace
}  // namespace bktest
