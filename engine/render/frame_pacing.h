#pragma once
// Frame pacing facilities of the display: the target frame rate, the vertical-sync count, the
// render frame interval (draw every Nth frame), the dynamic scale of the render buffers, and
// the frame timings of the processors. Headless, so the Runtime feeds one FrameTiming per frame
// (main-thread time = the frame's unscaled step; graphics time = a simulated load that scales
// with the buffer area, 0 by default, which reads as "no graphics timing on this device").
// Tests set the load, inject exact timings or turn timings off. Values belong to the Runtime.
#include <cstdint>

namespace engine {

// The display's target frame rate; -1 is the platform default.
class FrameRate {
 public:
  static int targetFrameRate();
  static void targetFrameRate(int fps);
};

class QualitySettings {
 public:
  // 0 (off) to 4; other values are clamped.
  static int vSyncCount();
  static void vSyncCount(int count);
  // Multiplies screen-relative LOD heights; above 1 keeps detailed levels longer. Must be > 0.
  static float lodBias();
  static void lodBias(float bias);
};

class OnDemandRendering {
 public:
  // Draw every Nth frame; values below 1 become 1.
  static int renderFrameInterval();
  static void renderFrameInterval(int interval);
  // Whether the current frame is drawn (frame count divisible by the interval).
  static bool willCurrentFrameRender();
  // targetFrameRate ÷ interval (60 ÷ interval when the target is the default).
  static int effectiveRenderFrameRate();
};

struct FrameTiming {
  double cpuFrameTime = 0.0;            // ms, whole frame on the main thread
  double cpuMainThreadFrameTime = 0.0;  // ms
  double gpuFrameTime = 0.0;            // ms; 0 when the device does not report it
  float widthScale = 1.0f;
  float heightScale = 1.0f;
  uint32_t syncInterval = 0;
  uint64_t frameIndex = 0;
};

class FrameTimingManager {
 public:
  // Takes a snapshot of the recorded timings for GetLatestTimings.
  static void CaptureFrameTimings();
  // Copies up to `count` timings of the last snapshot, newest first; returns how many.
  // 0 when the device reports no timings.
  static uint32_t GetLatestTimings(uint32_t count, FrameTiming* out);
  static bool IsFeatureEnabled();

  // Device simulation, for tests and the main job.
  static void SetSupported(bool supported);
  static void SetSimulatedGpuTime(double millisecondsAtFullScale);
  // Records a timing as if a frame had just ended.
  static void PushFrameTiming(const FrameTiming& timing);
  static void ClearHistory();
};

// Dynamic resolution of the render buffers.
class ScalableBufferManager {
 public:
  static float widthScaleFactor();
  static float heightScaleFactor();
  // Scales are clamped to 0.05..1; non-finite values are refused.
  static void ResizeBuffers(float widthScale, float heightScale);
};

}  // namespace engine
