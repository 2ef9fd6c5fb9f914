/*
 * Builds a service of its own for each test over an edited copy of the master data, and gives
 * tests two ways to call it. Raw hands a request straight to the service, while a Client sends it
 * through the transport and needs pumping until the answer arrives. Both reach the same service_
 * and follow the same clock_, so moving the clock affects both. The player, wallet, inventory and
 * exchange helpers are built on Raw and pass the player's token. Folder, key, content and clock
 * must exist before OpenService, which can be called again to restart over the same data.
 */
#include "tests/services/backend/backend_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/project_root.h"

namespace bktest {

namespace fs = std::filesystem;
using namespace svc::backend;

// Parses each file, edits it by name and writes it out again. Every entry in the source folder
// must therefore be a JSON file, since parse throws on anything else.
std::string CopyContent(const std::string& dir,
                        const std::function<void(const std::string&, Json&)>& patch,
                        crypto::Ed25519KeyPair* storeKey) {
  fs::path src = pptest::ProjectRoot() / "content" / "backend";
  fs::path dst = fs::path(dir) / "content";
  fs::create_directories(dst);
  for (const auto& entry : fs::directory_iterator(src)) {
    std::ifstream in(entry.path());
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = Json::parse(ss.str());
    std::string name = entry.path().filename().string();
    if (name == "backend.json") {
      // Every client gets the hash of the test secret, so requests carrying kClientSecret match
      // whichever client id they name.
      for (auto& c : j["clients"]) c["secretSha256"] = crypto::Sha256Hex(kClientSecret);
    }
    // The key id must stay equal to the one SignReceipt writes, and the public key must pair with
    // storeKey_. Without a key pair the list is left as it was.
    if (name == "store.json" && storeKey) {
      Json key = Json::object();
      key["keyId"] = "store-test";
      key["publicKey"] = crypto::B64Encode(storeKey->publicKey);
      j["publicKeys"].push_back(key);
    }
    if (name == "exchange.json") {
      // Test-only rates: coins and items without a price, a one-coin withdrawal.
      auto rate = [](const char* n, Json consume, Json acquire) {
        Json r = Json::object();
        r["name"] = n;
        r["metadata"] = {{"type", "test"}};
        r["consumeActions"] = consume;
        r["acquireActions"] = acquire;
        return r;
      };
      // Deposits go to slot 2, the slot Coins reads, so their effect shows up there.
      auto deposit = [](int count) {
        return Json::array({{{"action", "Gs2Money:DepositByUserId"},
                             {"request", {{"slot", 2}, {"price", 0}, {"count", count}}}}});
      };
      j["rates"].push_back(rate("test_coins_100", Json::array(), deposit(100)));
      j["rates"].push_back(rate("test_coin_1", Json::array(), deposit(1)));
      j["rates"].push_back(rate("test_take_1",
                                Json::array({{{"action", "Gs2Money:WithdrawByUserId"},
                                              {"request", {{"slot", 2}, {"count", 1}, {"paidOnly", false}}}}}),
                                Json::array()));
      // Counts up by 1 against a maximum of 10, so the counter has room for ten single runs.
      j["rates"].push_back(rate("test_limited_10",
                                Json::array({{{"action", "Gs2Limit:CountUpByUserId"},
                                              {"request", {{"limitName", "dailyReset"}, {"counterName", "parkEnterCounter"},
                                                           {"countUpValue", 1}, {"maxValue", 10}}}}}),
                                deposit(1)));
      j["rates"].push_back(rate("test_gems_10", Json::array(),
                                Json::array({{{"action", "Gs2Inventory:AcquireItemSetByUserId"},
                                              {"request", {{"inventoryName", "Item"}, {"itemName", "gem_red"},
                                                           {"acquireCount", 10}, {"expiresAt", 0}}}}})));
    }
    // Runs after the built-in edits, so a test's patch sees the added rates and keys and can
    // change them.
    if (patch) patch(name, j);
    std::ofstream out(dst / name);
    out << j.dump(2);
  }
  return dst.string();
}

// The store key is made before the copy because its public half is written into the content.
// OnDisk and PatchContent are virtual and called here rather than in a constructor, so a derived
// fixture's overrides take effect.
void BackendTest::SetUp() {
  dirHolder_ = std::make_unique<TempDir>(OnDisk());
  storeKey_ = crypto::Ed25519Generate();
  content_ = CopyContent(dir().path(),
                         [this](const std::string& n, Json& j) { PatchContent(n, j); }, &storeKey_);
  clock_ = std::make_shared<ManualClock>(kStart);
  // synchronous=NORMAL keeps the many short tests fast; FULL is the production default.
  OpenService(false);
}

void BackendTest::TearDown() {
  // The transport was built on *service_, so it is released first.
  transport_.reset();
  service_.reset();
}

void BackendTest::OpenService(bool synchronousFull) {
  // The old service is let go before a new one opens the same folder. A client made earlier still
  // holds the earlier transport, so make a new one after reopening.
  transport_.reset();
  service_.reset();
  ServiceOptions o;
  o.dataDir = dir().path();
  o.contentDir = content_;
  o.clock = clock_;
  o.pbkdf2Iterations = pbkdf2Iterations_;
  o.sessionRatePerSecond = 0;
  o.synchronousFull = synchronousFull;
  std::string error;
  service_ = Service::Open(o, &error);
  // On failure this leaves OpenService only, with transport_ still null; the caller carries on.
  ASSERT_TRUE(service_) << error;
  transport_ = std::make_shared<InProcessTransport>(*service_);
}

std::unique_ptr<Client> BackendTest::MakeClient() {
  ClientOptions o;
  o.clientId = kClientId;
  o.clientSecret = kClientSecret;
  // The lambda holds its own shared pointer to the clock, so the client sees every Advance and
  // does not depend on the fixture's member.
  auto clock = clock_;
  o.clock = [clock] { return clock->NowMs(); };
  return std::make_unique<Client>(transport_, o);
}

Result<Json> BackendTest::Await(Client& client, Call<Json> call) {
  // Ten pumps at most, so a call that never completes fails the test instead of hanging it.
  for (int i = 0; i < 10 && !call.done(); ++i) client.Pump();
  EXPECT_TRUE(call.done());
  if (!call.done()) return Result<Json>::Err(BackendError::NoInternet("test: not done"));
  return call.result();
}

// Returns what was obtained so far on failure: an empty player if create fails, an empty token if
// only the login fails.
Player BackendTest::Login(Client& client) {
  Player p;
  auto created = Await(client, client.account().create());
  EXPECT_TRUE(created.ok()) << created.error().message();
  if (!created.ok()) return p;
  p.userId = created.value()["Item"]["UserId"];
  p.password = created.value()["Item"]["Password"];
  Json body = {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", p.password}};
  auto session = Await(client, client.account().authenticate(body));
  EXPECT_TRUE(session.ok()) << session.error().message();
  if (session.ok()) p.token = session.value()["AccessToken"];
  return p;
}

Answer BackendTest::Raw(const std::string& service, const std::string& op, Json body,
                        const std::string& token, std::string requestId) {
  Request r;
  r.service = service;
  r.operation = op;
  // A random id makes each call a new request; pass the same id twice to test replays. A null body
  // becomes "{}", because dump would give "null".
  r.requestId = requestId.empty() ? crypto::RandomHex(16) : requestId;
  r.accessToken = token;
  r.clientId = kClientId;
  r.clientSecret = kClientSecret;
  r.body = body.is_null() ? std::string("{}") : body.dump();
  return service_->Handle(r);
}

Player BackendTest::NewPlayer() {
  Player p;
  Answer a = Raw("account", "create", Json::object());
  EXPECT_TRUE(a.ok()) << a.body.dump();
  if (!a.ok()) return p;
  p.userId = a.body["Item"]["UserId"];
  p.password = a.body["Item"]["Password"];
  Answer s = Raw("account", "authenticate",
                 {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", p.password}});
  EXPECT_TRUE(s.ok()) << s.body.dump();
  if (s.ok()) p.token = s.body["AccessToken"];
  return p;
}

// The order matters: b can accept only once a's request exists, and each step uses that player's
// own token.
void BackendTest::Befriend(const Player& a, const Player& b) {
  EXPECT_TRUE(Raw("friend", "sendRequest", {{"targetUserId", b.userId}}, a.token).ok());
  EXPECT_TRUE(Raw("friend", "accept", {{"fromUserId", a.userId}}, b.token).ok());
}

// Works in two steps: the exchange issues a stamp sheet, and RunSheet carries it out. If issuing
// is refused, that answer's body is returned and nothing runs.
Json BackendTest::Exchange(const Player& p, const std::string& rate, int count, Json config) {
  Json body = {{"rateName", rate}, {"count", count}};
  if (!config.is_null()) body["config"] = config;
  Answer issued = Raw("exchange", "exchange", body, p.token);
  if (!issued.ok()) return issued.body;
  return RunSheet(p, issued.body["StampSheet"]);
}

Json BackendTest::RunSheet(const Player& p, const std::string& sheet, std::string requestId) {
  Answer a = Raw("distributor", "runStampSheet", {{"stampSheet", sheet}, {"keyId", kStampKey}}, p.token,
                 requestId);
  return a.body;
}

int64_t BackendTest::Coins(const Player& p) {
  Answer a = Raw("money", "getWallet", {{"slot", 2}}, p.token);
  // Adds both balances: 30 paid and 70 free give 100.
  return a.body["Item"]["Paid"].get<int64_t>() + a.body["Item"]["Free"].get<int64_t>();
}

int64_t BackendTest::Count(const Player& p, const std::string& inventory, const std::string& item) {
  Answer a = Raw("inventory", "listItemSets", {{"inventoryName", inventory}}, p.token);
  for (const auto& s : a.body["Items"])
    if (s["ItemName"] == item) return s["Count"].get<int64_t>();
  return 0;
}

// Uses the password stored in p, so after a takeover p.password must be updated first.
void BackendTest::Relogin(Player& p) {
  Answer s = Raw("account", "authenticate",
                 {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", p.password}});
  ASSERT_TRUE(s.ok()) << s.body.dump();
  p.token = s.body["AccessToken"];
}

std::string BackendTest::SignReceipt(const std::string& transactionId,
                                     const std::string& productId) {
  // The signature covers ReceiptMessage(r), not the JSON text, so the fields below must carry the
  // same values as r. The purchase time is the test clock's.
  Receipt r{transactionId, productId, "store-test", clock_->NowMs(), {}};
  auto sig = crypto::Ed25519Sign(storeKey_.privateKey, ReceiptMessage(r));
  Json j = Json::object();
  j["transactionId"] = transactionId;
  j["productId"] = productId;
  j["purchasedAt"] = r.purchasedAt;
  j["keyId"] = r.keyId;
  j["signature"] = crypto::B64Encode(sig.value_or(""));
  return j.dump();
}

bool IsErrorWith(const Answer& a, const char* code) {
  // An answer of another kind counts as no match, so a test expecting a declared code fails on it.
  if (a.kind != AnswerKind::Declared) return false;
  return BackendError::FromDeclared(a.body, a.status).IsErrorWith(code);
}

std::string ErrorMessage(const Answer& a) {
  if (a.kind != AnswerKind::Declared) return a.detail;
  const auto& errors = a.body["errors"];
  return errors.empty() ? std::string() : errors[0]["message"].get<std::string>();
}

}  // namespace bktest
