#pragma once
// The render module's per-Runtime state: screen, frame settings, buffer scale, frame-timing
// history, fog, the enabled cameras, live particle systems and the camera rig. Every Runtime
// starts from the defaults, so what one test sets never leaks into the next. Without a Runtime a
// process-wide fallback holds the same state (plain maths tests). Engine-internal: game code
// goes through Screen, Camera, QualitySettings and the other public classes.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/math/vector3.h"
#include "engine/render/frame_pacing.h"
#include "engine/render/render_settings.h"
#include "engine/render/screen.h"

namespace engine {

class Camera;
class ParticleSystem;
class VirtualCamera;
class CameraRigBrain;

namespace detail {

struct CameraImpulse {
  double startTime = 0.0;
  float duration = 0.2f;
  Vector3 velocity;
};

struct RenderWorld {
  RenderWorld();
  RenderWorld(const RenderWorld&) = delete;
  RenderWorld& operator=(const RenderWorld&) = delete;
  ~RenderWorld();  // forgets Render()'s remembered answer when it is this one

  // Screen.
  int screenWidth = 1920;
  int screenHeight = 1080;
  float dpi = 326.0f;
  bool safeAreaSet = false;
  Rect safeArea;
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;

  // Frame pacing.
  int targetFrameRate = -1;
  int vSyncCount = 1;
  int renderFrameInterval = 1;
  float lodBias = 1.0f;
  float widthScale = 1.0f;
  float heightScale = 1.0f;

  // Frame timings: newest at the front.
  bool timingsSupported = true;
  double simulatedGpuTime = 0.0;  // ms at full buffer scale; 0 reports no processor time
  std::deque<FrameTiming> history;
  std::vector<FrameTiming> captured;

  // Fog.
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
  FogMode fogMode = FogMode::ExponentialSquared;
  float fogDensity = 0.01f;
  float fogStartDistance = 0.0f;
  float fogEndDistance = 300.0f;

  // Registries, in enabling order.
  std::vector<Ref<Camera>> cameras;
  std::vector<Ref<ParticleSystem>> particleSystems;
  std::vector<Ref<VirtualCamera>> virtualCameras;
  std::vector<Ref<CameraRigBrain>> brains;

  // Camera rig.
  std::function<float(std::string_view)> axisInput;
  std::vector<CameraImpulse> impulses;
  uint64_t virtualCameraActivations = 0;

  void RecordFrameTiming();
  void SimulateParticles();
  void UpdateRig();
};

// The current Runtime's render state (made on first use), or the fallback without a Runtime.
RenderWorld& Render();
// The state only when it already exists (teardown paths must not create it).
RenderWorld* FindRender();

template <class T>
void EraseRef(std::vector<Ref<T>>& list, const T* item) {
  for (auto it = list.begin(); it != list.end();) {
    if (!*it || it->get() == item) it = list.erase(it);
    else ++it;
  }
}

}  // namespace detail
}  // namespace engine
