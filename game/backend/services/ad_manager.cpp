/*
 * Runs advertisement slots as small state machines driven by flags. LoadAd requests an ad and its
 * callbacks record the outcome on the slot; Play, a routine, polls those flags once a frame to
 * move from loading to showing to cleaning up. Start applies the settings and launches StartUp,
 * which waits for the network and then preloads. Callbacks and routines hold raw pointers into
 * adSettings, so that vector must not grow or be reordered while one of them is pending. Failures
 * meet in OnError, whose isError flag ends Play's waits.
 */
#include "game/backend/services/ad_manager.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/time/routine.h"
#include "game/core/debug_object.h"
#include "game/core/localization_string.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/message_dialog.h"

ENGINE_REGISTER_COMPONENT(AdManager, "AdManager");
ENGINE_REGISTER_COMPONENT(AdPlayer, "AdPlayer");

namespace {

svc::ads::AdFormat FormatOf(AdManager::AdType type) {
  switch (type) {
    case AdManager::AdType::Reward: return svc::ads::AdFormat::Rewarded;
    case AdManager::AdType::RewardedInterstitial: return svc::ads::AdFormat::RewardedInterstitial;
    default: return svc::ads::AdFormat::Interstitial;
  }
}

// The settings' "ads" block: the network in use ("standIn", the default; "none" plays no
// advertisement) and, for the main job, the stand-in's script. False without a network.
bool ApplySettings() {
  // A missing file, block or network key counts as "standIn"; any other name, not just "none",
  // turns the network off.
  auto settings = engine::Resources::LoadJson("settings");
  if (!settings) return true;
  auto ads = settings->find("ads");
  if (ads == settings->end() || !ads->is_object()) return true;
  const std::string network = ads->value("network", std::string("standIn"));
  if (network != "standIn") {
    engine::Log::Warning("AdManager: no advertising network (\"" + network + "\")");
    return false;
  }
  if (auto script = ads->find("script"); script != ads->end()) svc::ads::AdControl::Configure(*script);
  return true;
}

}  // namespace

void AdManager::AdSetting::VisitFields(engine::FieldVisitor& v) {
  v("key", key);
  v("adUnitId_ios", adUnitId_ios);
  v("adUnitId_android", adUnitId_android);
  v("adType", adType);
  v("autoPreload", autoPreload);
}

void AdManager::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("adSettings", adSettings);
  v("messageDlg", messageDlg);
  v("testDeviceIds", testDeviceIds);
  v("useTestAd", useTestAd);
}

void AdManager::Awake() { SingletonBehaviour::Awake(); }

void AdManager::Start() {
  if (!isThisInstanced()) return;
  // The script is configured before StartUp initialises the network. Without a network isReady
  // stays false, which also keeps OnError from opening its dialog.
  if (ApplySettings()) StartRoutine(StartUp());
}

void AdManager::Update() { svc::ads::AdNetwork::Poll(); }

// Only ads already stored in a slot are destroyed here; one still loading is destroyed by LoadAd's
// callback when it finds the manager gone.
void AdManager::OnDestroy() {
  if (isReady) {
    isReady = false;
    for (auto& s : adSettings) {
      if (s.adObject) s.adObject->Destroy();
      s.adObject.reset();
    }
  }
  SingletonBehaviour::OnDestroy();
}

engine::Routine AdManager::StartUp() {
  isReady = false;
  // Shared, so the flag still exists if the network answers after this routine has gone.
  auto initialised = std::make_shared<bool>(false);
  svc::ads::AdNetwork::Initialize([initialised] { *initialised = true; });
  engine::Until done{[initialised] { return *initialised; }};
  co_await done;
  isReady = true;
  if (!testDeviceIds.empty()) svc::ads::AdNetwork::SetTestDeviceIds(testDeviceIds);
  svc::ads::AdNetwork::SetAppPauseOnBackground(false);
  for (auto& s : adSettings)
    if (s.autoPreload) LoadAd(&s, false);
}

AdManager::AdSetting* AdManager::GetSetting(const std::string& key) {
  for (auto& s : adSettings)
    if (s.key == key) return &s;
  return nullptr;
}

const AdManager::AdSetting* AdManager::GetSetting(const std::string& key) const {
  for (const auto& s : adSettings)
    if (s.key == key) return &s;
  return nullptr;
}

bool AdManager::IsShowing(const std::string& key) const {
  const AdSetting* s = GetSetting(key);
  return s && s->isShowing;
}

bool AdManager::IsLoaded(const std::string& key) const {
  const AdSetting* s = GetSetting(key);
  return s && s->isLoaded && s->adObject;
}

// Play reads a cleared isShowing as a cancel, but only while it waits for the load; once the ad is
// on screen this does not stop it.
void AdManager::OnCancel(AdSetting* setting) {
  if (setting) setting->isShowing = false;
}

void AdManager::RequestTracking(std::function<void()> done) {
  // The action travels as a parameter because the routine's frame keeps parameters, while captures
  // would die with this temporary lambda.
  StartRoutine([](std::function<void()> action) -> engine::Routine {
    co_await engine::NextFrame{};
    if (action) action();
  }(std::move(done)));
}

void AdManager::Preload(const std::string& key, bool showError) { LoadAd(GetSetting(key), showError); }

// Returns false only for a null slot; true does not mean that an ad has arrived. A call during a
// running load changes nothing, so that load keeps the showError it began with.
bool AdManager::LoadAd(AdSetting* setting, bool showError) {
  if (!setting) return false;
  if (setting->isLoading || setting->isLoaded) return true;
  // Clears what the previous play left, above all isClose and isEarnedReward, which would
  // otherwise end the next play at once or pay for it again.
  setting->isLoaded = false;
  setting->isError = false;
  setting->isClose = false;
  setting->isEarnedReward = false;
  setting->isLoading = true;
  if (setting->adType == AdType::Banner) return true;  // banners are not requested
  const svc::ads::AdFormat format = FormatOf(setting->adType);
  const std::string unitId =
      DebugObject::IsDebug() && useTestAd ? svc::ads::AdNetwork::SampleUnitId(format) : setting->unitId();
  const bool interstitial = setting->adType == AdType::Interstitial;
  // The slot lives as long as the manager; the manager may go first.
  engine::Ref<AdManager> self(this);
  svc::ads::AdNetwork::Load(format, unitId, [self, setting, showError, interstitial](
                                                std::shared_ptr<svc::ads::Ad> ad, std::optional<svc::ads::AdError> error) {
    AdManager* m = self.get();
    // The slot belongs to the manager, so setting must not be touched once the manager is gone;
    // the late ad is still released.
    if (!m) {
      if (ad) ad->Destroy();
      return;
    }
    if (error) {
      m->OnError(setting, std::string(interstitial ? "Interstitial ad failed to load with error: "
                                                   : "Rewarded ad failed to load with error: ") +
                              error->message,
                 showError);
      return;
    }
    // An answer with neither error nor ad is a failure too, or Play would wait for ever.
    if (!ad) {
      m->OnError(setting, interstitial ? "Interstitial ad failed to load." : "Rewarded ad failed to load.", showError);
      return;
    }
    ad->onClosed = [setting] { setting->isClose = true; };
    // OnError sets isError, which ends Play's wait when the ad never opens and so never closes.
    ad->onShowFailed = [self, setting, showError](const svc::ads::AdError& e) {
      if (AdManager* mm = self.get()) mm->OnError(setting, "Interstitial ad failed with error: " + e.message, showError);
    };
    setting->adObject = std::move(ad);
    setting->isLoading = false;
    setting->isLoaded = true;
    // A successful load lets the next failure open the dialog again.
    m->isErrorDisplayed = false;
  });
  return true;
}

void AdManager::OnError(AdSetting* setting, const std::string& message, bool showError) {
  engine::Log::Warning("Ad Error > " + message);
  if (setting) {
    setting->isShowing = false;
    setting->isLoading = false;
    setting->isLoaded = false;
    setting->isError = true;
  }
  if (showError && isReady && !isErrorDisplayed) {
    // Set before the routine starts, so several failures in one frame open one dialog. Until it is
    // cleared, later ones are only logged.
    isErrorDisplayed = true;
    StartRoutine(ShowErrorMessage());
  }
}

engine::Routine AdManager::ShowErrorMessage() {
  co_await engine::NextFrame{};
  MessageDialog* dlg = messageDlg.get();
  if (!dlg) {
    // No dialog means no button to clear the flag, so it is cleared here.
    isErrorDisplayed = false;
    co_return;
  }
  dlg->message(LocalizationString::GetUIText("errorAd"));
  dlg->SetActiveButtons({"ok"});
  engine::Ref<AdManager> self(this);
  dlg->Display([self](const std::string&) {
    if (AdManager* m = self.get()) m->isErrorDisplayed = false;
  });
}

void AdManager::Show(const std::string& key, std::function<void(bool)> onComplete) {
  AdSetting* setting = GetSetting(key);
  if (!setting) {
    if (onComplete) onComplete(false);
    return;
  }
  if (setting->isShowing) {
    engine::Log::Warning("Now playing");
    if (onComplete) onComplete(false);
    return;
  }
  if (!LoadAd(setting, true)) {
    if (onComplete) onComplete(false);
    return;
  }
  StartRoutine(Play(setting, std::move(onComplete)));
}

void AdManager::SetSound(bool mute) {
  if (AudioManager* audio = AudioManager::instance()) audio->Mute(mute, 0.0f);
}

engine::Routine AdManager::Play(AdSetting* setting, std::function<void(bool)> onComplete) {
  // The caller hears exactly once, however the routine ends.
  auto report = [onComplete, reported = std::make_shared<bool>(false)](bool earned) {
    if (*reported) return;
    *reported = true;
    if (onComplete) onComplete(earned);
  };
  // Must be set before the dialog opens, since its cancel button clears this flag and the loop
  // below takes false as a cancel.
  setting->isShowing = true;
  MessageDialog* dlg = messageDlg.get();
  bool dialogOpen = false;
  if (!IsLoaded(setting->key) && dlg) {
    dlg->message(LocalizationString::GetUIText("adLoading"));
    dlg->SetActiveButtons({"cancel"});
    dlg->Display([setting](const std::string&) { setting->isShowing = false; });
    dialogOpen = true;
  }
  auto closeDialog = [&dialogOpen, dlg] {
    if (dialogOpen && dlg && dlg->IsOpen()) dlg->Close();
    dialogOpen = false;
  };
  while (!(setting->isLoaded && setting->adObject)) {
    if (setting->isError) {
      closeDialog();
      report(false);
      co_return;
    }
    if (!setting->isShowing) {  // the player cancelled: the slot goes on loading
      closeDialog();
      report(false);
      co_return;
    }
    co_await engine::NextFrame{};
  }
  closeDialog();
  if (setting->isError) {
    report(false);
    co_return;
  }
  SetSound(true);
  std::shared_ptr<svc::ads::Ad> ad = setting->adObject;
  if (setting->adType == AdType::Interstitial) {
    ad->Show();
  } else {
    // Only a positive amount counts: 1 earns, 0 does not. An interstitial has no such notice and
    // so reports false.
    ad->Show([setting](const svc::ads::Reward& reward) {
      if (reward.amount > 0) setting->isEarnedReward = true;
    });
  }
  while (!setting->isClose && !setting->isError) co_await engine::NextFrame{};
  ad->Destroy();
  setting->adObject.reset();
  setting->isShowing = false;
  // LoadAd returns early while isLoading or isLoaded is set, so both must be cleared before the
  // reload below.
  setting->isLoading = false;
  setting->isLoaded = false;
  // The next advertisement is already loading when the caller hears of this one.
  const bool earned = setting->isEarnedReward;
  // LoadAd resets isEarnedReward, which is why it was copied to earned first.
  if (setting->autoPreload) LoadAd(setting, true);
  SetSound(false);
  report(earned);
}

void AdPlayer::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("key", key);
}

void AdPlayer::Start() {
  if (AdManager* m = AdManager::instance()) m->Preload(key, true);
}

void AdPlayer::RequestInterstitial() {
  AdManager* m = AdManager::instance();
  if (!m) return;
  m->Show(key, [](bool earned) {
    if (earned) engine::Log::Info("リワード発生!!!");
  });
}
