#pragma once
// AdManager: the game's one access point to the advertising network. It initialises the network
// when it starts, keeps one slot per advertisement kind (an interstitial, a rewarded and a
// rewarded interstitial), loads them ahead of time, plays one on request with a loading dialog
// while it still loads, mutes the game's sound while it plays and tells the caller whether the
// viewer earned the reward. A reward is earned only by the network's earned-reward notice: an
// advertisement closed before that pays nothing. AdPlayer preloads and plays the slot of one key.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/core/singleton_behaviour.h"
#include "services/ads/ad_network.h"

class MessageDialog;

class AdManager : public SingletonBehaviour<AdManager> {
 public:
  enum class AdType : int { Interstitial = 0, Reward = 1, RewardedInterstitial = 2, Banner = 3 };

  struct AdSetting {
    std::string key;
    std::string adUnitId_ios;  // not used: loading always takes the Android unit id
    std::string adUnitId_android;
    AdType adType = AdType::Interstitial;
    bool autoPreload = false;
    void VisitFields(engine::FieldVisitor& v);

    // Run-time state, not saved.
    std::shared_ptr<svc::ads::Ad> adObject;
    bool isShowing = false;
    bool isLoading = false;
    bool isLoaded = false;
    bool isError = false;
    bool isClose = false;
    bool isEarnedReward = false;
    bool isInitalized = false;
    const std::string& unitId() const { return adUnitId_android; }
  };

  std::vector<AdSetting> adSettings;
  engine::Ref<MessageDialog> messageDlg;
  std::vector<std::string> testDeviceIds;
  bool useTestAd = true;
  bool isReady = false;
  bool isErrorDisplayed = false;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

  // Plays the slot; onComplete is called exactly once with whether the reward was earned.
  void Show(const std::string& key, std::function<void(bool)> onComplete);
  void Preload(const std::string& key, bool showError);
  bool IsShowing(const std::string& key) const;
  bool IsLoaded(const std::string& key) const;
  static bool IsSupported() { return true; }
  void OnCancel(AdSetting* setting);
  static bool IsNeedsTracking() { return false; }
  // No tracking consent is asked: done runs on the next frame.
  void RequestTracking(std::function<void()> done);

  AdSetting* GetSetting(const std::string& key);
  const AdSetting* GetSetting(const std::string& key) const;

 private:
  bool LoadAd(AdSetting* setting, bool showError);
  void OnError(AdSetting* setting, const std::string& message, bool showError);
  engine::Routine StartUp();
  engine::Routine Play(AdSetting* setting, std::function<void(bool)> onComplete);
  engine::Routine ShowErrorMessage();
  void SetSound(bool mute);
};

ENGINE_ENUM_NAMES(AdManager::AdType, {AdManager::AdType::Interstitial, "Interstitial"},
                  {AdManager::AdType::Reward, "Reward"},
                  {AdManager::AdType::RewardedInterstitial, "RewardedInterstitial"},
                  {AdManager::AdType::Banner, "Banner"});

class AdPlayer : public engine::Behaviour {
 public:
  std::string key;
  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
  // Plays the key's slot (bindable to a button).
  void RequestInterstitial();
};
