#pragma once
// RewardInterstitialDlg: the result screen's announcement of a rewarded interstitial
// advertisement. It counts down from 6 and then plays the advertisement unless the player
// skipped; the caller hears one word, "reward" or "skip", exactly once per display.
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class UICollection;

class RewardInterstitialDlg : public engine::Behaviour {
 public:
  static constexpr float countdownSeconds = 5.5f;
  static inline const std::string adKey = "rewardInterstitial";

  std::string titleText;
  engine::Ref<UICollection> ui;
  std::function<void(const std::string&)> onCallback;
  float currentTimer = 0.0f;
  bool isSkip = false;
  int displayTimer = 0;

  void Display(std::function<void(const std::string&)> callback);
  void OnSkip();
  void OnDone(const std::string& action);

  void Awake() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void UpdateCount();
  void OnPlayAd();
  void SetSkipInteractable(bool interactable);

  // Set from the display until the answer is given: a late advertisement close or a second
  // press cannot answer twice.
  bool waiting_ = false;
};
