// Account creation, login and takeover against the backend service: a first start creates and
// saves the account before logging in, later starts only log in, a takeover moves the account
// to a second installation and the first one can no longer log in.
#include "backend_core_test_support.h"

namespace bctest {
namespace {

class AccountTest : public BackendCoreTest {
 protected:
  // Another installation: its own data folder (save, preferences, credentials), same backend.
  void SwitchDevice(const std::string& name) {
    DestroyManager();
    UserManager::Destroy();
    SaveData::Destroy();
    engine::DataFolder::SetPath(data_ / name);
    engine::Preferences::Reload();
    ASSERT_NE(MakeManager(), nullptr);
  }
  std::string AddTakeOver(const std::string& id, const std::string& password) {
    std::string answer = "(none)";
    int calls = 0;
    std::function<void(const std::string&)> onResult = [&](const std::string& a) {
      answer = a;
      ++calls;
    };
    EXPECT_TRUE(Run(m()->account.AddTakeOverSetting(onResult, id, password)));
    EXPECT_LE(calls, 1);
    return answer;
  }
  std::optional<bool> DoTakeOver(const std::string& id, const std::string& password) {
    std::optional<bool> answer;
    std::function<void(bool)> onResult = [&](bool ok) { answer = ok; };
    EXPECT_TRUE(Run(m()->account.DoTakeOver(onResult, id, password)));
    return answer;
  }
};

TEST_F(AccountTest, FirstStartCreatesAndSavesTheAccountThenLogsIn) {
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(Finish(m()->Login()));
  ASSERT_FALSE(GsManager::IsError());
  auto ops = recorder_->Operations();
  auto at = [&](const std::string& op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
  EXPECT_EQ(recorder_->Count("account", "create"), 1);
  EXPECT_LT(at("account.create"), at("account.authenticate"));
  EXPECT_LT(at("account.authenticate"), at("gateway.setUserId"));
  EXPECT_TRUE(gs2()->IsAccountRegistered());
  ASSERT_TRUE(m()->session.has_value());
  EXPECT_EQ(m()->session->userId, gs2()->userId());
  // The password is kept only in protected form in the record.
  const std::string password = gs2()->account.Password.value();
  EXPECT_FALSE(password.empty());
  EXPECT_EQ(RecordJson::ToText(*gs2()).find(password), std::string::npos);
  EXPECT_FALSE(Logged(password));

  // A later start logs in with the stored account and creates none.
  const std::string userId = gs2()->userId();
  RestartGame();
  ASSERT_TRUE(Finish(m()->Login()));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(recorder_->Count("account", "create"), 0);
  EXPECT_EQ(recorder_->Count("account", "authenticate"), 1);
  EXPECT_EQ(gs2()->userId(), userId);
}

// The service makes only so many accounts an hour for one device: the next first start is told
// that, not that the network failed, and offered the way back to the title.
TEST_F(AccountTest, TheAccountLimitIsNamedAsSuch) {
  for (int i = 0; i < 25; ++i) {
    ASSERT_NE(MakeManager(), nullptr);
    Finish(m()->Login());
    if (GsManager::IsError()) break;
    DestroyManager();
    UserManager::Delete();
  }
  ASSERT_TRUE(GsManager::IsError()) << "the service never refused an account";
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(dlg()->message(), UI("errorAccountLimit"));
  EXPECT_NE(dlg()->message(), UI("networkError"));
  EXPECT_EQ(ActiveButtons(), (std::vector<std::string>{"contact", "ok"}));
}

TEST_F(AccountTest, TakeoverMovesTheAccountAndTheOldInstallationCannotLogIn) {
  SwitchDevice("deviceA");
  ASSERT_TRUE(LoginAndLoad());
  const std::string userA = gs2()->userId();
  recorder_->Clear();
  EXPECT_EQ(AddTakeOver("parkfriend01", "correct-horse-9"), "");
  EXPECT_EQ(recorder_->Count("account", "deleteTakeOverSetting"), 0);  // none registered before
  EXPECT_EQ(gs2()->takeover.UserId, "parkfriend01");
  EXPECT_EQ(m()->busyCount(), 0);
  // A new setting replaces the registered one, which is deleted first.
  EXPECT_EQ(AddTakeOver("parkfriend02", "correct-horse-8"), "");
  EXPECT_EQ(recorder_->Count("account", "deleteTakeOverSetting"), 1);
  EXPECT_EQ(AddTakeOver("parkfriend01", "correct-horse-9"), "");

  SwitchDevice("deviceB");
  ASSERT_TRUE(Finish(m()->Login()));
  const std::string userB = gs2()->userId();
  ASSERT_NE(userA, userB);
  // The identifier is taken: "duplicate", once, and nothing stored.
  EXPECT_EQ(AddTakeOver("parkfriend01", "other-pass-77"), "duplicate");
  EXPECT_FALSE(gs2()->isRegistTakeover());
  EXPECT_EQ(m()->busyCount(), 0);
  // A wrong password: refused without a dialog, nothing changed.
  EXPECT_EQ(DoTakeOver("parkfriend01", "wrong-pass-000"), std::optional<bool>(false));
  EXPECT_FALSE(DialogShown());
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(gs2()->userId(), userB);
  EXPECT_EQ(m()->busyCount(), 0);
  // The right pair moves the account here.
  EXPECT_EQ(DoTakeOver("parkfriend01", "correct-horse-9"), std::optional<bool>(true));
  EXPECT_EQ(gs2()->userId(), userA);
  EXPECT_TRUE(gs2()->isTakeover);
  EXPECT_EQ(gs2()->userDataVersion, 0);
  EXPECT_EQ(m()->busyCount(), 0);
  // The title restarts the game; the next login works with the moved account.
  DestroyManager();
  UserManager::Destroy();
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(gs2()->userId(), userA);
  EXPECT_FALSE(gs2()->isTakeover);

  // The first installation's password was rotated: it meets "errorAccount" and may only quit.
  SwitchDevice("deviceA");
  m()->Login();
  ASSERT_TRUE(runtime_->RunUntil([&] { return DialogShown(); }, 10.0));
  EXPECT_EQ(dlg()->message(), UI("errorAccount"));
  EXPECT_EQ(ActiveButtons(), (std::vector<std::string>{"contact", "ok"}));
  Press("ok");
  runtime_->RunFrames(3);
  EXPECT_TRUE(engine::Application::isQuitRequested());
}

TEST_F(AccountTest, NotificationToAnOfflinePlayerIsSilent) {
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(Finish(m()->Login()));
  // Another player who never connected a push channel.
  svc::backend::Request r;
  r.service = "account";
  r.operation = "create";
  r.requestId = svc::backend::Client::NewRequestId();
  r.clientId = m()->setting().clientId;
  r.clientSecret = m()->setting().clientSecret;
  r.body = R"({"namespaceName":"account"})";
  auto created = service_->Handle(r);
  ASSERT_TRUE(created.ok());
  const std::string other = created.body["Item"]["UserId"];
  int calls = 0;
  std::function<void(bool)> onResult = [&calls](bool) { ++calls; };
  ASSERT_TRUE(Run(m()->account.SendNotification(onResult, other, "GsFriend:DeleteRequest",
                                                 "{\"userId\":\"" + gs2()->userId() + "\"}", "", false)));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(GsManager::IsError());
}

}  // namespace
}  // namespace bctest

namespace bctest {
namespace {

// A push from another player arrives on the client's receive thread and reaches the handlers
// on the main thread, in a later frame.
TEST_F(AccountTest, PushMessagesAreRaisedOnTheMainThread) {
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(Finish(m()->Login()));
  auto raw = [&](const std::string& service, const std::string& op, const std::string& token, GsJson body) {
    svc::backend::Request r;
    r.service = service;
    r.operation = op;
    r.requestId = svc::backend::Client::NewRequestId();
    r.accessToken = token;
    r.clientId = m()->setting().clientId;
    r.clientSecret = m()->setting().clientSecret;
    r.body = body.dump();
    return service_->Handle(r);
  };
  auto created = raw("account", "create", "", {{"namespaceName", "account"}});
  ASSERT_TRUE(created.ok());
  auto session = raw("account", "authenticate", "",
                     {{"namespaceName", "account"}, {"keyId", m()->setting().accountEncryptionKeyId},
                      {"userId", created.body["Item"]["UserId"]}, {"password", created.body["Item"]["Password"]}});
  ASSERT_TRUE(session.ok());
  const std::string token = session.body["AccessToken"];
  const std::string me = gs2()->userId();
  ASSERT_TRUE(raw("friend", "sendRequest", token, {{"namespaceName", "master"}, {"targetUserId", me}}).ok());
  std::vector<std::string> heard;
  const auto mainThread = std::this_thread::get_id();
  bool onMain = true;
  m()->onNotificationMessage.Add([&](const GsManager::PushMessage& msg) {
    heard.push_back(msg.subject);
    onMain &= std::this_thread::get_id() == mainThread;
  });
  auto sent = raw("gateway", "sendNotification", token,
                  {{"namespaceName", "gateway-0001"}, {"userId", me}, {"subject", "GsFriend:SendRequest"},
                   {"payload", "{\"userId\":\"x\"}"}, {"sound", ""}, {"enableTransferMobileNotification", false}});
  ASSERT_TRUE(sent.ok()) << sent.body.dump();
  // The receive thread polls in real time; frames go on (yielding) until it has delivered.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (heard.empty() && std::chrono::steady_clock::now() < deadline) {
    runtime_->RunFrames(1);
    std::this_thread::yield();
  }
  EXPECT_EQ(heard, std::vector<std::string>{"GsFriend:SendRequest"});
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(Logged("OnNotificationMessage:user:"));

  // The server closes this player's push connection: the next token-bearing request logs in
  // again before its call.
  control().AddFault(Fault("gateway.sendNotification", svc::backend::FaultKind::PushDisconnect));
  raw("gateway", "sendNotification", token,
      {{"namespaceName", "gateway-0001"}, {"userId", me}, {"subject", "GsFriend:SendRequest"},
       {"payload", "{\"userId\":\"x\"}"}, {"sound", ""}, {"enableTransferMobileNotification", false}});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!m()->gs2->pushDisconnected() && std::chrono::steady_clock::now() < until) {
    runtime_->RunFrames(1);
    std::this_thread::yield();
  }
  ASSERT_TRUE(m()->gs2->pushDisconnected());
  recorder_->Clear();
  std::function<void(const GsJson&)> ignore;
  ASSERT_TRUE(Run(m()->version.ListVersionModels(ignore)));
  auto ops = recorder_->Operations();
  auto login = std::find(ops.begin(), ops.end(), "account.authenticate");
  ASSERT_NE(login, ops.end());
  EXPECT_LT(login - ops.begin(), std::find(ops.begin(), ops.end(), "version.listVersionModels") - ops.begin());
  EXPECT_EQ(ops.back(), "version.listVersionModels");
  EXPECT_FALSE(GsManager::IsError());
}

}  // namespace
}  // namespace bctest
