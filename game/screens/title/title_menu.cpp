/*
 * Leads from the title scene to the home scene through a chain of coroutines. StartProcess waits
 * for the local data, logs in, loads the actor and the room, and only then shows the menu. OnPlay
 * is a set of gates that is entered again after each one is passed, and ends in DownloadAsset,
 * which goes home directly or by way of AssetPreload. Backend loading may be put off during login,
 * so later steps check GsManager::IsReady() and catch up. Errors end the running coroutine, and
 * leaving_ blocks a second departure.
 */
#include "game/screens/title/title_menu.h"

#include <algorithm>
#include <memory>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/platform/asset_delivery.h"
#include "engine/text/format.h"
#include "engine/text/strings.h"
#include "engine/time/time.h"
#include "engine/ui/input_field.h"
#include "game/actor/actor_controller.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/services/ad_manager.h"
#include "game/backend/services/firebase_manager.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/ui_progress_bar.h"
#include "game/screens/social/screen_widgets.h"

ENGINE_REGISTER_COMPONENT(TitleMenu, "TitleMenu");
ENGINE_REGISTER_OPERATION(TitleMenu, "OnPlay", &TitleMenu::OnPlay)
ENGINE_REGISTER_OPERATION(TitleMenu, "OnAgree", &TitleMenu::OnAgree)

namespace {
bool UserDataReady() { return UserManager::instance() && UserManager::instance()->isReady(); }
}  // namespace

// ---- start-up ---------------------------------------------------------------------------------

void TitleMenu::Start() { StartRoutine(StartProcess()); }

// The progress listener is normally removed when a login or load ends, but the scene can go away
// in the middle of one, so it is removed here too.
void TitleMenu::OnDestroy() {
  if (teamsFlagSender) teamsFlagSender->onComplated.Remove(this, &TitleMenu::OnPlay);
  if (enteredNameFlagSender) enteredNameFlagSender->onComplated.Remove(this, &TitleMenu::OnPlay);
  if (GsManager* m = GsManager::instance()) m->onProgress.Remove(this, &TitleMenu::Instance_onProgress);
}

void TitleMenu::PlayTween(engine::SceneObject* target, const std::string& animationName) {
  if (!target) return;
  if (DoAnimation* a = DoAnimation::FindAnimation(target, animationName)) a->Play();
}

// Reports the error with Restart as its action. It does not stop the caller, so coroutines return
// on their own right after calling it.
void TitleMenu::NetworkErrorRestart() {
  if (GsManager* m = GsManager::instance())
    m->OnErrorMessage(LocalizationString::GetUIText("networkError"), std::nullopt, GsManager::ErrorAction::Restart, {});
}

engine::Routine TitleMenu::StartProcess() {
  // A collection assigned beforehand wins; the lookup by name is just a fallback.
  if (!systemUI) systemUI = UICollection::FindCollection("systemUI");
  UICollection* ui = systemUI.get();
  if (!ui) {
    engine::Log::Error("TitleMenu.Start > no systemUI");
    co_return;
  }
  for (const char* name : {"titleImage", "menuRoot", "loading", "loadingByte"}) ui->SetActive(name, false);
  ui->SetActive("fadingRoot", true);
  ui->SetActive("fading", true);
  std::string version = "Version " + engine::Application::version();
  if (DebugObject::IsDebug()) {
    const GsSetting* s = GsManager::instance() ? &GsManager::instance()->setting() : nullptr;
    version += engine::text::Format(" ({0})", s ? s->bundleVersion : 0);
  }
  ui->SetText("version", version);
  if (DebugObject::IsPromotionMode()) ui->SetActive("version", false);

  engine::Until wait7{UserDataReady};
  // The online check, the login and the texts that follow rely on the local user data, so nothing
  // goes on before it is ready.
  co_await wait7;
  if (!GsManager::IsOnline()) {
    NetworkErrorRestart();
    co_return;
  }
  PlayTween(ui->Find("fadingRoot"), "fadingRoot");
  ui->SetActive("titleImage", true);
  // Unscaled time, so a changed time scale does not distort the measurement below.
  const double noted = engine::Time::unscaledTimeAsDouble();

  co_await LoginServer();
  // On an error the menu root stays hidden and its buttons unbound, so play cannot be pressed.
  if (GsManager::IsError()) co_return;

  // Keeps the title image up for at least a second. If the login took 0.3 s, rest is 0.7 and the
  // routine waits that long; if it took 2.5 s, min() caps it at 1.0, rest is 0 and there is no
  // wait.
  const double rest = 1.0 - std::min(engine::Time::unscaledTimeAsDouble() - noted, 1.0);
  if (rest > 0.0) co_await engine::RealSeconds{static_cast<float>(rest)};

  if (trackPlayer) trackPlayer->Play();
  co_await LoadingRoom();

  PlayTween(ui->Find("fading"), "fading");
  ui->SetActive("menuRoot", true);
  screens::BindButton(ui, "play", [this] { OnPlay(); });
  screens::BindButton(ui, "takeover", [this] { OnTakeover(); });
  screens::BindButton(ui, "finish", [this] { OnNextScene(); });
  screens::BindButton(ui, "language", [this] { OnLanguage(); });
  GsSchedule* schedule = GsSchedule::instance();
  ui->SetActive("season", schedule && schedule->CurrentSeasonName() == "Season2");
  if (DebugObject::IsPromotionMode())
    for (const char* name : {"takeover", "language", "logo"}) ui->SetActive(name, false);
  // These two listeners carry the player from gate to gate: once a sender completes, OnPlay runs
  // again and finds that gate passed.
  if (teamsFlagSender) teamsFlagSender->onComplated.Add(this, &TitleMenu::OnPlay);
  if (enteredNameFlagSender) enteredNameFlagSender->onComplated.Add(this, &TitleMenu::OnPlay);
}

engine::Routine TitleMenu::LoginServer() {
  UICollection* ui = systemUI.get();
  ui->SetActive("loading", true);
  ui->SetTextKey("loadingText", "login...");
  if (auto* bar = ui->Find<UIProgressBar>("loadingSlider")) bar->SetValue(0.0f, false);
  // The catalogs are updated before the cache is checked, and both happen before the login.
  co_await AssetReferenceManager::UpdateCatalogs();
  co_await ClearCash();
  if (!GsManager::IsReady()) {
    GsManager* m = GsManager::instance();
    if (!m) {
      engine::Log::Error("TitleMenu.LoginServer > no backend manager");
      co_return;
    }
    m->onProgress.Add(this, &TitleMenu::Instance_onProgress);
    engine::RoutineHandle login = m->Login();
    engine::While wait8{[login] { return login.running(); }};
    co_await wait8;
    // The manager is fetched again, because the one held before the wait may have been replaced or
    // destroyed meanwhile.
    if (GsManager* after = GsManager::instance()) after->onProgress.Remove(this, &TitleMenu::Instance_onProgress);
    if (GsManager::IsError()) co_return;
    // A new player is loaded after the download, or just before the home scene.
    UserGs2* gs2 = UserGs2::instance();
    // Outdated bundles put the load off in the same way. AssetPreload and NextSceneProcess test
    // IsReady() and load what was skipped here.
    if (gs2 && !gs2->isNewUser() && !gs2->isBundleDirty()) {
      co_await LoadServer();
      if (GsManager::IsError()) co_return;
    }
  }
  co_await LoadingActor();
  ui->SetActive("loading", false);
  if (UserGs2* gs2 = UserGs2::instance()) ui->SetText("userId", gs2->userId());
}

// Gives no result of its own: callers check GsManager::IsError() after waiting for it.
engine::Routine TitleMenu::LoadServer() {
  UICollection* ui = systemUI.get();
  GsManager* m = GsManager::instance();
  if (!ui || !m) co_return;
  ui->SetActive("loadingByte", false);
  ui->SetActive("loading", true);
  ui->SetTextKey("loadingText", "loading...");
  m->onProgress.Add(this, &TitleMenu::Instance_onProgress);
  engine::RoutineHandle load = m->Load();
  engine::While wait9{[load] { return load.running(); }};
  co_await wait9;
  if (GsManager* after = GsManager::instance()) after->onProgress.Remove(this, &TitleMenu::Instance_onProgress);
  ui->SetActive("loading", false);
}

// Assets are released first and a frame passes before cached bundles are deleted, so the deletion
// does not run in the same frame as the release.
engine::Routine TitleMenu::ClearCash() {
  AssetReferenceManager::instance()->ReleaseAll();
  co_await engine::NextFrame{};
  UserGs2* gs2 = UserGs2::instance();
  if (gs2 && gs2->isBundleDirty()) {
    co_await AssetReferenceManager::ClearCash(preloadLabel);
    // The new version is recorded and saved only after the cache has been cleared. If the game
    // quits during the clearing, the old version is still the stored one.
    if (GsManager* m = GsManager::instance()) gs2->bundleVersion = m->setting().bundleVersion;
    gs2->SetDirty();
    if (UserManager* um = UserManager::instance()) um->Save();
    co_await engine::NextFrame{};
  }
}

engine::Routine TitleMenu::LoadingActor() {
  if (isActorLoaded) co_return;
  // Set before the wait, so a second call returns at once, even if the first is still waiting for
  // the actor.
  isActorLoaded = true;
  ActorController* a = actor.get();
  if (!a) co_return;
  a->gameObject()->SetActive(true);
  engine::Ref<ActorController> watched(a);
  // The Ref lets the wait end if the actor is destroyed before it becomes ready; otherwise the
  // login would hang here.
  engine::Until wait10{[watched] { return !watched || watched->isReady(); }};
  co_await wait10;
}

engine::Routine TitleMenu::LoadingRoom() {
  if (isRoomLoaded) co_return;
  isRoomLoaded = true;
  if (!sceneLoader) co_return;
  // The flag is shared by the callback and the wait, so it stays valid for the callback even if
  // this coroutine is gone by then.
  auto done = std::make_shared<bool>(false);
  sceneLoader->LoadScenes([done] { *done = true; });
  engine::Until wait11{[done] { return *done; }};
  co_await wait11;
}

void TitleMenu::Instance_onProgress(float value) {
  if (!systemUI) return;
  // Zero is set without animation, so a reset jumps back at once, while a value such as 0.4 slides
  // into place.
  if (auto* bar = systemUI->Find<UIProgressBar>("loadingSlider")) bar->SetValue(value, value != 0.0f);
}

void TitleMenu::ShowMegaByte(float percent, std::int64_t totalBytes, bool animate) {
  if (!systemUI) return;
  if (auto* bar = systemUI->Find<UIProgressBar>("loadingSlider")) bar->SetValue(percent, animate);
  // percent is a fraction from 0 to 1. With 50,000,000 bytes and 0.25, done is 12,500,000, and as
  // ByteToMB rounds up, the text reads "13 / 50 MB".
  const auto done = static_cast<std::int64_t>(static_cast<float>(totalBytes) * percent);
  systemUI->SetText("loadingByte", engine::text::Format("{0} / {1} MB", ByteToMB(done), ByteToMB(totalBytes)));
}

void TitleMenu::ShowMessage(const std::string& text, const std::vector<std::string>& buttons,
                            MessageDialog::PlainCallback onButton) {
  MessageDialog* dlg = messageDlg.get();
  if (!dlg) {
    engine::Log::Warning("TitleMenu.ShowMessage > no message dialog");
    return;
  }
  dlg->message(text);
  dlg->SetActiveButtons(buttons);
  dlg->Display(std::move(onButton));
}

// ---- the gates of "play" ------------------------------------------------------------------------

void TitleMenu::OnPlay() {
  // Each call checks the gates from the top and stops at the first one still open. For a new
  // player that can mean the tracking notice, then the terms, then the name, with a fresh call
  // after each, until the last call starts the download.
  UICollection* ui = systemUI.get();
  if (!ui || leaving_) return;
  // Hidden while a gate is open, so play cannot be pressed twice. The paths where the player
  // declines show it again.
  ui->SetActive("menuRoot", false);

  if (AdManager::IsNeedsTracking()) {
    ShowMessage(LocalizationString::GetUIText("trackingMsg"), {"ok"}, [this](const std::string&) { OnDisplayTracking(); });
    return;
  }
  // With no sender assigned, the terms count as passed. The name gate below treats a missing
  // sender the same way.
  if (teamsFlagSender && !teamsFlagSender->IsComplated()) {
    if (!regalDlg) return;
    regalDlg->Display([this](const std::string& button) {
      if (button == "agree") {
        OnAgree();
        return true;
      }
      // The two buttons that open a text return false, unlike agree and the remaining buttons,
      // because the question of consent is still unanswered.
      if (button == "privacyPolicy") {
        OnPrivacyPolicy();
        return false;
      }
      if (button == "termsOfservice") {
        OnTermsOfservice();
        return false;
      }
      if (systemUI) systemUI->SetActive("menuRoot", true);
      return true;
    });
    return;
  }
  if (!enteredNameFlagSender || enteredNameFlagSender->IsComplated()) {
    StartRoutine(DownloadAsset());
    return;
  }
  MessageDialog* dlg = inputDlg.get();
  if (!dlg) return;
  if (auto* field = dlg->Find<engine::InputField>("inputName")) field->SetTextWithoutNotify("");
  dlg->Display([this, dlg](const std::string& button) {
    if (button != "confirm") {
      if (systemUI) systemUI->SetActive("menuRoot", true);
      return;
    }
    auto* field = dlg->Find<engine::InputField>("inputName");
    const std::string name = engine::text::Trim(field ? field->text() : std::string());
    // The name is stored before the entry is sent, because completing the entry calls OnPlay again
    // and moves on.
    if (UserInfo* info = UserInfo::instance()) info->SetPlayerName(name);
    if (enteredNameFlagSender) enteredNameFlagSender->SendEntry();
  });
}

void TitleMenu::OnDisplayTracking() {
  // Both branches lead back to OnPlay, so a missing ad manager does not leave the player without a
  // menu.
  if (AdManager* ads = AdManager::instance()) ads->RequestTracking([this] { OnPlay(); });
  else OnPlay();
}

void TitleMenu::OnAgree() {
  // Does not continue by itself; the sender's onComplated event calls OnPlay.
  if (teamsFlagSender) teamsFlagSender->SendEntry();
}

void TitleMenu::OnPrivacyPolicy() {
  if (!noteDlg) return;
  noteDlg->message(LocalizationString::GetText(LocalizeKey::Legal, "privacyNote"));
  noteDlg->Display();
}

void TitleMenu::OnTermsOfservice() {
  if (!noteDlg) return;
  noteDlg->message(LocalizationString::GetText(LocalizeKey::Legal, "legalNote"));
  noteDlg->Display();
}

void TitleMenu::OnLanguage() {
  if (langDlg) langDlg->Display();
}

engine::Routine TitleMenu::DownloadAsset() {
  // The callback copies the finished operation into this shared holder, which is how its status
  // and size reach the code after the wait.
  auto result = std::make_shared<engine::DeliveryOperation>();
  auto onResult = [result](engine::DeliveryOperation op) { *result = op; };
  co_await AssetReferenceManager::GetDownloadSize(onResult, preloadLabel);
  if (!result->IsValid() || result->Status() != engine::DeliveryStatus::Succeeded) {
    NetworkErrorRestart();
    co_return;
  }
  // The size is kept in a member because AssetPreload needs it for its progress text, and it is
  // read before the operation is released.
  downloadSize = result->downloadSize();
  result->Release();
  // Nothing to download: a size of 0 skips the question and goes straight to the home scene.
  if (downloadSize < 1) {
    StartRoutine(NextSceneProcess());
    co_return;
  }
  const std::string text = engine::text::Format(LocalizationString::GetUIText("dataDownloadMsg"), ByteToMB(downloadSize));
  ShowMessage(text, {"yes", "no"}, [this](const std::string& button) {
    if (button == "yes") StartRoutine(AssetPreload());
    else if (systemUI) systemUI->SetActive("menuRoot", true);
  });
}

// Runs after the player said yes, and relies on downloadSize as set by DownloadAsset.
engine::Routine TitleMenu::AssetPreload() {
  UICollection* ui = systemUI.get();
  ui->SetActive("loading", true);
  ui->SetActive("loadingByte", true);
  ui->SetTextKey("loadingText", "downloading...");
  ShowMegaByte(0.0f, downloadSize, false);
  PlayTween(ui->Find("titleImage"), "fadeout");
  PlayTween(ui->Find("season"), "fadeout");
  PlayTween(gameObject(), "download");
  if (ActorController* a = actor.get()) {
    a->SetPupaMode(false, false);
    a->SetSitMode(true, false);
  }
  auto failed = std::make_shared<bool>(false);
  // A callback cannot end this coroutine, so it notes a failure in the shared flag, which is
  // tested once the preload has returned.
  auto onOperation = [this, failed](engine::DeliveryOperation op) {
    if (op.IsDone() && op.Status() == engine::DeliveryStatus::Failed) {
      *failed = true;
      NetworkErrorRestart();
      return;
    }
    ShowMegaByte(op.GetDownloadStatus().percent, downloadSize, true);
  };
  co_await AssetReferenceManager::PreloadAsset(onOperation, preloadLabel, preloadRetry);
  if (*failed) co_return;
  // Catches up on the backend load that LoginServer skipped for a new player or outdated bundles.
  if (!GsManager::IsReady()) {
    co_await LoadServer();
    if (GsManager::IsError()) co_return;
  }
  ui->SetTextKey("loadingText", "dataDownloadCompMsg");
  // Does not change the scene itself: the player presses finish, which runs OnNextScene.
  ui->SetActive("finish", true);
}

void TitleMenu::OnNextScene() {
  if (leaving_) return;
  StartRoutine(NextSceneProcess());
}

engine::Routine TitleMenu::NextSceneProcess() {
  // Tested here as well as in OnNextScene, because DownloadAsset starts this routine directly.
  if (leaving_) co_return;
  leaving_ = true;
  // Last chance to load the backend state, for players who had nothing to download. On an error
  // leaving_ is cleared again, so a later try is not blocked.
  if (!GsManager::IsReady()) {
    co_await LoadServer();
    if (GsManager::IsError()) {
      leaving_ = false;
      co_return;
    }
  }
  FirebaseManager::LogLogin();
  SceneLoader::LoadScene(SceneNames::_home, 0.0f, {});
}

// Lists the scene references for the engine's field visitor; progress state such as isRoomLoaded,
// downloadSize and leaving_ is left out.
void TitleMenu::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("systemUI", systemUI);
  v("actor", actor);
  v("sceneLoader", sceneLoader);
  v("takeOverDlg", takeOverDlg);
  v("registDlg", registDlg);
  v("messageDlg", messageDlg);
  v("regalDlg", regalDlg);
  v("noteDlg", noteDlg);
  v("inputDlg", inputDlg);
  v("deleteDlg", deleteDlg);
  v("langDlg", langDlg);
  v("teamsFlagSender", teamsFlagSender);
  v("enteredNameFlagSender", enteredNameFlagSender);
  v("trackPlayer", trackPlayer);
}
