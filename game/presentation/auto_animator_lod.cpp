/*
 * Two timers drive this component. The slower one calls CheckDistance, which picks engine-driven
 * or hand-stepped animation and the step interval; the other, in StepAnimator, spaces the steps.
 * StepAnimator turns the animator on or off, and SetAnimatorEnabled passes each change on to the
 * listed behaviours. lastAnimationTime ties the steps together, so each one makes up the time
 * skipped since the last.
 */
#include "game/presentation/auto_animator_lod.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/time/time.h"
#include "game/presentation/camera_target_manager.h"

ENGINE_REGISTER_COMPONENT(AutoAnimatorLOD, "AutoAnimatorLOD");

void AutoAnimatorLOD::BehaviourHolder::Apply() const {
  if (engine::Behaviour* t = target.get()) t->enabled(enable_ && visible_);
}

void AutoAnimatorLOD::Awake() {
  _animator = GetComponent<engine::Animator>();
  if (!_animator) {
    enabled(false);
    return;
  }
  // Switching the animator off between hand-made steps must not reset its state machine.
  _animator->keepAnimatorStateOnDisable(true);
}

void AutoAnimatorLOD::Start() {
  for (auto& h : disableObjects) {
    h.visible(true);
    // The state the target has now becomes the game's wish for it; a missing target counts as off.
    engine::Behaviour* t = h.target.get();
    h.enable(t ? t->enabled() : false);
    h.Apply();
  }
}

void AutoAnimatorLOD::OnEnable() {
  isManualUpdate = false;
  // A spent timer forces a distance check in the next Update, and the fresh lastAnimationTime
  // keeps disabled time from being caught up.
  currentTimeToInterval = 0.0f;
  lastAnimationTime = engine::Time::time();
}

void AutoAnimatorLOD::Update() {
  if (!_animator) return;
  currentTimeToInterval -= engine::Time::deltaTime();
  if (currentTimeToInterval <= 0.0f) {
    // The leftover is 0 or negative, so the random part shortens the wait: 0.25 with a leftover of
    // -0.02 and a draw of 0.5 gives 0.24.
    currentTimeToInterval = updateInterval + engine::Random::value() * currentTimeToInterval;
    CheckDistance();
  }
  StepAnimator();
}

void AutoAnimatorLOD::SetMode(bool manual, float fps) {
  currentAnimatorFps = fps;
  // Only a change of mode reloads the step timer, from the interval CheckDistance has just stored.
  // A new rate within manual mode counts from the next step.
  if (manual == isManualUpdate) return;
  isManualUpdate = manual;
  currentAnimationTimeToInterval = animationUpdateInterval;
}

void AutoAnimatorLOD::CheckDistance() {
  engine::Camera* cam = CameraTargetManager::mainCamera();
  if (!cam) {
    SetMode(false, nearUpdateFps);
    return;
  }
  float d = engine::Vector3::Distance(cam->transform()->position(), transform()->position());
  isFarCamera = d >= farDistance;
  if (d < nearDistance) {
    SetMode(false, nearUpdateFps);
    return;
  }
  float span = farDistance - nearDistance;
  // With the default fields, d = 60 gives t = 0.5 and a rate of 1 + 0.5 * 29 = 15.5 steps a
  // second. Equal distances give t = 1 instead of dividing by 0.
  float t = span > 0.0f ? std::min(1.0f, (d - nearDistance) / span) : 1.0f;
  float rate = farUpdateFps + (1.0f - t) * (nearUpdateFps - farUpdateFps);
  if (!(rate > 0.0f)) {
    SetMode(false, nearUpdateFps);
    return;
  }
  animationUpdateInterval = 1.0f / rate;
  // Stepping by hand needs an interval of at least two frames; otherwise the animator runs
  // normally.
  if (animationUpdateInterval < 2.0f * engine::Time::deltaTime()) SetMode(false, nearUpdateFps);
  else SetMode(true, rate);
}

void AutoAnimatorLOD::StepAnimator() {
  float now = engine::Time::time();
  if (!isManualUpdate) {
    SetAnimatorEnabled(true);
    lastAnimationTime = now;
    return;
  }
  float dt = engine::Time::deltaTime();
  currentAnimationTimeToInterval -= dt;
  if (currentAnimationTimeToInterval > 0.0f) {
    SetAnimatorEnabled(false);
    return;
  }
  currentAnimationTimeToInterval = animationUpdateInterval + engine::Random::value() * currentAnimationTimeToInterval;
  // The current frame is left out because the enabled animator plays it itself: last step at 10.0,
  // now 10.1 and dt 0.02 leave 0.08 to catch up.
  float behind = now - lastAnimationTime - dt;
  if (behind > 0.0f) _animator->Update(behind);
  lastAnimationTime = now;
  SetAnimatorEnabled(true);  // the engine adds this frame's own step
}

void AutoAnimatorLOD::SetAnimatorEnabled(bool on) {
  engine::Animator* a = _animator.get();
  // The behaviours are refreshed only when the animator's state flips, so a change of isFarCamera
  // reaches them at the next flip.
  if (!a || a->enabled() == on) return;
  a->enabled(on);
  for (auto& h : disableObjects) {
    h.visible(h.farDisable ? on && !isFarCamera : on);
    h.Apply();
  }
}

void AutoAnimatorLOD::EnableBehaviour(const std::string& key, bool enable) {
  for (auto& h : disableObjects) {
    // Only the first holder with this key is changed. A wish made while it is hidden is kept and
    // takes effect once it is visible.
    if (h.key != key) continue;
    h.enable(enable);
    h.Apply();
    return;
  }
}

void AutoAnimatorLOD::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("nearDistance", nearDistance)("farDistance", farDistance)("nearUpdateFps", nearUpdateFps);
  v("farUpdateFps", farUpdateFps)("updateInterval", updateInterval)("disableObjects", disableObjects);
}
