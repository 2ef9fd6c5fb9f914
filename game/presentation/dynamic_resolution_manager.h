#pragma once
// DynamicResolutionManager: keeps the frame rate steady. Every fourth frame it reads the
// graphics processor's average frame time and aims the render-buffer scale at budget ÷ time
// (less a safety margin), moving there at most scaleSpeed per second; devices without
// processor timings use the measured frame rate against the target instead. Once a second it
// also renders only every second frame while the frame rate is far below the target.
#include <array>

#include "engine/render/frame_pacing.h"
#include "engine/time/routine.h"
#include "game/core/singleton_behaviour.h"

class DynamicResolutionManager : public SingletonBehaviour<DynamicResolutionManager> {
 public:
  static constexpr int kNumFrameTimings = 3;
  static constexpr float fpsUpdateInterval = 1.0f;

  float maxResolutionScale = 1.0f;
  float minResolutionScale = 0.5f;
  float scaleSpeed = 1.0f;
  float scaleVariationValue = 0.1f;
  double gpuTargetTime = static_cast<double>(100.0f / 3.0f);
  bool isAutoFrameInterval = true;
  float lowFrameIntervalFpsRate = 0.33f;
  float lowFrameIntervalNoInputTime = 5.0f;
  bool isAutoResEnabled = true;

  std::array<engine::FrameTiming, kNumFrameTimings> frameTimings{};
  double gpuFrameTime = 0.0;
  double cpuFrameTime = 0.0;
  float displayUpdateTime = 0.0f;
  int frameTiming = 0;
  int frameCount = 0;
  int currentFps = 30;
  float nextScale = 1.0f;
  bool noSuppoted = false;
  bool fpsEnabled = false;
  int startFrameInterbal = 1;
  float noInputTime = 0.0f;

  static int targetFps();
  double targetGpuTime() const;

  void Reset();
  void Graphic_onApply() { Reset(); }
  void StartFps();
  void StopFps();
  void UpdateFPS();
  void DetermineResolution();
  void OnUpdateRenderFrameInterbal();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine MeasureFps();
  engine::RoutineHandle fpsRoutine_;
  bool savedInterval_ = false;
};
