/*
 * Keeps the frame pacing settings in the shared render world and turns them into answers, such as
 * whether the current frame is drawn. The numeric setters clamp, replace or refuse bad input
 * before storing it. Timings travel in two steps: each recorded frame goes to the front of a short
 * history, and a capture copies that history into a separate list, which is the one
 * GetLatestTimings reads.
 */
#include "engine/render/frame_pacing.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/render_world.h"
#include "engine/time/time.h"

namespace engine {
namespace {
// Number of frames kept; recording a 17th drops the oldest from the back.
constexpr std::size_t kHistory = 16;
}

int FrameRate::targetFrameRate() { return detail::Render().targetFrameRate; }
// Zero and every negative value collapse to -1, the platform default.
void FrameRate::targetFrameRate(int fps) { detail::Render().targetFrameRate = fps <= 0 ? -1 : fps; }

int QualitySettings::vSyncCount() { return detail::Render().vSyncCount; }
void QualitySettings::vSyncCount(int count) { detail::Render().vSyncCount = std::clamp(count, 0, 4); }
float QualitySettings::lodBias() { return detail::Render().lodBias; }
void QualitySettings::lodBias(float bias) {
  // The negated comparison also catches NaN, which compares false with everything. A refused value
  // leaves the old bias in place.
  if (!(bias > 0.0f) || !std::isfinite(bias)) {
    Log::Error("QualitySettings.lodBias > must be a positive number");
    return;
  }
  detail::Render().lodBias = bias;
}

int OnDemandRendering::renderFrameInterval() { return detail::Render().renderFrameInterval; }
void OnDemandRendering::renderFrameInterval(int interval) {
  // The interval divides in the two methods below, so it must never reach 0.
  detail::Render().renderFrameInterval = std::max(1, interval);
}
bool OnDemandRendering::willCurrentFrameRender() {
  // With an interval of 3, frames 0, 3 and 6 are drawn while 4 and 5 are skipped.
  return Time::frameCount() % detail::Render().renderFrameInterval == 0;
}
int OnDemandRendering::effectiveRenderFrameRate() {
  auto& r = detail::Render();
  int target = r.targetFrameRate > 0 ? r.targetFrameRate : 60;
  // Integer division drops the remainder: a target of 50 with an interval of 3 gives 16.
  return target / r.renderFrameInterval;
}

void FrameTimingManager::CaptureFrameTimings() {
  auto& r = detail::Render();
  // Replaces the old snapshot, so frames recorded afterwards stay out of it until the next
  // capture.
  r.captured.assign(r.history.begin(), r.history.end());
}

uint32_t FrameTimingManager::GetLatestTimings(uint32_t count, FrameTiming* out) {
  auto& r = detail::Render();
  if (!r.timingsSupported || !out) return 0;
  uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(count, r.captured.size()));
  for (uint32_t i = 0; i < n; ++i) out[i] = r.captured[i];
  return n;
}

bool FrameTimingManager::IsFeatureEnabled() { return detail::Render().timingsSupported; }
void FrameTimingManager::SetSupported(bool supported) { detail::Render().timingsSupported = supported; }
void FrameTimingManager::SetSimulatedGpuTime(double ms) {
  detail::Render().simulatedGpuTime = std::isfinite(ms) && ms > 0.0 ? ms : 0.0;
}

void FrameTimingManager::PushFrameTiming(const FrameTiming& timing) {
  auto& r = detail::Render();
  r.history.push_front(timing);
  while (r.history.size() > kHistory) r.history.pop_back();
}

void FrameTimingManager::ClearHistory() {
  auto& r = detail::Render();
  r.history.clear();
  r.captured.clear();
}

float ScalableBufferManager::widthScaleFactor() { return detail::Render().widthScale; }
float ScalableBufferManager::heightScaleFactor() { return detail::Render().heightScale; }
void ScalableBufferManager::ResizeBuffers(float widthScale, float heightScale) {
  if (!std::isfinite(widthScale) || !std::isfinite(heightScale)) {
    Log::Error("ScalableBufferManager.ResizeBuffers > refused a non-finite scale");
    return;
  }
  auto& r = detail::Render();
  r.widthScale = std::clamp(widthScale, 0.05f, 1.0f);
  r.heightScale = std::clamp(heightScale, 0.05f, 1.0f);
}

namespace detail {

void RenderWorld::RecordFrameTiming() {
  FrameTiming t;
  t.cpuFrameTime = static_cast<double>(Time::unscaledDeltaTime()) * 1000.0;
  t.cpuMainThreadFrameTime = t.cpuFrameTime;
  // The load scales with buffer area: 10 ms at half width and half height becomes 2.5 ms.
  t.gpuFrameTime = simulatedGpuTime * static_cast<double>(widthScale) * static_cast<double>(heightScale);
  t.widthScale = widthScale;
  t.heightScale = heightScale;
  t.syncInterval = static_cast<uint32_t>(vSyncCount);
  t.frameIndex = static_cast<uint64_t>(Time::frameCount());
  history.push_front(t);
  while (history.size() > kHistory) history.pop_back();
}

}  // namespace detail
}  // namespace engine
