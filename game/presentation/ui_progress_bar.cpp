/*
 * Shows a value from 0 to 1 on the Slider or, without one, on the Image fill. The value field
 * takes the target at once, while the shown amount may still be on its way there. SetValue
 * replaces a running animation with one timed from the shown amount, and OnDestroy stops it.
 */
#include "game/presentation/ui_progress_bar.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/tween/tween_manager.h"

ENGINE_REGISTER_COMPONENT(UIProgressBar, "UIProgressBar")

void UIProgressBar::Show(float v) {
  if (engine::Slider* s = slider.get()) {
    s->value(v);
    return;
  }
  if (engine::Image* img = image.get()) img->fillAmount(v);
}

float UIProgressBar::currentValue() const {
  if (engine::Slider* s = slider.get()) return s->value();
  if (engine::Image* img = image.get()) return img->fillAmount();
  return 0.0f;
}

float UIProgressBar::GetTime(float newValue) const {
  // From 0.2 to 0.7 at speed 0.5 the duration is 1. A speed of zero, below zero or NaN gives 0.
  if (!(speed > 0.0f)) return 0.0f;
  return std::fabs(newValue - currentValue()) / speed;
}

bool UIProgressBar::IsAnimate() const { return currentSeq && currentSeq->IsActive() && currentSeq->IsPlaying(); }

void UIProgressBar::StopAnimate() {
  if (IsAnimate()) currentSeq->Kill(false);
  currentSeq.reset();
}

void UIProgressBar::SetValue(float newValue, bool animate) {
  float endValue = engine::Mathf::Clamp01(newValue);
  // The same target: a running animation simply goes on.
  if (engine::Mathf::Approximately(endValue, value)) return;
  value = endValue;
  StopAnimate();
  if (!animate) {
    Show(endValue);
    return;
  }
  // The tween is also held by the manager, so the closures keep a Ref and test it at each call in
  // case the bar is gone.
  engine::Ref<UIProgressBar> self(this);
  auto tween = std::make_shared<engine::TweenerCore<float>>(
      [self] { return self ? self->currentValue() : 0.0f; },
      [self](float v) {
        if (self) self->Show(v);
      },
      endValue, GetTime(endValue));
  auto& manager = engine::TweenManager::current();
  manager.Add(tween);
  tween->SetEase(easeType).SetTarget(this);
  if (interval > 0.0f) {
    auto seq = std::make_shared<engine::Sequence>();
    manager.Add(seq);
    seq->AppendInterval(interval).Append(tween);
    seq->SetTarget(this);
    currentSeq = seq;
  } else {
    currentSeq = tween;
  }
  // A start delay serves one animation only; the next needs interval set again. Calls that return
  // earlier leave it standing.
  interval = 0.0f;
}

void UIProgressBar::Awake() {
  image = GetComponent<engine::Image>();
  slider = GetComponent<engine::Slider>();
  Show(value);
}

void UIProgressBar::Start() {
  // An animation begun before Start keeps going; showing value here would jump to its target.
  if (!currentSeq) Show(value);
}

void UIProgressBar::OnDestroy() { StopAnimate(); }

void UIProgressBar::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("value", value)("speed", speed)("easeType", easeType)("interval", interval);
}
