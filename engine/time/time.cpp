/*
 * Static reads and writes of the clock behind the current world. The helper below looks the clock
 * up on each call and gives null when no world is current; getters then return a default and
 * setters do nothing. During a fixed step the deltas and the unscaled time come from the fixed
 * values instead.
 */
#include "engine/time/time.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {
namespace {
detail::Clock* C() {
  detail::World* w = detail::CurrentWorld();
  return w ? &w->clock : nullptr;
}
}  // namespace

float Time::deltaTime() {
  auto* c = C();
  return c ? static_cast<float>(c->inFixedStep ? c->fixedDelta : c->delta) : 0.0f;
}
float Time::unscaledDeltaTime() {
  auto* c = C();
  return c ? static_cast<float>(c->inFixedStep ? c->fixedDelta : c->unscaledDelta) : 0.0f;
}
float Time::fixedDeltaTime() {
  auto* c = C();
  return c ? static_cast<float>(c->fixedDelta) : 0.02f;
}
void Time::fixedDeltaTime(float seconds) {
  auto* c = C();
  if (!c) return;
  // The negated comparison also refuses NaN. The floor bounds the work of a frame: at 0.0001 s, a
  // 1/60 s frame already takes about 167 fixed steps.
  if (!(seconds >= 0.0001f)) {
    Log::Error("Time.fixedDeltaTime > must be at least 0.0001 s");
    return;
  }
  c->fixedDelta = seconds;
}
float Time::maximumDeltaTime() {
  auto* c = C();
  return c ? static_cast<float>(c->maximumDeltaTime) : 1.0f / 3.0f;
}
void Time::maximumDeltaTime(float seconds) {
  // A value of 0 or less, or NaN, is ignored without a log line.
  if (auto* c = C(); c && seconds > 0.0f) c->maximumDeltaTime = seconds;
}
// Narrowed to float at the end, so the clock itself keeps double precision.
float Time::time() { return static_cast<float>(timeAsDouble()); }
double Time::timeAsDouble() {
  auto* c = C();
  return c ? c->currentTime() : 0.0;
}
float Time::unscaledTime() { return static_cast<float>(unscaledTimeAsDouble()); }
double Time::unscaledTimeAsDouble() {
  auto* c = C();
  return c ? (c->inFixedStep ? c->fixedUnscaledTime : c->unscaledTime) : 0.0;
}
float Time::fixedTime() { return static_cast<float>(fixedTimeAsDouble()); }
double Time::fixedTimeAsDouble() {
  auto* c = C();
  return c ? c->fixedTime : 0.0;
}
float Time::timeScale() {
  auto* c = C();
  return c ? c->timeScale : 1.0f;
}
void Time::timeScale(float scale) {
  auto* c = C();
  if (!c) return;
  if (!(scale >= 0.0f) || scale > 100.0f) {
    Log::Error("Time.timeScale > must be between 0 and 100");
    return;
  }
  c->timeScale = scale;
}
int Time::frameCount() {
  auto* c = C();
  return c ? static_cast<int>(c->frameCount) : 0;
}
float Time::realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
double Time::realtimeSinceStartupAsDouble() {
  auto* c = C();
  return c ? c->realtime : 0.0;
}
bool Time::inFixedTimeStep() {
  auto* c = C();
  return c && c->inFixedStep;
}

}  // namespace engine
