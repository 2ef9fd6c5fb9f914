// Start-up against the backend service: the login's and the load's progress values, the
// version and maintenance gate, the hourly re-check, one-time flags, and what the load stores.
#include "tests/game/backend/core/backend_core_test_support.h"

namespace bctest {
namespace {

class StartupTest : public BackendCoreTest {
 protected:
  void SetUp() override { ASSERT_NE(MakeManager(), nullptr); }
  void SetBuild(int major, int minor, int micro) {
    m()->setting().buildVersion = GsSetting::Version{major, minor, micro};
  }
  // Logs the account in, then runs the version check alone. The answer arrives in the returned
  // value when the check ends, which behind a dialog is after this returns.
  const std::optional<bool>& Check(bool warning) {
    std::function<void(float)> none;
    EXPECT_TRUE(Run(m()->LoginServer(none)));
    passed_.reset();
    std::function<void(const GsVersion::VersionResult&)> onResult = [this](const GsVersion::VersionResult& r) {
      passed_ = r.versionPassed;
    };
    check_ = m()->StartTask(m()->version.CheckServerVersion(onResult, warning));
    runtime_->RunFrames(5);
    return passed_;
  }
  engine::RoutineHandle check_;
  std::optional<bool> passed_;
};

TEST_F(StartupTest, LoginAndLoadReportTheirStepsInOrder) {
  std::vector<float> progress;
  auto token = m()->onProgress.Add([&progress](float p) { progress.push_back(p); });
  ASSERT_TRUE(Finish(m()->Login()));
  const std::vector<float> login = {0.0f, 0.2f, (1 + 1.0f / 3) / 5, (1 + 2.0f / 3) / 5, 0.4f, 0.6f, 0.8f, 1.0f};
  ASSERT_EQ(progress.size(), login.size());
  for (std::size_t i = 0; i < login.size(); ++i) EXPECT_NEAR(progress[i], login[i], 1e-5) << i;
  EXPECT_TRUE(m()->isVisibleAcess);
  EXPECT_FALSE(GsManager::IsReady());
  // The job scripts and the flags were read at login.
  ASSERT_NE(GsJob::scriptList(), nullptr);
  EXPECT_GE(GsJob::scriptList()->size(), 8u);

  progress.clear();
  ASSERT_TRUE(Finish(m()->Load()));
  m()->onProgress.Remove(token);
  ASSERT_EQ(progress.size(), 17u);
  for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_NEAR(progress[i], static_cast<float>(i) / 16, 1e-5) << i;
  EXPECT_TRUE(GsManager::IsReady());
  EXPECT_TRUE(m()->isVisibleAcess);
  // The load stored what the data now reflects.
  EXPECT_EQ(gs2()->localVersion, m()->setting().localVersion);
  EXPECT_EQ(gs2()->masterVersion, m()->version.versionData.masterVersion);
  EXPECT_EQ(gs2()->userDataVersion, m()->version.versionData.userDataVersion);
  EXPECT_FALSE(gs2()->isMasterDirty());
  EXPECT_FALSE(gs2()->isDataDirty());
  EXPECT_FALSE(gs2()->currentEvents.empty());

  // A later start with unchanged versions reads neither the scripts nor the schedule again.
  RestartGame();
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(recorder_->Count("script", "describeScripts"), 0);
  EXPECT_EQ(recorder_->Count("schedule", "describeEvents"), 0);
  EXPECT_EQ(recorder_->Count("dictionary", "listEntries"), 0);
  // A changed user-data version makes the login re-read the flags and the load the forms.
  control().SetUserDataVersion(9);
  RestartGame();
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(recorder_->Count("dictionary", "listEntries"), 1);
  EXPECT_EQ(recorder_->Count("formation", "getForm"), 2);
  EXPECT_EQ(gs2()->userDataVersion, 9);
}

// The load raises onPhotonRegionDirty when the region list is new; the networking layer, which
// the game links, takes it and forgets the best region it stored.
TEST_F(StartupTest, ANewRegionListMakesTheNetworkingForgetItsBestRegion) {
  constexpr const char* kBestRegion = "net.bestRegion";
  engine::Preferences::SetString(kBestRegion, "us|jp,us");
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_FALSE(engine::Preferences::HasKey(kBestRegion)) << "a first load brings the region list";
  engine::Preferences::SetString(kBestRegion, "us|jp,us");
  RestartGame();
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_TRUE(engine::Preferences::HasKey(kBestRegion)) << "the same list keeps the stored choice";
}

TEST_F(StartupTest, BuildVersionGate) {
  struct Row {
    const char* name;
    int major, minor, micro;
    bool warning;
    const char* dialog;  // message key, or nullptr
    const char* answer;
    bool passed;
  };
  // The seeded gate: error 0.9.0, warning 0.9.5.
  const std::vector<Row> rows = {
      {"at the error version", 0, 9, 0, true, "newVersion_errorMsg", "no", false},
      {"in the warning range at login, skipped", 0, 9, 5, true, "newVersion_warningMsg", "no", true},
      {"in the warning range, to the store", 0, 9, 5, true, "newVersion_warningMsg", "yes", false},
      {"in the warning range, hourly re-check", 0, 9, 5, false, nullptr, nullptr, true},
      {"current", 1, 0, 0, true, nullptr, nullptr, true},
      {"no build version", 0, 0, 0, true, "newVersion_errorMsg", "yes", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    engine::Application::ResetState();
    if (!m()) {
      ASSERT_NE(MakeManager(), nullptr);
    }
    SetBuild(r.major, r.minor, r.micro);
    std::vector<std::string> urls;
    auto token = GsManager::onOpenURL().Add([&urls](const std::string& u) { urls.push_back(u); });
    const std::optional<bool>& passed = Check(r.warning);
    if (r.dialog) {
      ASSERT_TRUE(DialogShown());
      EXPECT_EQ(dlg()->message(), UI(r.dialog));
      EXPECT_EQ(ActiveButtons(), (std::vector<std::string>{"yes", "no"}));
      EXPECT_FALSE(passed.has_value());
      Press(r.answer);
      runtime_->RunFrames(3);
      ASSERT_TRUE(Finish(check_));
    }
    GsManager::onOpenURL().Remove(token);
    EXPECT_EQ(passed, std::optional<bool>(r.passed));
    EXPECT_EQ(!urls.empty(), r.answer && std::string(r.answer) == "yes");
    if (!urls.empty()) {
      EXPECT_NE(urls[0].find("?id="), std::string::npos);
    }
    EXPECT_EQ(engine::Application::isQuitRequested(), !r.passed);
    DestroyManager();
  }
}

TEST_F(StartupTest, MaintenanceStopsTheLoginWithItsMessage) {
  control().SetMaintenance(true);
  ASSERT_TRUE(Finish(m()->Login()));
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(dlg()->message(), "The park is closed for maintenance. Please come back soon.");
  EXPECT_FALSE(m()->isVisibleAcess);
  EXPECT_FALSE(GsManager::IsReady());
  EXPECT_EQ(recorder_->Count("script", "describeScripts"), 0);
  Press("ok");
  runtime_->RunFrames(3);
  EXPECT_FALSE(GsManager::hasInstance());  // back to the title
}

TEST_F(StartupTest, HourlyReCheckAsksOnlyWhenAnHourPassed) {
  ASSERT_TRUE(LoginAndLoad());
  recorder_->Clear();
  int updated = 0;
  std::function<void()> onUpdated = [&updated] { ++updated; };
  ASSERT_TRUE(Run(m()->version.CheckUpdateVersion(onUpdated)));
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 0);
  SetNow(kStart + 3601 * 1000);
  ASSERT_TRUE(Run(m()->version.CheckUpdateVersion(onUpdated)));
  EXPECT_EQ(recorder_->Count("version", "listVersionModels"), 1);
  EXPECT_EQ(updated, 0);  // nothing changed
  // New user data on the backend: the player is told and the game restarts.
  control().SetUserDataVersion(12);
  SetNow(kStart + 7300 * 1000);
  m()->StartTask(m()->version.CheckUpdateVersion(onUpdated));
  runtime_->RunFrames(5);
  EXPECT_EQ(updated, 1);
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(dlg()->message(), UI("updateVersion_msg"));
}

TEST_F(StartupTest, TheChatKeyIsNeverLoggedOrSaved) {
  ASSERT_TRUE(LoginAndLoad());
  const std::string key = GsVersion::settings().gptApiKey;
  ASSERT_FALSE(key.empty());
  EXPECT_FALSE(Logged(key));
  EXPECT_EQ(RecordJson::ToText(*gs2()).find(key), std::string::npos);
  EXPECT_EQ(GsVersion::settings().gptModelName, "parkparty-staff-1");
}

TEST_F(StartupTest, FlagsAreSentOnce) {
  ASSERT_TRUE(LoginAndLoad());
  recorder_->Clear();
  auto* sender = engine::SceneObject::Create("Flag")->AddComponent<GsFlagSender>();
  sender->entryName = "tutorial";
  int completed = 0;
  sender->onComplated.Add([&completed] { ++completed; });
  EXPECT_FALSE(sender->IsComplated());
  ASSERT_TRUE(Finish(sender->SendEntry()));
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(sender->IsComplated());
  EXPECT_EQ(recorder_->Count("dictionary", "addEntries"), 1);
  EXPECT_EQ(recorder_->Bodies("dictionary", "addEntries")[0],
            R"({"namespaceName":"master","userId":")" + gs2()->userId() + R"(","entryModelNames":["tutorial"]})");
  // Recorded: raised in the same call, nothing sent.
  EXPECT_FALSE(sender->SendEntry());
  EXPECT_EQ(completed, 2);
  EXPECT_EQ(recorder_->Count("dictionary", "addEntries"), 1);
  EXPECT_EQ(m()->busyCount(), 0);
}

TEST_F(StartupTest, AFormNeverWrittenReadsAsEmptyWhateverTheBackendSays) {
  ASSERT_TRUE(Finish(m()->Login()));
  gs2()->localVersion = 1;  // not a new player: the load reads the forms
  gs2()->userDataVersion = 0;
  auto rule = Fault("formation.getForm", svc::backend::FaultKind::Declared, 2);
  rule.code = svc::backend::ErrorCode::notFound;
  control().AddFault(rule);
  ASSERT_TRUE(Finish(m()->Load()));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_FALSE(DialogShown());
  EXPECT_TRUE(GsManager::IsReady());
  EXPECT_TRUE(gs2()->singleClearData.levels.empty());
}

}  // namespace
}  // namespace bctest
