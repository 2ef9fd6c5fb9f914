/*
 * Counts the time down while enabled and rewrites the text only when the whole second changes.
 */
#include "game/ingame/ingame_timer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "engine/ui/text.h"
#include "game/presentation/do_animation.h"

ENGINE_REGISTER_COMPONENT(IngameTimer, "IngameTimer");

void IngameTimer::time(float value) {
  time_ = value;
  OnUpdateTime();
}

// Rounding up keeps 0.2 seconds on display as 1, so 0 appears only when no time is left.
int IngameTimer::timeInt() const { return static_cast<int>(std::ceil(time_)); }

void IngameTimer::ChangeTime(int seconds) {
  time(static_cast<float>(seconds));
  if (textUI)
    if (auto* anim = textUI->gameObject()->GetComponent<DoAnimation>()) anim->Play();
}

// 75 seconds gives 75 / 60 = 1 and 75 % 60 = 15, shown as "1:15".
std::string IngameTimer::TimeText(int seconds) { return engine::text::Format("{0:0}:{1:00}", seconds / 60, seconds % 60); }

void IngameTimer::OnUpdateTime() {
  // A time set below zero shows as the end of the round, never as negative seconds.
  if (textUI) textUI->text(TimeText(std::max(0, timeInt())));
}

void IngameTimer::Update() {
  if (!useUpdate || pause) return;
  time_ = std::max(0.0f, time_ - engine::Time::deltaTime());
  const int now = timeInt();
  if (now == lastTimeInt_) return;
  lastTimeInt_ = now;
  OnUpdateTime();
  if (now <= 0) {
    // Cleared before the event, so a listener that starts a new countdown by setting it again is
    // not overruled.
    useUpdate = false;
    onTimeUp.Invoke();
  }
}

void IngameTimer::VisitFields(engine::FieldVisitor& v) {
  ClientSingleton::VisitFields(v);
  v("textUI", textUI);
}
