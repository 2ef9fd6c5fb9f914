/*
 * Counts down ahead of an advertisement and reports "reward" or "skip" to the caller. Display
 * starts the count and Update runs it; at zero control passes to OnPlayAd, or to OnSkip in
 * promotion mode. The ways out meet in OnDone, where waiting_ lets only the first result through.
 */
#include "game/screens/ingame/reward_interstitial_dlg.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "game/backend/services/ad_manager.h"
#include "game/core/debug_object.h"
#include "game/playerdata/user_item_condition.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/ui_collection.h"

ENGINE_REGISTER_COMPONENT(RewardInterstitialDlg, "RewardInterstitialDlg")

void RewardInterstitialDlg::Awake() {
  if (!ui) return;
  if (auto* skip = ui->Find<engine::Button>("skip")) skip->onClick.Add(this, [this] { OnSkip(); });
}

void RewardInterstitialDlg::Display(std::function<void(const std::string&)> callback) {
  onCallback = std::move(callback);
  waiting_ = true;
  gameObject()->SetActive(true);
  if (ui) ui->SetText("title", titleText);
  SetSkipInteractable(true);
  isSkip = false;
  currentTimer = countdownSeconds;
  UpdateCount();
}

void RewardInterstitialDlg::UpdateCount() {
  // Rounds up, so 4.2 seconds left shows 5 and 0 appears only when the time is fully used.
  // Anything above 6 shows as 6.
  displayTimer = std::clamp(static_cast<int>(std::ceil(currentTimer)), 0, 6);
  if (!ui) return;
  ui->SetText("countText", "<size=150%>" + std::to_string(displayTimer) + "</size>...");
  if (engine::SceneObject* count = ui->Find("countText")) {
    if (DoAnimation* animation = DoAnimation::FindAnimation(count, "countText")) animation->Play();
  }
}

void RewardInterstitialDlg::Update() {
  // Once the timer is at zero this returns, so the advertisement is requested once even though
  // Update keeps running while it plays.
  if (isSkip || currentTimer <= 0.0f) return;
  const int shown = displayTimer;
  currentTimer -= engine::Time::deltaTime();
  if (currentTimer <= 0.0f) currentTimer = 0.0f;
  // Redraws when the rounded number changes: going from 3.1 to 2.9 takes it from 4 to 3, which
  // updates the text and plays the animation.
  if (static_cast<int>(std::ceil(currentTimer)) != shown) UpdateCount();
  if (currentTimer > 0.0f) return;
  if (DebugObject::IsPromotionMode()) {
    OnSkip();
  } else {
    OnPlayAd();
  }
}

void RewardInterstitialDlg::OnPlayAd() {
  // From here the outcome is decided by the ticket or the advertisement, so the skip button is
  // disabled.
  SetSkipInteractable(false);
  if (UserItemCondition::HasNoAdsTicket()) {
    OnDone("reward");
    return;
  }
  AdManager* ads = AdManager::instance();
  if (!ads) {
    // Nothing can play the advertisement: no reward was earned.
    OnDone("skip");
    return;
  }
  // The dialog may be destroyed before the advertisement ends, so the handler holds a Ref and
  // tests it.
  ads->Show(adKey, [self = engine::Ref<RewardInterstitialDlg>(this)](bool rewarded) {
    if (self) self->OnDone(rewarded ? "reward" : "skip");
  });
}

void RewardInterstitialDlg::OnSkip() {
  if (!waiting_) return;
  isSkip = true;
  OnDone("skip");
}

void RewardInterstitialDlg::OnDone(const std::string& action) {
  if (!waiting_) return;
  // Cleared before the callback runs, so a second result arriving during or after it is dropped.
  waiting_ = false;
  auto callback = std::move(onCallback);
  onCallback = nullptr;
  if (callback) callback(action);
  gameObject()->SetActive(false);
}

void RewardInterstitialDlg::SetSkipInteractable(bool interactable) {
  if (!ui) return;
  if (auto* skip = ui->Find<engine::Button>("skip")) skip->interactable(interactable);
}

void RewardInterstitialDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("titleText", titleText);
  v("ui", ui);
}
