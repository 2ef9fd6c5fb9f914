// The backend manager's start-up sequences: the login (client, account, version and
// maintenance, job scripts, one-time flags) and the load (every service wrapper in a fixed
// order, then the versions the data now reflects).
#include "engine/core/log.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_experience.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/core/gs_mission.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

namespace {

// Runs start-up as coroutines that await one step at a time and test isError() after the backend
// calls, so a later step can build on what the earlier ones fetched. Both sequences report through
// the shared count_ and maxCount_ and reset them on entry, so they must follow each other, not
// overlap. The login has to come first, because the load's wrappers need its client and session
// and the version data. A finished load stores the versions it reached in UserGs2, saves them and
// sets _isReady.
bool UserDataReady() {
  UserManager* m = UserManager::instance();
  return m && m->isReady();
}

}  // namespace

engine::RoutineHandle GsManager::Login() { return StartTask(LoginAndCheckServer()); }
engine::RoutineHandle GsManager::Load() { return StartTask(LoadServer()); }
engine::RoutineHandle GsManager::Logout() { return StartTask(account.Finalize()); }

engine::Routine GsManager::AutoLogin() {
  co_await LoginAndCheckServer();
  // An error still pending after the login skips the load.
  if (isError()) co_return;
  co_await LoadServer();
}

engine::Routine GsManager::LoginAndCheckServer() {
  engine::Log::Info("GsManager.LoginAndCheckServer");
  count_ = 0;
  maxCount_ = 5;
  SetProgress(count_, maxCount_);
  // Polls until a UserManager exists and is ready, because later steps read and write the saved
  // user records.
  engine::Until ready{UserDataReady};
  co_await ready;
  isVisibleAcess = false;
  // The two mission wrappers work on the saved mission records (GsMission::missionData reads
  // UserGs2::masterMission and UserGs2::singleMission).
  co_await LoadAudio();
  if (isError()) co_return;

  count_ = 1;
  SetProgress(count_, maxCount_);
  // Passes the account's part progress on as the rate within step 1. LoginServer reports 1/3 and
  // then 2/3, while count_ stays at 1.
  std::function<void(float)> accountProgress = [this](float p) { SetProgress(count_, maxCount_, p); };
  co_await LoginServer(accountProgress);
  if (isError()) co_return;

  count_ = 2;
  SetProgress(count_, maxCount_);
  // Starts as false, so the login also ends here when the check finishes without calling back. The
  // callback shares ownership of the flag instead of pointing into this coroutine.
  auto passed = std::make_shared<bool>(false);
  std::function<void(const GsVersion::VersionResult&)> onChecked = [passed](const GsVersion::VersionResult& r) {
    *passed = r.versionPassed;
  };
  co_await version.CheckServerVersion(onChecked, true);
  if (isError() || !*passed) co_return;

  count_ = 3;
  SetProgress(count_, maxCount_);
  co_await job.Initalize();
  if (isError()) co_return;

  count_ = 4;
  SetProgress(count_, maxCount_);
  co_await dictionary.Initalize();
  if (isError()) co_return;

  count_ = 5;
  SetProgress(count_, maxCount_);
  co_await engine::Seconds{0.3};
  isVisibleAcess = true;
}

// Waits for the user data itself, since the token renewal enters here without LoginAndCheckServer.
// An empty progress function is allowed.
engine::Routine GsManager::LoginServer(std::function<void(float)> progress) {
  engine::Until ready{UserDataReady};
  co_await ready;
  int steps = 0;
  constexpr int maxSteps = 3;
  // The cast keeps the fraction: step 1 of 3 gives about 0.33, where integer division would give
  // 0.
  auto report = [&progress, &steps] {
    if (progress) progress(static_cast<float>(steps) / maxSteps);
  };

  // Only a manager without a client takes the full initialisation, which delivers the profile to
  // SetProfile. A later login, such as a token renewal, goes through Reopen.
  if (!gs2) {
    std::function<void(const GsAccount::Profile&)> onProfile = [this](const GsAccount::Profile& p) { SetProfile(p); };
    co_await account.Initalize(onProfile);
  } else {
    co_await account.Reopen();
  }
  if (isError()) co_return;

  steps = 1;
  report();
  std::function<void(const svc::backend::Session&)> onSession = [this](const svc::backend::Session& s) {
    SetSession(s);
  };
  co_await account.CreateAndLogin(onSession);
  if (isError()) co_return;

  steps = 2;
  report();
  co_await account.SetUserId();
  if (isError()) co_return;

  // The hook is empty without the services library, and calling an empty std::function would
  // throw.
  if (serviceWrappers().pushToken) co_await serviceWrappers().pushToken(*this);
}

engine::Routine GsManager::LoadService(ServiceStep step) {
  if (serviceWrappers().load) co_await serviceWrappers().load(*this, step);
}

engine::Routine GsManager::LoadServer() {
  engine::Log::Info("GsManager.LoadServer");
  isVisibleAcess = false;
  count_ = 0;
  maxCount_ = 16;
  // Cleared for each load, so a next-day signal from an earlier load cannot count a second daily
  // login.
  nextDay_ = false;
  SetProgress(count_, maxCount_);
  UserGs2* gs2User = UserGs2::instance();
  if (gs2User && gs2User->isMasterDirty()) engine::Log::Info("GS Master更新");
  if (gs2User && gs2User->isDataDirty()) engine::Log::Info("GS UserData更新");

  // The thirteen wrapper initialisations in their fixed order; those of game/backend/services
  // run through serviceWrappers().load (without that library their steps only count).
  auto step = [this] {
    // The fourteen calls of step() bring count_ to 14. Steps 15 and 16 are set directly below,
    // which makes up maxCount_.
    ++count_;
    SetProgress(count_, maxCount_);
  };
  step();  // 1: friends
  co_await LoadService(ServiceStep::Friends);
  if (isError()) co_return;
  step();  // 2: schedule
  co_await schedule.Initalize();
  if (isError()) co_return;
  step();  // 3: limits (their next-day callback sets nextDay_)
  {
    // Has to run before step 14, which reads nextDay_ to decide whether a daily login is counted.
    std::function<void()> onNextDay = [this] { nextDay_ = true; };
    co_await limit->Initalize(onNextDay);
    if (isError()) co_return;
  }
  step();  // 4: inventory
  co_await LoadService(ServiceStep::Inventory);
  if (isError()) co_return;
  step();  // 5: formation
  co_await formation.Initalize();
  if (isError()) co_return;
  step();  // 6: missions of "master"
  co_await mission->Initalize();
  if (isError()) co_return;
  step();  // 7: missions of "single"
  co_await singleMission->Initalize();
  if (isError()) co_return;
  step();  // 8: showcase
  co_await LoadService(ServiceStep::Showcase);
  if (isError()) co_return;
  step();  // 9: experience
  co_await experience->Initalize();
  if (isError()) co_return;
  step();  // 10: wallet
  co_await LoadService(ServiceStep::Wallet);
  if (isError()) co_return;
  step();  // 11: lottery
  co_await LoadService(ServiceStep::Lottery);
  if (isError()) co_return;
  step();  // 12: mail
  co_await LoadService(ServiceStep::Mail);
  if (isError()) co_return;
  step();  // 13: exchange
  co_await LoadService(ServiceStep::Exchange);
  if (isError()) co_return;
  step();  // 14: the daily login
  co_await UpdateMissionCounter(nextDay_);
  if (isError()) co_return;

  count_ = 15;
  SetProgress(count_, maxCount_);
  // Fetched again, because the pointer taken at the start is many waits old.
  gs2User = UserGs2::instance();
  if (gs2User) {
    if (gs2User->isPhotonRegionDirty()) onPhotonRegionDirty().Invoke();
    gs2User->localVersion = setting().localVersion;
    // The new version is recorded only after every step has passed. A load stopped by an error
    // returns earlier and leaves the old version in place.
    if (gs2User->isMasterDirty()) {
      gs2User->masterVersion = version.versionData.masterVersion;
      gs2User->SetDirty();
    }
    if (gs2User->isDataDirty()) {
      gs2User->userDataVersion = version.versionData.userDataVersion;
      gs2User->isTakeover = false;
      gs2User->SetDirty();
    }
    if (gs2User->isErrorRetry()) {
      gs2User->isErrorRetry(false);
      gs2User->SetDirty();
    }
    if (!gs2User->versions.Equals(&version.versionData.versions)) {
      gs2User->versions = version.versionData.versions;
      gs2User->SetDirty();
    }
    // One save covers all the changes made above.
    if (UserManager* m = UserManager::instance()) m->Save();
  }

  count_ = 16;
  SetProgress(count_, maxCount_);
  co_await engine::Seconds{0.3};
  engine::Log::Info("GS2 初期アクセス完了");
  isVisibleAcess = true;
  _isReady = true;
  isFocused = false;
}

// Adds one login at most per load, and nothing when the limits reported no new day.
engine::Routine GsManager::UpdateMissionCounter(bool isNextDay) {
  if (!isNextDay) co_return;
  co_await job.AddMissionCounter(GsSetting::missionCounterName_DailyLoginCount, 1);
}
