#include "engine/render/render_world.h"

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
// The last answer of Render(), for the Runtime and world it was for: cameras, particles and the
// screen ask many times a frame, and a service lookup walks the world's list of services.
struct KnownRender {
  uint64_t runtime = 0;
  WorldId world = 0;
  RenderWorld* render = nullptr;
};
KnownRender g_knownRender;
}  // namespace

RenderWorld::~RenderWorld() {
  if (g_knownRender.render == this) g_knownRender = {};
}

RenderWorld& Render() {
  Runtime* rt = Runtime::current();
  if (!rt) {
    static RenderWorld* fallback = new RenderWorld();  // never destroyed: used by static teardown
    return *fallback;
  }
  // Runtime serials and world ids are never reused, and the service lives as long as its world.
  const WorldId world = rt->currentWorld();
  if (g_knownRender.render && g_knownRender.runtime == rt->serial() && g_knownRender.world == world)
    return *g_knownRender.render;
  RenderWorld& render = rt->Service<RenderWorld>();
  g_knownRender = {rt->serial(), world, &render};
  return render;
}

RenderWorld* FindRender() {
  if (Runtime* rt = Runtime::current()) return rt->FindService<RenderWorld>();
  return &Render();
}

}  // namespace engine::detail
