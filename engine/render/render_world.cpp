#include "engine/render/render_world.h"

#include "engine/time/remembered_service.h"
#include "engine/time/runtime.h"

namespace engine::detail {

RenderWorld::RenderWorld() {
  Runtime* rt = Runtime::current();
  if (!rt) return;
  // After the behaviours' LateUpdate: effects read the particle state of the previous step, and
  // the camera rig places cameras after every follow target has moved.
  rt->AddSystem(Phase::LateUpdate, [this] { SimulateParticles(); }, 100, "render.particles");
  rt->AddSystem(Phase::LateUpdate, [this] { UpdateRig(); }, 200, "render.cameraRig");
  rt->AddSystem(Phase::EndOfFrame, [this] { RecordFrameTiming(); }, 100, "render.frameTiming");
}

namespace {
// Cameras, particles and the screen ask for it many times a frame.
RememberedService<RenderWorld> g_knownRender;
}  // namespace

RenderWorld::~RenderWorld() { g_knownRender.Forget(this); }

RenderWorld& Render() {
  Runtime* rt = Runtime::current();
  if (!rt) {
    static RenderWorld* fallback = new RenderWorld();  // never destroyed: used by static teardown
    return *fallback;
  }
  return g_knownRender.Get(*rt);
}

RenderWorld* FindRender() {
  if (Runtime* rt = Runtime::current()) return rt->FindService<RenderWorld>();
  return &Render();
}

}  // namespace engine::detail
