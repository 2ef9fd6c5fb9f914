/*
 * Shows star bits on the sub-collections, either at once or as a staggered series of routines that
 * turn a star on and play its tween. currentFlags remembers what was last shown at once and is the
 * base for finding new stars, so the old stars must be set before the new ones are announced.
 */
#include "game/screens/single/star_display.h"

#include <string>

#include "engine/core/component_registry.h"
#include "game/presentation/do_animation.h"

ENGINE_REGISTER_COMPONENT(StarDisplay, "StarDisplay")

void StarDisplay::Awake() {
  if (!ui) ui = engine::Ref<UICollection>(gameObject()->GetComponent<UICollection>());
}

UICollection* StarDisplay::Star(int index) const {
  return ui ? ui->Find<UICollection>(std::to_string(index + 1)) : nullptr;
}

void StarDisplay::SetStar(int index, bool on) {
  UICollection* star = Star(index);
  if (!star) return;
  star->SetActive("on", on);
  star->SetActive("off", !on);
}

float StarDisplay::SetStars(int flags, bool isNew, float delay) {
  if (!isNew) {
    currentFlags = flags;
    for (int i = 0; i < starCount; ++i) SetStar(i, (flags & (1 << i)) != 0);
    return delay;
  }
  // With 1 shown, flags 7 and delay 1.0, the first star is skipped, the second starts at 1.0 s,
  // the third at 1.5 s, and 2.0 is returned.
  for (int i = 0; i < starCount; ++i) {
    const int bit = 1 << i;
    if ((flags & bit) == (currentFlags & bit)) continue;
    SetEffect(i, delay);
    delay += delayTime;
  }
  return delay;
}

void StarDisplay::SetEffect(int index, float delay) { StartRoutine(EffectProcess(index, delay)); }

engine::Routine StarDisplay::EffectProcess(int index, float delay) {
  if (delay > 0.0f) co_await engine::Seconds{delay};
  SetStar(index, true);
  UICollection* star = Star(index);
  if (DoAnimation* tween = star ? DoAnimation::FindAnimation(star->gameObject(), "") : nullptr) tween->Play();
}

void StarDisplay::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("ui", ui)("currentFlags", currentFlags);
}
