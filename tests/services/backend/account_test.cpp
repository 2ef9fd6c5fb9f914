// Accounts, sessions and takeover.
#include <sys/stat.h>

#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;

// Adds nothing to the fixture, so every test here starts from BackendTest::SetUp with its own
// folder, a clock standing at kStart and a freshly opened service. Time moves only where a test
// calls Advance.
class AccountTest : public BackendTest {};

TEST_F(AccountTest, CreateGivesStarterGrantsAndWelcomeMail) {
  Player p = NewPlayer();
  Json state = service_->control().Inspect(p.userId);
  bool defaultSkin = false;
  // Rows are read by position: element 1 is compared with the item name and element 2 with the
  // string "1", so a count sent as a JSON number would not match.
  for (const auto& row : state["items"]) defaultSkin |= row[1] == "skin_default" && row[2] == "1";
  EXPECT_TRUE(defaultSkin);
  Answer mail = Raw("inbox", "describeMessages", {{"namespaceName", "personal"}, {"isRead", false}}, p.token);
  ASSERT_TRUE(mail.ok());
  ASSERT_EQ(mail.body["Items"].size(), 1u);
  EXPECT_EQ(mail.body["Items"][0]["ReadAcquireActions"].size(), 2u);
  // Passwords are 32 random bytes in base64url; the session lasts one hour exactly.
  EXPECT_EQ(p.password.size(), 43u);
  // The clock has not moved since SetUp, which is why the expiry can be compared exactly: kStart
  // plus 3,600,000 ms. An Advance before this login would break the equality.
  Answer s = Raw("account", "authenticate", {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", p.password}});
  EXPECT_EQ(s.body["ExpiresAt"], kStart + 3600000);
}

// A seeded run names its player and the player's mail alike on fresh data, never repeats them
// when the seed plays again over the same data, and without a seed the ids are random.
TEST_F(AccountTest, SeededIdsRepeatOnFreshDataButNeverOverTheSameData) {
  // Joins the new user id and the id of the single unread mail into one string, so a single
  // comparison covers both. The seed is set before the account is created because both ids are
  // drawn during or after that call; nullopt removes the seed.
  auto newPlayerIds = [this](std::optional<uint64_t> seed) {
    service_->SetIdSeed(seed);
    Player p = NewPlayer();
    Answer mail = Raw("inbox", "describeMessages", {{"namespaceName", "personal"}, {"isRead", false}}, p.token);
    EXPECT_TRUE(mail.ok() && mail.body["Items"].size() == 1u);
    return p.userId + " " + (mail.ok() ? mail.body["Items"][0].value("MessageId", "") : "");
  };
  const std::string first = newPlayerIds(7);
  // Reopens over the same folder, so the first player is still stored when seed 7 is set again.
  OpenService();
  const std::string again = newPlayerIds(7);
  EXPECT_NE(again, first) << "a second seeded run over the same data";
  const std::string random = newPlayerIds(std::nullopt);
  EXPECT_NE(random, first);
  EXPECT_NE(random, again);

  // Both the folder and content_ must be replaced before OpenService, which reads them. The copy
  // gets no patch function but keeps the same store key.
  dirHolder_ = std::make_unique<TempDir>();
  content_ = CopyContent(dir().path(), {}, &storeKey_);
  OpenService();
  EXPECT_EQ(newPlayerIds(7), first) << "fresh data, the same seed";
}

// Each case spoils one field of an otherwise valid login, and all must give the same code, so the
// answer does not reveal which field was wrong.
TEST_F(AccountTest, EveryLoginFailureIsNotFound) {
  Player p = NewPlayer();
  struct Case {
    const char* name;
    Json body;
  } cases[] = {
      {"wrong password", {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", "nope"}}},
      {"unknown user", {{"keyId", kAccountKey}, {"userId", "00000000-0000-4000-8000-000000000000"}, {"password", "x"}}},
      {"wrong key id", {{"keyId", "other"}, {"userId", p.userId}, {"password", p.password}}},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(IsErrorWith(Raw("account", "authenticate", c.body), "notFound")) << c.name;
}

TEST_F(AccountTest, TenFailuresLockTheLoginForTenMinutes) {
  Player p = NewPlayer();
  Json bad = {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", "nope"}};
  for (int i = 0; i < 10; ++i) Raw("account", "authenticate", bad);
  // The right password is refused with the same code as a wrong one, so a locked login looks like
  // an ordinary failure. Advancing exactly 600,000 ms is enough: the lock has ended at the
  // ten-minute mark itself.
  Json good = {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", p.password}};
  EXPECT_TRUE(IsErrorWith(Raw("account", "authenticate", good), "notFound"));
  clock_->Advance(10 * 60000);
  EXPECT_TRUE(Raw("account", "authenticate", good).ok());
}

// Failures lock out the source they came from only: the owner's right password from elsewhere
// still logs in, while the failing source stays refused.
TEST_F(AccountTest, TheLockOutHoldsTheFailingSourceOnly) {
  Player p = NewPlayer();
  ASSERT_TRUE(Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "abcdefgh"}},
                  p.token).ok());
  // Raw leaves the peer unset, so requests from chosen addresses are built by hand here. A new
  // request id each time keeps a repeated attempt from being taken for a replay.
  auto from = [&](const std::string& peer, const std::string& op, Json body) {
    Request r;
    r.service = "account";
    r.operation = op;
    r.requestId = crypto::RandomHex(16);
    r.clientId = kClientId;
    r.clientSecret = kClientSecret;
    r.body = body.dump();
    r.peer = peer;
    return service_->Handle(r);
  };
  const std::string attacker = "198.51.100.7", owner = "203.0.113.5";
  auto login = [&](const std::string& password) {
    return Json{{"keyId", kAccountKey}, {"userId", p.userId}, {"password", password}};
  };
  for (int i = 0; i < 10; ++i) from(attacker, "authenticate", login("nope"));
  EXPECT_TRUE(IsErrorWith(from(attacker, "authenticate", login(p.password)), "notFound"));
  EXPECT_TRUE(from(owner, "authenticate", login(p.password)).ok());

  // The takeover path is checked apart from the login path. The owner's successful takeover comes
  // last because it changes the password, which would make the login checks above fail.
  Json wrongPair = {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "wrong-pw"}};
  Json rightPair = {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "abcdefgh"}};
  for (int i = 0; i < 10; ++i) from(attacker, "doTakeOver", wrongPair);
  EXPECT_TRUE(IsErrorWith(from(attacker, "doTakeOver", rightPair), "unauthorized"));
  EXPECT_TRUE(from(owner, "doTakeOver", rightPair).ok());
}

// A miss (unknown user id or takeover identifier) costs the digest a wrong password costs, so
// the answer's time tells nothing. The work is counted (PBKDF2 iterations), not timed: a
// measured time would tell more about the machine's load than about the service.
TEST_F(AccountTest, AMissCostsWhatAWrongPasswordCosts) {
  // OpenService is what passes pbkdf2Iterations_ to the service, so setting the field has no
  // effect until the reopen. The player is created afterwards, so its password is stored under the
  // new cost, and 4321 cannot be confused with the fixture's usual 1000.
  pbkdf2Iterations_ = 4321;
  OpenService();
  Player p = NewPlayer();
  ASSERT_TRUE(Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "abcdefgh"}},
                  p.token).ok());
  // Takes the counter's growth across one refused request, so digests run earlier by setup or
  // other calls are left out.
  auto iterationsOf = [&](const std::string& op, const Json& body) {
    const std::uint64_t before = crypto::Pbkdf2IterationsRun();
    EXPECT_FALSE(Raw("account", op, body).ok()) << op;
    return crypto::Pbkdf2IterationsRun() - before;
  };
  const std::uint64_t wrong = iterationsOf("authenticate", {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", "nope"}});
  const std::uint64_t unknownUser = iterationsOf(
      "authenticate", {{"keyId", kAccountKey}, {"userId", "00000000-0000-4000-8000-000000000000"}, {"password", "nope"}});
  const std::uint64_t wrongPair = iterationsOf("doTakeOver", {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "wrong-pw"}});
  const std::uint64_t unknownId = iterationsOf("doTakeOver", {{"type", 0}, {"userIdentifier", "nobody.here"}, {"password", "wrong-pw"}});
  EXPECT_EQ(wrong, 4321u) << "a wrong password costs one digest";
  EXPECT_EQ(unknownUser, wrong) << "an unknown user costs what a wrong password costs";
  // The wrong pair has only a lower bound, since a takeover may run more than one digest. The next
  // check compares the whole amount: if a wrong pair cost 8642, an unknown identifier would have
  // to cost 8642 too.
  EXPECT_GE(wrongPair, 4321u) << "a wrong pair costs at least its proof's digest";
  EXPECT_EQ(unknownId, wrongPair) << "an unknown identifier costs what a wrong pair costs";
}

TEST_F(AccountTest, TakeoverRotatesThePasswordAndRevokesSessions) {
  Player p = NewPlayer();
  // One object serves as both the setting to add and the proof for the takeover, since both
  // operations take the same three fields. The identifier is unique across players: once p holds
  // it, the other player is refused.
  Json setting = {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "abcdefgh"}};
  Answer add = Raw("account", "addTakeOverSetting", setting, p.token);
  ASSERT_TRUE(add.ok()) << add.body.dump();
  EXPECT_EQ(add.body["Item"]["UserIdentifier"], "mimi.park");
  Player other = NewPlayer();
  EXPECT_TRUE(IsErrorWith(Raw("account", "addTakeOverSetting", setting, other.token), "duplicate"));

  // No token is passed: the identifier and its password alone prove ownership, as for a player who
  // has lost the device.
  Answer t = Raw("account", "doTakeOver", setting);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.body["Item"]["UserId"], p.userId);
  std::string newPassword = t.body["Item"]["Password"];
  EXPECT_NE(newPassword, p.password);
  // Old session and old password are gone; the new pair logs in.
  EXPECT_TRUE(IsErrorWith(Raw("money", "getWallet", {{"slot", 2}}, p.token), "unauthorized"));
  EXPECT_TRUE(IsErrorWith(Raw("account", "authenticate", {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", p.password}}), "notFound"));
  EXPECT_TRUE(Raw("account", "authenticate", {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", newPassword}}).ok());
}

TEST_F(AccountTest, TakeoverFailuresAllLookAlikeAndLockOut) {
  Player p = NewPlayer();
  Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "abcdefgh"}}, p.token);
  EXPECT_TRUE(IsErrorWith(Raw("account", "doTakeOver", {{"type", 0}, {"userIdentifier", "nobody"}, {"password", "abcdefgh"}}), "unauthorized"));
  // An unknown identifier and a wrong password give the same code. After ten wrong passwords the
  // right one gets it too, and that last check is what shows the lock, because the earlier
  // refusals would occur without it.
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(IsErrorWith(Raw("account", "doTakeOver", {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "wrong-pw"}}), "unauthorized"));
  EXPECT_TRUE(IsErrorWith(Raw("account", "doTakeOver", {{"type", 0}, {"userIdentifier", "mimi.park"}, {"password", "abcdefgh"}}), "unauthorized"));
}

TEST_F(AccountTest, TakeoverSettingRules) {
  Player p = NewPlayer();
  // Must run before any setting exists, as it expects nothing to delete. The three bad requests
  // after it each break one rule: a two-character identifier, a space in the identifier, a
  // five-character password. Four and eight characters are then accepted.
  EXPECT_TRUE(IsErrorWith(Raw("account", "deleteTakeOverSetting", {{"type", 0}}, p.token), "notFound"));
  EXPECT_TRUE(IsErrorWith(Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "ab"}, {"password", "abcdefgh"}}, p.token), "badRequest"));
  EXPECT_TRUE(IsErrorWith(Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "has space"}, {"password", "abcdefgh"}}, p.token), "badRequest"));
  EXPECT_TRUE(IsErrorWith(Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "abcd"}, {"password", "short"}}, p.token), "badRequest"));
  ASSERT_TRUE(Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "abcd"}, {"password", "abcdefgh"}}, p.token).ok());
  // A new setting replaces the old one.
  ASSERT_TRUE(Raw("account", "addTakeOverSetting", {{"type", 0}, {"userIdentifier", "efgh"}, {"password", "abcdefgh"}}, p.token).ok());
  Answer d = Raw("account", "deleteTakeOverSetting", {{"type", 0}}, p.token);
  ASSERT_TRUE(d.ok());
  // Delete answers with the setting it removed, which shows that "efgh" had taken the place of
  // "abcd".
  EXPECT_EQ(d.body["Item"]["UserIdentifier"], "efgh");
}

TEST_F(AccountTest, CreateIsLimitedPerAddress) {
  // Raw sets no peer, so all these requests count against one address. NewPlayer creates accounts
  // the same way and draws on the same allowance of twenty, which matters to tests that need many
  // players.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Raw("account", "create", Json::object()).ok());
  EXPECT_TRUE(IsErrorWith(Raw("account", "create", Json::object()), "limitExceeded"));
  clock_->Advance(3600000);
  EXPECT_TRUE(Raw("account", "create", Json::object()).ok());
}

TEST_F(AccountTest, CredentialAnswersReplayOnlyForTenMinutes) {
  std::string id = crypto::RandomHex(16);
  Answer a = Raw("account", "create", Json::object(), "", id);
  // Repeating the request id returns the stored answer instead of creating a second account.
  // Eleven minutes later the same id is treated as new, hence the different user id.
  Answer b = Raw("account", "create", Json::object(), "", id);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.body, b.body);
  clock_->Advance(11 * 60000);
  Answer c = Raw("account", "create", Json::object(), "", id);
  ASSERT_TRUE(c.ok());
  EXPECT_NE(c.body["Item"]["UserId"], a.body["Item"]["UserId"]);
}

TEST_F(AccountTest, ProductionPragmasAreTheDefault) {
  EXPECT_TRUE(ServiceOptions{}.synchronousFull);
  OpenService(true);
  // In SQLite, synchronous and foreign_keys belong to a connection, not to the file, so they must
  // be read on a connection from the service's own pool; a separately opened one would show its
  // own defaults.
  auto lease = service_->pool().Acquire();
  Stmt journal = lease->Prep("PRAGMA journal_mode");
  ASSERT_TRUE(journal.Step());
  EXPECT_EQ(journal.Text(0), "wal");
  Stmt sync = lease->Prep("PRAGMA synchronous");
  ASSERT_TRUE(sync.Step());
  EXPECT_EQ(sync.Int(0), 2);  // FULL
  Stmt fk = lease->Prep("PRAGMA foreign_keys");
  ASSERT_TRUE(fk.Step());
  EXPECT_EQ(fk.Int(0), 1);
}

TEST_F(AccountTest, DataFolderFilesAreOwnerOnly) {
  struct stat st {};
  ASSERT_EQ(::stat(service_->databasePath().c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: 0600 is read and
  // write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace bktest
