// Stamp sheets against the backend service: a sheet runs once even when its answer is lost and
// the player retries, the exchange's draw reaches the game through the completion and the
// report jobs, and both transports serve the same login and load.
#include "backend_core_test_support.h"
#include "services/backend/backend_server.h"

namespace bctest {
namespace {

class SheetsTest : public BackendCoreTest {
 protected:
  void SetUp() override {
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(LoginAndLoad());
  }
  std::string Issue(const std::string& rate) {
    auto a = Raw("exchange", "exchange", {{"namespaceName", "master"}, {"rateName", rate}, {"count", 1}});
    EXPECT_TRUE(a.ok()) << a.body.dump();
    return a.body.value("StampSheet", std::string());
  }
};

TEST_F(SheetsTest, ALostAnswerRetriedTakesEffectOnce) {
  const std::string sheet = Issue("enter_park_exchange");
  ASSERT_FALSE(sheet.empty());
  control().AddFault(Fault("distributor.runStampSheet", svc::backend::FaultKind::LostAnswer));
  std::vector<std::string> actions;
  std::function<void(const std::vector<GsUtility::StampExecuteResult>&)> onResults =
      [&actions](const std::vector<GsUtility::StampExecuteResult>& results) {
        for (const auto& r : results) actions.push_back(r.action);
      };
  ASSERT_TRUE(Run(m()->utility.ExecuteStampSheets(sheet, true, onResults)));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(recorder_->Count("distributor", "runStampSheet"), 2);
  auto bodies = recorder_->Bodies("distributor", "runStampSheet");
  EXPECT_EQ(bodies[0], bodies[1]);
  EXPECT_EQ(actions, std::vector<std::string>{"Gs2Inventory:AcquireItemSetByUserId"});
  EXPECT_EQ(Owned("Item", "parkTicket"), 1);
}

TEST_F(SheetsTest, AnExchangeDrawReachesTheGameThroughItsSheetAndReports) {
  const std::string sheet = Issue("daily_roulette");
  ASSERT_FALSE(sheet.empty());
  std::vector<GsUtility::StampExecuteResult> got;
  std::function<void(const std::vector<GsUtility::StampExecuteResult>&)> onResults =
      [&got](const std::vector<GsUtility::StampExecuteResult>& results) { got = results; };
  ASSERT_TRUE(Run(m()->utility.ExecuteStampSheets(sheet, true, onResults)));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].action, "Gs2Lottery:DrawByUserId");
  EXPECT_TRUE(got[0].ResultJson()["items"].is_array());
  // The counter increase of the rate comes back as a report job, mapped to its stamp action.
  bool reported = false;
  for (const auto& r : got) reported |= r.action == "Gs2Mission:IncreaseCounterByUserId";
  EXPECT_TRUE(reported);
  // An empty sheet ends at once.
  int calls = 0;
  std::function<void(const GsUtility::StampExecuteResult&)> onResult = [&calls](const GsUtility::StampExecuteResult&) {
    ++calls;
  };
  recorder_->Clear();
  ASSERT_TRUE(Run(m()->utility.ExecuteStampSheet("", true, onResult)));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(recorder_->Count("distributor", "runStampSheet"), 0);
}

// The same login and load over HTTP to the backend server on loopback. Real sockets answer in
// real time, so this one runtime keeps frames to real time.
class HttpBackendTest : public BackendCoreTest {};

TEST_F(HttpBackendTest, LoginAndLoadOverLoopback) {
  HttpBackend http = StartHttpBackend();
  ASSERT_TRUE(http.server);
  ASSERT_NE(MakeManager(), nullptr);
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_TRUE(GsManager::IsReady());
  EXPECT_TRUE(gs2()->IsAccountRegistered());
  EXPECT_FALSE(gs2()->currentEvents.empty());
  // The server runs on the real clock, the device on the test's: the session's exact expiry
  // gave the game the difference.
  const std::int64_t real = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(static_cast<double>(DateString::serverCorrectionTime),
              static_cast<double>(real - engine::Clock::NowUnixMillis()), 60000.0);
  // A declared error keeps its form over HTTP.
  auto rule = Fault("version.listVersionModels", svc::backend::FaultKind::Declared);
  rule.code = svc::backend::ErrorCode::notFound;
  http.service->control().AddFault(rule);
  m()->StartTask(m()->version.ListVersionModels({}));
  ASSERT_TRUE(runtime_->RunUntil([&] { return DialogShown(); }, 10.0));
  EXPECT_EQ(ActiveButtons(), (std::vector<std::string>{"contact", "ok"}));
  DestroyManager();
  GsBackendConnection::Reset();
  http.server->Stop();
}

// Frames as fast as possible (`play --backend` without --paced) run 30 s of game time in a
// fraction of a real second: a server that takes a real second to answer is still waited for.
TEST_F(HttpBackendTest, FramesFasterThanRealTimeStillWaitForTheServer) {
  HttpBackend http = StartHttpBackend();
  ASSERT_TRUE(http.server);
  runtime_.reset();
  runtime_ = std::make_unique<engine::Runtime>(engine::Runtime::Options{1.0 / 60.0, false});
  // As in the binary against a server: the device's clock is the wall's, the frames' is not.
  engine::Clock::UseReal();
  ASSERT_NE(MakeManager(), nullptr);
  // The frames race a server that answers in wall time, so the waits here are bounded in real
  // time only, as a safety: 120 s of frames can pass before a loaded machine answers a login.
  auto finishInRealTime = [this](const engine::RoutineHandle& h) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (h.running() && std::chrono::steady_clock::now() < giveUp) runtime_->RunFrames(1);
    return !h.running();
  };
  ASSERT_TRUE(finishInRealTime(m()->Login()));
  ASSERT_FALSE(GsManager::IsError());
  auto rule = Fault("version.listVersionModels", svc::backend::FaultKind::Delay);
  // Long enough in wall time for the frames to pass the 30 s timeout of game time even on a
  // loaded machine (1,800 frames).
  rule.seconds = 4.0;
  http.service->control().AddFault(rule);
  int answers = 0;
  std::function<void(const GsJson&)> count = [&answers](const GsJson&) { ++answers; };
  // The answer comes after 4 s.
  EXPECT_TRUE(finishInRealTime(m()->StartTask(m()->version.ListVersionModels(count))));
  EXPECT_GT(engine::Time::unscaledTimeAsDouble(), 30.0) << "the frames outran the server";
  EXPECT_FALSE(Logged("Request Timeout"));
  EXPECT_FALSE(DialogShown());
  EXPECT_EQ(answers, 1);
  DestroyManager();
  GsBackendConnection::Reset();
  http.server->Stop();
}

}  // namespace
}  // namespace bctest
