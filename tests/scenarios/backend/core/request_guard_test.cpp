// The request guard end to end against the backend service: serialisation of token-bearing
// calls, the 30-second time-out on unscaled time with a late answer ignored, offline and
// network failures with the silent first retry and token renewal, declared errors, and the
// requests that wait behind a failing one.
#include "tests/game/backend/core/backend_core_test_support.h"

namespace bctest {
namespace {

using svc::backend::FaultKind;

class RequestGuardTest : public BackendCoreTest {
 protected:
  void SetUp() override {
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(Finish(m()->Login()));
    ASSERT_FALSE(GsManager::IsError());
    recorder_->Clear();
  }
  // A token-bearing read whose answers are counted.
  engine::RoutineHandle ReadVersions(int* answers) {
    std::function<void(const GsJson&)> count = [answers](const GsJson&) { ++*answers; };
    return m()->StartTask(m()->version.ListVersionModels(count));
  }
};

TEST_F(RequestGuardTest, TokenBearingCallsRunOneAtATime) {
  control().AddFault([&] {
    auto r = Fault("version.listVersionModels", FaultKind::Delay);
    r.seconds = 5;
    return r;
  }());
  int first = 0, second = 0;
  auto a = ReadVersions(&first);
  auto b = ReadVersions(&second);
  runtime_->RunFor(2.0);
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 1);
  EXPECT_TRUE(m()->isGsAccess);
  ASSERT_TRUE(Finish(a));
  ASSERT_TRUE(Finish(b));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 2);
  EXPECT_FALSE(m()->isGsAccess);
  EXPECT_EQ(m()->retryCount, 0);
}

TEST_F(RequestGuardTest, ThirtySecondsOfUnscaledTimeEvenWhilePausedAndTheLateAnswerIsIgnored) {
  control().AddFault([&] {
    auto r = Fault("version.listVersionModels", FaultKind::Delay);
    r.seconds = 40;
    return r;
  }());
  engine::Time::timeScale(0.0f);
  int answers = 0;
  auto h = ReadVersions(&answers);
  runtime_->RunFor(29.0);
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 1);
  // At 30 s the call is stopped and, being the first failure while online, repeated at once
  // with a renewed login.
  runtime_->RunFor(2.0);
  EXPECT_TRUE(Logged("Request Timeout"));
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 2);
  EXPECT_GE(recorder_->Count("account", "authenticate"), 1);
  ASSERT_TRUE(Finish(h));
  EXPECT_EQ(answers, 1);
  runtime_->RunFor(15.0);  // past the first call's late answer
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(GsManager::IsError());
  engine::Time::timeScale(1.0f);
}

TEST_F(RequestGuardTest, OfflineMakesNoCallAndRetriesFromTheAttempt) {
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  int answers = 0;
  auto h = ReadVersions(&answers);
  runtime_->RunFrames(3);
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 0);
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(dlg()->message(), UI("networkError"));
  EXPECT_EQ(ActiveButtons(), std::vector<std::string>{"ok"});
  engine::Reachability::Set(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  Press("ok");
  ASSERT_TRUE(Finish(h));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 1);
  EXPECT_FALSE(GsManager::IsError());
}

TEST_F(RequestGuardTest, FirstNetworkFailureIsRepeatedSilentlyWithRenewalTheSecondAsks) {
  control().AddFault(Fault("version.listVersionModels", FaultKind::NetworkFailure, 2));
  int answers = 0;
  auto h = ReadVersions(&answers);
  runtime_->RunFrames(10);
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 2);
  EXPECT_EQ(recorder_->Count("account", "authenticate"), 1);  // the silent retry renewed the login
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(ActiveButtons(), std::vector<std::string>{"ok"});
  Press("ok");
  ASSERT_TRUE(Finish(h));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 3);
  // Every repetition carried the same request id.
  const std::vector<std::string> ids = recorder_->RequestIds("version", "listVersionModels");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_FALSE(ids[0].empty());
  EXPECT_EQ(ids[1], ids[0]);
  EXPECT_EQ(ids[2], ids[0]);
  EXPECT_EQ(m()->retryCount, 2);
}

TEST_F(RequestGuardTest, AnUnhandledDeclaredErrorRestartsWithContact) {
  auto rule = Fault("version.listVersionModels", FaultKind::Declared);
  rule.code = svc::backend::ErrorCode::notFound;
  control().AddFault(rule);
  int answers = 0;
  ReadVersions(&answers);
  runtime_->RunFrames(5);
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(ActiveButtons(), (std::vector<std::string>{"contact", "ok"}));
  Press("ok");
  runtime_->RunFrames(3);
  EXPECT_FALSE(GsManager::hasInstance());
  EXPECT_EQ(answers, 0);
}

// Requests waiting for the access while another one fails run after the retry; none is dropped
// and the busy count returns to where it was.
TEST_F(RequestGuardTest, RequestsWaitingBehindAFailingOneRunAfterTheRetry) {
  ASSERT_TRUE(Finish(m()->Load()));
  control().AddFault(Fault("dictionary.addEntries", FaultKind::NetworkFailure, 2));
  int added = 0, stored = 0;
  std::function<void(const GsJson&)> onAdded = [&added](const GsJson&) { ++added; };
  std::function<void(const GsJson&)> onStored = [&stored](const GsJson&) { ++stored; };
  auto a = m()->StartTask(m()->dictionary.AddEntries(onAdded, {"tutorial"}));
  auto b = m()->StartTask(m()->formation.SetForm(onStored, "stages", 0, SingleLevelData{}.Export()));
  EXPECT_EQ(m()->busyCount(), 2);
  runtime_->RunFrames(20);
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(m()->busyCount(), 0);
  runtime_->RunFrames(20);  // the waiting request stays waiting while the dialog is up
  EXPECT_EQ(recorder_->Count("formation", "setFormByUserId"), 0);
  Press("ok");
  ASSERT_TRUE(Finish(a));
  ASSERT_TRUE(Finish(b));
  EXPECT_EQ(added, 1);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(recorder_->Count("formation", "setFormByUserId"), 1);
  EXPECT_EQ(m()->busyCount(), 0);
  EXPECT_FALSE(GsManager::IsError());
}

TEST_F(RequestGuardTest, TokenRenewalRunsOnlyWhenNeededAndOnce) {
  ASSERT_TRUE(Run(m()->UpdateToken()));
  EXPECT_EQ(recorder_->Count("account", "authenticate"), 0);  // clean token, sessions connected
  m()->isTokenDirty = true;
  auto a = m()->StartTask(m()->UpdateToken());
  auto b = m()->StartTask(m()->UpdateToken());
  ASSERT_TRUE(Finish(a));
  ASSERT_TRUE(Finish(b));
  EXPECT_EQ(recorder_->Count("account", "authenticate"), 1);
  EXPECT_FALSE(m()->isTokenDirty);
  EXPECT_FALSE(m()->isTokenUpdated);
}

TEST(RequestGuardClassification, ErrorTextsAreToldApartByTheirForm) {
  using svc::backend::BackendError;
  using svc::backend::ErrorCode;
  struct Row {
    const char* name;
    BackendError error;
    bool declared, network;
    const char* code;
  };
  const std::vector<Row> rows = {
      {"declared notFound", BackendError::Declared("account", "authenticate", ErrorCode::notFound), true, false, "notFound"},
      {"declared duplicate", BackendError::Declared("gateway", "setUserId", ErrorCode::duplicate), true, false, "duplicate"},
      {"declared offline", BackendError::Declared("gateway", "sendNotification", ErrorCode::offline), true, false, "offline"},
      {"no connection", BackendError::NoInternet("connection refused"), false, true, nullptr},
      {"server failure", BackendError::RequestFailure("server error", 503), false, true, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GsBase::IsErrorWith(r.error), r.declared);
    EXPECT_EQ(GsBase::IsNetworkError(r.error), r.network);
    for (const char* code : {"notFound", "duplicate", "offline", "require"})
      EXPECT_EQ(GsBase::IsErrorWith(r.error, code), r.code && std::string(r.code) == code) << code;
  }
}

}  // namespace
}  // namespace bctest
