/*
 * Steers two settings from measured load: the render-buffer scale, moved from Update, and the
 * render frame interval, revised by a timed routine. Update also counts frames; the routine turns
 * that count into currentFps, which feeds the interval rule and stands in for graphics timings
 * where there are none. Awake has to save the original interval before the routine can change it,
 * because OnDestroy writes it back.
 */
#include "game/presentation/dynamic_resolution_manager.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/math/mathf.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(DynamicResolutionManager, "DynamicResolutionManager");

// A sync count of 1 or 2 fixes the target at 60 or 30; any other count uses the frame-rate
// setting, so callers must cope with a result of zero or less.
int DynamicResolutionManager::targetFps() {
  int sync = engine::QualitySettings::vSyncCount();
  if (sync == 1) return 60;
  if (sync == 2) return 30;
  return engine::FrameRate::targetFrameRate();
}

// The budget grows with the interval: 33.3 at interval 1 becomes 66.7 at interval 2.
double DynamicResolutionManager::targetGpuTime() const {
  return gpuTargetTime * static_cast<double>(engine::OnDemandRendering::renderFrameInterval());
}

void DynamicResolutionManager::Awake() {
  SingletonBehaviour::Awake();
  if (!isThisInstanced()) return;
  startFrameInterbal = engine::OnDemandRendering::renderFrameInterval();
  savedInterval_ = true;
  frameTimings = {};
}

void DynamicResolutionManager::Start() {
  Reset();
  StartFps();
}

void DynamicResolutionManager::Update() {
  ++frameCount;
  if (isAutoResEnabled) DetermineResolution();
}

void DynamicResolutionManager::OnDestroy() {
  SingletonBehaviour::OnDestroy();
  // Only the manager that saved the interval gives it back; a silenced duplicate saved nothing.
  if (savedInterval_) engine::OnDemandRendering::renderFrameInterval(startFrameInterbal);
}

void DynamicResolutionManager::Reset() {
  engine::ScalableBufferManager::ResizeBuffers(1.0f, 1.0f);
  noSuppoted = false;
  nextScale = 1.0f;
  frameTiming = 0;
  frameCount = 0;
  // Seeding with the target keeps the fallback ratio at 1 until a real count arrives.
  currentFps = targetFps();
  displayUpdateTime = 0.0f;
}

void DynamicResolutionManager::StartFps() {
  // A second routine would overwrite the handle, leaving the first impossible to stop, and both
  // would empty frameCount.
  if (fpsEnabled) return;
  fpsEnabled = true;
  fpsRoutine_ = StartRoutine(MeasureFps());
}

void DynamicResolutionManager::StopFps() {
  if (!fpsEnabled) return;
  fpsEnabled = false;
  StopRoutine(fpsRoutine_);
}

engine::Routine DynamicResolutionManager::MeasureFps() {
  while (true) {
    co_await engine::Seconds{fpsUpdateInterval};
    UpdateFPS();
  }
}

void DynamicResolutionManager::UpdateFPS() {
  // The count equals frames per second only because fpsUpdateInterval is one second.
  currentFps = frameCount;
  frameCount = 0;
  OnUpdateRenderFrameInterbal();
}

void DynamicResolutionManager::DetermineResolution() {
  double r = 0.0;
  bool haveRatio = false;
  if (!noSuppoted) {
    ++frameTiming;
    if (frameTiming < 4) return;
    engine::FrameTimingManager::CaptureFrameTimings();
    uint32_t n = engine::FrameTimingManager::GetLatestTimings(kNumFrameTimings, frameTimings.data());
    if (n == static_cast<uint32_t>(kNumFrameTimings)) {
      double gpuSum = 0.0, cpuSum = 0.0;
      for (const auto& t : frameTimings) {
        gpuSum += t.gpuFrameTime;
        cpuSum += t.cpuFrameTime;
      }
      if (gpuSum == 0.0) {
        // This stays set until Reset, so later calls skip the timing query and go straight to the
        // frame-rate ratio.
        noSuppoted = true;
      } else {
        frameTiming = 0;
        // The factor matches kNumFrameTimings and must change with it.
        const double third = static_cast<double>(1.0f / 3.0f);
        gpuFrameTime = gpuSum * third;
        cpuFrameTime = cpuSum * third;
        // With timings averaging 40 and a budget of 33.3 this gives 0.83 - 0.1, about 0.73.
        r = targetGpuTime() / gpuFrameTime - static_cast<double>(scaleVariationValue);
        haveRatio = true;
      }
    } else if (n == 0) {
      noSuppoted = true;
    } else {
      return;  // a partial history: ask again next frame
    }
  }
  if (!haveRatio) {
    // Without a positive target there is nothing to compare with; scaling down for it would be
    // a guess, so the scale is left alone.
    int target = targetFps();
    if (currentFps == 0 || target <= 0) return;
    r = static_cast<double>(currentFps) / static_cast<double>(target);
  }
  double delta = r - static_cast<double>(nextScale);
  // Squaring ignores the sign: a change smaller than scaleVariationValue leaves the goal alone, so
  // small swings do not make the scale hunt.
  if (delta * delta >= static_cast<double>(scaleVariationValue) * static_cast<double>(scaleVariationValue))
    nextScale = engine::Mathf::Clamp(static_cast<float>(r), minResolutionScale, maxResolutionScale);
  float current = engine::ScalableBufferManager::widthScaleFactor();
  float scale = engine::Mathf::MoveTowards(current, nextScale, scaleSpeed * engine::Time::deltaTime());
  engine::ScalableBufferManager::ResizeBuffers(scale, scale);
}

void DynamicResolutionManager::OnUpdateRenderFrameInterbal() {
  if (!isAutoFrameInterval) return;
  // At the default rate and a target of 60 the limit is 19.8, so 19 frames give interval 2 and 20
  // give 1.
  int target = targetFps();
  int interval =
      lowFrameIntervalFpsRate > 0.0f && lowFrameIntervalFpsRate * static_cast<float>(target) >= static_cast<float>(currentFps)
          ? 2
          : 1;
  if (lowFrameIntervalNoInputTime > 0.0f && noInputTime >= lowFrameIntervalNoInputTime) {
    interval = 2;
    noInputTime = lowFrameIntervalNoInputTime;
  }
  if (engine::OnDemandRendering::renderFrameInterval() != interval) engine::OnDemandRendering::renderFrameInterval(interval);
}

void DynamicResolutionManager::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("maxResolutionScale", maxResolutionScale)("minResolutionScale", minResolutionScale)("scaleSpeed", scaleSpeed);
  v("scaleVariationValue", scaleVariationValue)("gpuTargetTime", gpuTargetTime)("isAutoFrameInterval", isAutoFrameInterval);
  v("lowFrameIntervalFpsRate", lowFrameIntervalFpsRate)("lowFrameIntervalNoInputTime", lowFrameIntervalNoInputTime);
  v("isAutoResEnabled", isAutoResEnabled);
}
