/*
 * Holds the game's connection to the backend and decides what happens when it fails. Login hands
 * over a profile and a session, from which the client is built and the server clock correction is
 * set; Update then pumps the client and passes push messages on each frame. A failure goes through
 * OnErrorMessage, which freezes the busy count, retries silently or asks the player, and ends in a
 * retry, a return to the title, or quitting. Restart, Reload and Quit share the leaving_ flag, so
 * only the first of them starts its leaving routine.
 */
#include "game/backend/core/gs_manager.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/platform/application.h"
#include "engine/platform/clock.h"
#include "engine/text/format.h"
#include "game/backend/core/gs_experience.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/core/gs_mission.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/date_string.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/message_dialog.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"

ENGINE_REGISTER_COMPONENT(GsManager, "GsManager");

GsManager::GsManager()
    : mission(&GsMission::instance()),
      singleMission(&GsMission::instanceSingle()),
      limit(&GsLimit::instance()),
      experience(&GsExperience::instance()) {
  // Runs last, when the service pointers above are already set.
  if (serviceWrappers().make) serviceWrappers().make(*this);
}

GsManager::ServiceWrappers& GsManager::serviceWrappers() {
  // Built at the first call, so a hook can be set during static initialisation whichever source
  // file is initialised first.
  static ServiceWrappers wrappers;
  return wrappers;
}

engine::Event<const std::string&>& GsManager::onOpenURL() { return engine::Application::urlOpened(); }

void GsManager::OpenURL(const std::string& url) { engine::Application::OpenURL(url); }

std::string GsManager::EscapeUriData(std::string_view text) {
  std::string out;
  // Works byte by byte, so a multi-byte UTF-8 character becomes several escapes: E3 81 82 gives
  // %E3%81%82. The unsigned type matters, since a negative char would be printed as a longer hex
  // number and cut by the buffer.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      // One percent sign, two hex digits and the closing zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// ---- derived state ----------------------------------------------------------------------------

bool GsManager::IsError() { return hasInstance() && instance()->isError(); }
// Like its neighbours, checks hasInstance first, so asking before the manager exists or after it
// is gone gives false.
bool GsManager::IsReady() { return hasInstance() && instance()->_isReady; }
bool GsManager::IsBusy() { return hasInstance() && instance()->busyCount_ > 0; }
bool GsManager::IsOnline() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}
std::string GsManager::RoomTicket(const std::string& userId) {
  return hasInstance() ? instance()->roomTicket_.TicketFor(userId, DateString::NowServerTime()) : std::string();
}
bool GsManager::isErrorDisplayed() const {
  MessageDialog* dlg = messageDlg.get();
  return dlg && dlg->gameObject()->activeSelf();
}

// ---- lifecycle --------------------------------------------------------------------------------

void GsManager::Awake() {
  SingletonBehaviour::Awake();
  // The base Awake settles which object is the instance; a second one stops here and leaves the
  // settings alone.
  if (!isThisInstanced()) return;
  const bool debug = DebugObject::IsDebugServer();
  GsSetting* off = debug ? settingMaster.get() : settingDebug.get();
  GsSetting* on = debug ? settingDebug.get() : settingMaster.get();
  // The unused setting is switched off before the chosen one is enabled, so the chosen one is the
  // last to act.
  if (off) off->gameObject()->SetActive(false);
  if (on) {
    // Enabling makes it the instance, also when it was active already.
    on->gameObject()->SetActive(true);
    on->OnEnable();
  }
  if (serviceWrappers().awake) serviceWrappers().awake(*this);
  RefreshAccessIndicator();
}

void GsManager::Start() {
  if (!isThisInstanced()) return;
  if (silenceLog) engine::Log::SetConsoleEnabled(false);
  if (autoLogin) StartTask(AutoLogin());
}

void GsManager::Update() {
  if (!isThisInstanced()) return;
  // Pumped before the inbox is drained below, so messages the push handler stores during this call
  // go out in the same frame.
  if (gs2) gs2->Pump();
  if (gs2 && session) roomTicket_.Update(gs2.get(), session, setting().accountNamespaceName, DateString::NowServerTime());
  if (serviceWrappers().update) serviceWrappers().update();
  for (const PushMessage& m : pushInbox_->Drain()) {
    engine::Log::Info("OnNotificationMessage:" + m.issuer + ", " + m.subject);
    onNotificationMessage.Invoke(m);
  }
}

void GsManager::OnDestroy() {
  // Read before the base call so that the answer does not depend on what that call does to the
  // registration. A duplicate must not tear anything down.
  const bool registered = isThisInstanced();
  SingletonBehaviour::OnDestroy();
  if (!registered) return;
  roomTicket_.Clear();
  // The custom client was built on a reference to gs2, so it has to go first.
  gs2Custom.reset();
  gs2.reset();
}

void GsManager::OnApplicationFocus(bool hasFocus) {
  // Only gaining focus is recorded here; losing it does not clear the flag.
  if (hasFocus) isFocused = true;
}

void GsManager::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("autoLogin", autoLogin)("messageDlg", messageDlg)("accessDlg", accessDlg);
  v("settingMaster", settingMaster)("settingDebug", settingDebug)("silenceLog", silenceLog);
  v("supportMailAddress", supportMailAddress);
}

// ---- tasks ------------------------------------------------------------------------------------

engine::Routine GsManager::RunTask(engine::Routine task, std::function<void()> onComplated) {
  co_await task;
  // Called when the task ends, also when it ended with the manager in the error state; callers
  // that care must check isError themselves.
  if (onComplated) onComplated();
}

engine::RoutineHandle GsManager::StartTask(engine::Routine task, std::function<void()> onComplated) {
  return StartRoutine(RunTask(std::move(task), std::move(onComplated)));
}

void GsManager::StopTask(const engine::RoutineHandle& handle) { StopRoutine(handle); }

// ---- busy count -------------------------------------------------------------------------------

void GsManager::busyCount(int value) {
  // While an error is pending the count stays at the 0 set by OnErrorMessage. Routines that finish
  // in the meantime must not disturb it, as the saved count is put back when the error is
  // answered.
  if (isError()) return;
  busyCount_ = value;
  RefreshAccessIndicator();
}

void GsManager::RefreshAccessIndicator() {
  // More decrements than increments would otherwise hide the indicator for later requests too.
  if (busyCount_ < 0) busyCount_ = 0;
  if (engine::SceneObject* indicator = accessDlg.get())
    indicator->SetActive(isVisibleAcess && busyCount_ > 0 && !SceneLoadingManager::isLoading());
}

// ---- errors -----------------------------------------------------------------------------------

void GsManager::OnErrorMessage(const std::string& text, const std::optional<std::string>& assertMsg,
                               ErrorAction errorAction, std::function<void()> onDone) {
  // Saved before the reset below, so that a retry or a dismissed error can restore the count the
  // interrupted work relies on.
  const int busyBack = busyCount_;
  latestError = text;
  busyCount_ = 0;
  RefreshAccessIndicator();
  // The same dialog serves each error, so labels such as "retry" from the last one have to be
  // undone first.
  ResetErrorButtons();
  engine::Log::Warning("GsManager.OnErrorMessage > " + text);

  MessageDialog* dlg = messageDlg.get();
  if (errorAction == ErrorAction::Retry) {
    // The first failure while online is retried without a dialog. That raises retryCount to 1, so
    // unless the count is reset the next two failures offer a single retry button and the one
    // after them, at 3, also offers the title. When offline, even the first failure shows the
    // dialog.
    if (retryCount == 0 && IsOnline()) {
      OnRetry(busyBack);
      if (onDone) onDone();
      return;
    }
    if (dlg) {
      // With an assert message the player can write to support and may leave for the title at
      // once, whatever the retry count.
      if (assertMsg) {
        dlg->SetActiveButtons({"contact", "yes", "no"});
        dlg->SetButtonTextKey("yes", "retry");
        dlg->SetButtonTextKey("no", "toTitle");
      } else if (retryCount < 3) {
        dlg->SetActiveButtons({"ok"});
        dlg->SetButtonTextKey("ok", "retry");
      } else {
        dlg->SetActiveButtons({"yes", "no"});
        dlg->SetButtonTextKey("yes", "retry");
        dlg->SetButtonTextKey("no", "toTitle");
      }
    }
  } else if (dlg && assertMsg) {
    dlg->SetActiveButtons({"contact", "ok"});
  }
  // Without a dialog nobody can answer: latestError stays set, the busy count stays 0 and onDone
  // is not called.
  if (!dlg) {
    engine::Log::Error("GsManager.OnErrorMessage > no error dialog; the error stays pending");
    return;
  }
  dlg->message(text);
  dlg->Display([this, assertMsg, errorAction, busyBack, onDone](const std::string& button) {
    return OnAnswer(button, assertMsg, errorAction, busyBack, onDone);
  });
}

// Returns true when the button settled the error, false when the error is still pending and onDone
// has not run.
bool GsManager::OnAnswer(const std::string& button, const std::optional<std::string>& assertMsg,
                         ErrorAction errorAction, int busyBack, const std::function<void()>& onDone) {
  if (button == "contact") {
    // Opening the mail settles nothing, so the player still has to pick one of the other buttons.
    SendErrorMail(assertMsg.value_or(std::string()));
    return false;
  }
  if (button != "ok" && button != "yes" && button != "no") return false;
  switch (errorAction) {
    case ErrorAction::Retry:
      // "ok" and "yes" both mean retry, as the dialog shows one or the other. An error with an
      // assert message also has the user data reloaded on the way to the title.
      if (button == "no") Restart(assertMsg.has_value());
      else OnRetry(busyBack);
      break;
    case ErrorAction::Quit: Quit(); break;
    case ErrorAction::Restart: Restart(assertMsg.has_value()); break;
    case ErrorAction::None:
      // Has to be cleared before the next line, because the busyCount setter ignores its value
      // while an error is pending.
      latestError.reset();
      busyCount(busyBack);
      break;
  }
  if (onDone) onDone();
  return true;
}

void GsManager::OnRetry(int busyBack) {
  // Counted before the work is tried again; OnErrorMessage picks its buttons by this number. The
  // busy count is then written directly, without the setter's error check.
  ++retryCount;
  latestError.reset();
  busyCount_ = busyBack;
  RefreshAccessIndicator();
  engine::Log::Info(engine::text::Format("GsManager:OnRetry > {0}", retryCount));
}

void GsManager::ResetErrorButtons() {
  MessageDialog* dlg = messageDlg.get();
  if (!dlg) return;
  dlg->SetButtonTextKey("yes", "yes");
  dlg->SetButtonTextKey("no", "no");
  dlg->SetButtonTextKey("ok", "ok");
  dlg->SetActiveButtons({"ok"});
}

void GsManager::SendErrorMail(const std::string& errorMsg) {
  UserGs2* gs2User = UserGs2::instance();
  UserInfo* info = UserInfo::instance();
  const std::string subject = LocalizationString::GetUIText("contactMailError");
  const std::string body = engine::text::Format(
      LocalizationString::GetUIText("contactMailBodyError"), gs2User ? gs2User->userId() : std::string(),
      info ? info->displayedPlayerName() : std::string(), engine::Application::version(), std::string("headless"),
      engine::Application::platform(), errorMsg);
  // Subject and body are escaped because a raw "&" or line break in the translated text or error
  // message would end the field early.
  OpenURL("mailto:" + supportMailAddress + "?subject=" + EscapeUriData(subject) + "&body=" + EscapeUriData(body));
}

// ---- leaving ----------------------------------------------------------------------------------

engine::Event<>& GsManager::onLeaveRoom() {
  static engine::Event<> leaving;
  return leaving;
}

void GsManager::LeaveRoom() { onLeaveRoom().Invoke(); }

engine::Event<>& GsManager::onPhotonRegionDirty() {
  static engine::Event<> dirty;
  return dirty;
}

void GsManager::Restart(bool reloadUserData, bool isError) {
  (void)isError;
  // Several errors may ask for a restart at once; the first one wins and later calls change
  // nothing.
  if (leaving_) return;
  leaving_ = true;
  LeaveRoom();
  if (reloadUserData) {
    if (UserGs2* gs2User = UserGs2::instance()) {
      // Keeps whether the manager was ready when the error struck, to be saved with the record.
      gs2User->isErrorRetry(IsReady());
      // The zeroed version makes the stored copy count as outdated. It must be saved before
      // UserManager is destroyed below, or the change is lost.
      gs2User->userDataVersion = 0;
      gs2User->SetDirty();
      if (UserManager* m = UserManager::instance()) m->SaveLocal();
    }
  }
  if (UserManager::hasInstance()) UserManager::Destroy();
  StartRoutine(ToTitle());
}

void GsManager::Reload() {
  if (UserManager::hasInstance()) {
    if (UserGs2* gs2User = UserGs2::instance()) {
      // Unlike Restart, this resets the master data version as well. It is done and saved even
      // when a departure is already under way; only the routine below is held back by leaving_.
      gs2User->masterVersion = 0;
      gs2User->userDataVersion = 0;
      gs2User->SetDirty();
    }
    if (UserManager* m = UserManager::instance()) m->SaveLocal();
    UserManager::Destroy();
  }
  if (leaving_) return;
  leaving_ = true;
  StartRoutine(ToTitle());
}

engine::Routine GsManager::ToTitle() {
  // Awaited before the destroy, since account belongs to this manager. After the destroy there
  // must be no further co_await, because this routine runs on the object being destroyed.
  co_await account.Finalize();
  engine::Destroy(gameObject());
  if (SceneLoadingManager* loading = SceneLoadingManager::instance()) loading->ResetFadingLock();
  SceneLoader::LoadScene(SceneNames::_title, 0.0f, {});
}

void GsManager::Quit() {
  if (leaving_) return;
  leaving_ = true;
  LeaveRoom();
  StartRoutine(QuitRoutine());
}

engine::Routine GsManager::QuitRoutine() {
  co_await account.Finalize();
  engine::Application::Quit();
}

// ---- login token and session ------------------------------------------------------------------

engine::Routine GsManager::UpdateToken() {
  // Despite its name the flag is true only while a login is running. A second caller returns at
  // once and does not wait for that login to finish.
  if (isTokenUpdated) co_return;
  // A login is needed when the token is marked dirty, no client exists yet, or either of the two
  // connections has dropped.
  if (!isTokenDirty && gs2 && !gs2->restDisconnected() && !gs2->pushDisconnected()) co_return;
  isTokenUpdated = true;
  co_await account.Finalize();
  std::function<void(float)> noProgress;
  co_await LoginServer(noProgress);
  isTokenUpdated = false;
  // After a failed login the dirty mark stays, so the next call tries again.
  if (!isError()) isTokenDirty = false;
}

void GsManager::SetProfile(const GsAccount::Profile& profile) {
  // Released before gs2 is replaced, as it refers to the old client.
  gs2Custom.reset();
  gs2 = std::make_unique<svc::backend::Client>(profile.transport, profile.options);
  gs2Custom = std::make_unique<CustomClient>(*gs2);
  // The handler holds its own share of the inbox instead of this manager, so the inbox lives as
  // long as either needs it.
  std::shared_ptr<svc::backend::PushInbox> inbox = pushInbox_;
  gs2->SetPushHandler([inbox](const PushMessage& m) { inbox->Push(m); });
  // Comes after the handler is set, so that no push message arrives without a receiver.
  gs2->EnablePush();
}

void GsManager::SetSession(const svc::backend::Session& newSession) {
  session = newSession;
  // A session lives exactly one hour from its issue on the server clock, so its expiry tells
  // how far this device's clock is off.
  const std::int64_t error = newSession.expiresAt - (engine::Clock::NowUnixMillis() + 3600000);
  engine::Log::Info(engine::text::Format("時刻誤差 {0}s", error / 1000));
  // If the session expires 3605000 ms after the device's present time, error is 5000: the device
  // is 5 s behind and that is the correction. A difference under one second either way, such as
  // 400 ms, is taken as request delay and gives 0.
  DateString::serverCorrectionTime = (error > -1000 && error < 1000) ? 0 : error;
}

void GsManager::SetProgress(int count, int max, float rate) {
  if (max <= 0) return;
  // Step count of max plus the part of that step already done: count 2, max 4 and rate 0.5 give
  // 0.5 + 0.125 = 0.625.
  onProgress.Invoke(static_cast<float>(count) / static_cast<float>(max) + rate / static_cast<float>(max));
}

engine::Routine GsManager::LoadAudio() {
  // An audio manager left from an earlier login is kept, so going back to the title does not
  // create a second one.
  if (AudioManager::instance()) co_return;
  engine::Log::Info("Load Sounds");
  auto loaded = std::make_shared<bool>(false);
  std::function<void(engine::SceneObject*)> onLoaded = [loaded](engine::SceneObject*) { *loaded = true; };
  co_await AssetReferenceManager::InstantiateAsync(onLoaded, "AudioManager", false);
  // Applied after the audio manager is created, so that the player's saved settings can reach it.
  if (UserInfo* info = UserInfo::instance()) info->setting.Apply();
}

namespace {
// The scene switch sits below the backend: a screen that did not come shows the game's error,
// with the way back to the title, through this hook.
const bool kSceneFailureHook = [] {
  SceneLoadingManager::reportSceneFailure = [](const std::string& sceneName) {
    // An error already pending is not replaced, so its dialog and saved busy count stay intact.
    if (GsManager* manager = GsManager::instance(); manager && !GsManager::IsError())
      manager->OnErrorMessage(LocalizationString::GetUIText("assertError"), "scene \"" + sceneName + "\" cannot be loaded",
                              GsManager::ErrorAction::Restart, {});
  };
  // The value itself has no meaning; initialising the constant is what makes the hook get
  // installed at program start.
  return true;
}();
}  // namespace
