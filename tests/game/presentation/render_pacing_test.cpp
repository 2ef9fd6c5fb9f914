// Frame pacing and dynamic resolution: the buffer scale from processor timings or the frame
// rate, the frame-interval rule, the scene's changers and the scaled hit test.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/render/frame_pacing.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "game/presentation/dynamic_resolution_manager.h"
#include "game/presentation/frame_interval_changer.h"
#include "game/presentation/resolution_graphic_raycaster.h"
#include "game/presentation/vsync_changer.h"

using namespace engine;

namespace {

class Pacing : public ::testing::Test {
 protected:
  Pacing() : rt(Runtime::Options{0.1}) {}
  DynamicResolutionManager* Manager() {
    SceneObject* o = SceneObject::Create("DynamicResolution");
    return o->AddComponent<DynamicResolutionManager>();
  }
  // Every frame ends with a timing of this processor time (the device reports it).
  void GpuTime(double ms) {
    FrameTimingManager::SetSimulatedGpuTime(ms);
  }
  Runtime rt;
};

TEST_F(Pacing, TargetsFollowTheVerticalSync) {
  QualitySettings::vSyncCount(1);
  EXPECT_EQ(DynamicResolutionManager::targetFps(), 60);
  QualitySettings::vSyncCount(2);
  EXPECT_EQ(DynamicResolutionManager::targetFps(), 30);
  QualitySettings::vSyncCount(0);
  FrameRate::targetFrameRate(45);
  EXPECT_EQ(DynamicResolutionManager::targetFps(), 45);
  auto* m = Manager();
  EXPECT_NEAR(m->targetGpuTime(), 33.333332, 1e-5);
  OnDemandRendering::renderFrameInterval(2);
  EXPECT_NEAR(m->targetGpuTime(), 66.666664, 1e-5);
}

struct ScaleCase {
  double gpuMs;
  float aim;
};

class Scaling : public Pacing, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(Scaling, TheScaleAimsAtBudgetOverTimeLessTheMargin) {
  GpuTime(GetParam().gpuMs);
  auto* m = Manager();
  rt.RunFrames(5);  // the first evaluation comes on the fourth update
  EXPECT_NEAR(m->nextScale, GetParam().aim, 1e-3f);
  EXPECT_NEAR(m->gpuFrameTime, GetParam().gpuMs, 1e-3);
  EXPECT_FALSE(m->noSuppoted);
}

// The load scales with the buffer area, so the aim is read at the first evaluation (full scale).
INSTANTIATE_TEST_SUITE_P(Budgets, Scaling,
                         ::testing::Values(ScaleCase{25.0, 1.0f},     // r = 1.233: clamped to 1
                                           ScaleCase{50.0, 0.5667f},  // r = 0.567
                                           ScaleCase{70.0, 0.5f}));   // r = 0.376: clamped to 0.5

TEST_F(Pacing, TheScaleMovesAtMostScaleSpeedPerSecond) {
  GpuTime(70.0);
  auto* m = Manager();
  rt.RunFrames(4);
  EXPECT_FLOAT_EQ(m->nextScale, 0.5f);
  EXPECT_NEAR(ScalableBufferManager::widthScaleFactor(), 0.9f, 1e-4f);  // 1.0 per second, 0.1 s frames
  rt.RunFrames(3);
  EXPECT_NEAR(ScalableBufferManager::widthScaleFactor(), 0.9f, 1e-4f);  // it moves in the evaluating frames
  rt.Step();
  EXPECT_NEAR(ScalableBufferManager::widthScaleFactor(), 0.8f, 1e-4f);
  EXPECT_FLOAT_EQ(ScalableBufferManager::heightScaleFactor(), ScalableBufferManager::widthScaleFactor());
}

TEST_F(Pacing, ChangesWithinTheDeadBandAreIgnored) {
  auto* m = Manager();
  rt.Step();
  m->nextScale = 0.6f;
  for (int i = 0; i < 3; ++i) FrameTimingManager::PushFrameTiming(FrameTiming{16, 16, 33.333332 / 0.75});
  m->frameTiming = 3;
  m->DetermineResolution();  // r = 0.75 - 0.1 = 0.65: within 0.1 of 0.6
  EXPECT_FLOAT_EQ(m->nextScale, 0.6f);
  for (int i = 0; i < 3; ++i) FrameTimingManager::PushFrameTiming(FrameTiming{16, 16, 33.333332 / 0.9});
  m->frameTiming = 3;
  m->DetermineResolution();  // r = 0.8
  EXPECT_NEAR(m->nextScale, 0.8f, 1e-4f);
}

TEST_F(Pacing, DevicesWithoutTimingsUseTheFrameRate) {
  QualitySettings::vSyncCount(2);  // 30 a second
  GpuTime(0.0);                   // timings exist but carry no processor time
  auto* m = Manager();
  rt.RunFrames(5);
  EXPECT_TRUE(m->noSuppoted);
  m->currentFps = 20;
  m->DetermineResolution();
  EXPECT_NEAR(m->nextScale, 20.0f / 30.0f, 1e-4f);  // no margin taken off

  m->Reset();
  EXPECT_FALSE(m->noSuppoted);
  EXPECT_EQ(m->currentFps, 30);
  EXPECT_FLOAT_EQ(ScalableBufferManager::widthScaleFactor(), 1.0f);
  FrameTimingManager::SetSupported(false);
  rt.RunFrames(5);
  EXPECT_TRUE(m->noSuppoted);
}

TEST_F(Pacing, WithoutATargetRateTheFallbackLeavesTheScale) {
  QualitySettings::vSyncCount(0);
  FrameRate::targetFrameRate(-1);
  FrameTimingManager::SetSupported(false);
  auto* m = Manager();
  rt.RunFrames(30);
  EXPECT_FLOAT_EQ(ScalableBufferManager::widthScaleFactor(), 1.0f);
  EXPECT_FLOAT_EQ(m->nextScale, 1.0f);
}

TEST_F(Pacing, RendersEverySecondFrameWhileFarBelowTheTarget) {
  QualitySettings::vSyncCount(2);  // 30 target: at most 9 frames in a second halves the rendering
  auto* m = Manager();
  m->isAutoResEnabled = false;
  rt.RunFor(1.15);  // 10 frames a second at 0.1 s: above 0.33 × 30 = 9.9
  EXPECT_GE(m->currentFps, 10);
  EXPECT_EQ(OnDemandRendering::renderFrameInterval(), 1);
  Runtime::current()->frameDelta(1.0 / 8.0);
  rt.RunFor(1.0);
  EXPECT_LE(m->currentFps, 9);
  EXPECT_EQ(OnDemandRendering::renderFrameInterval(), 2);
  m->isAutoFrameInterval = false;
  Runtime::current()->frameDelta(0.1);
  rt.RunFor(2.0);
  EXPECT_EQ(OnDemandRendering::renderFrameInterval(), 2);  // the rule is off
}

TEST_F(Pacing, DestructionGivesTheFrameIntervalBack) {
  OnDemandRendering::renderFrameInterval(3);
  auto* m = Manager();
  OnDemandRendering::renderFrameInterval(2);
  SceneObject* dup = SceneObject::Create("Duplicate");
  dup->AddComponent<DynamicResolutionManager>();  // silenced: saves nothing
  OnDemandRendering::renderFrameInterval(1);
  DestroyImmediate(dup);
  EXPECT_EQ(OnDemandRendering::renderFrameInterval(), 1);
  DestroyImmediate(m->gameObject());
  EXPECT_EQ(OnDemandRendering::renderFrameInterval(), 3);
}

TEST_F(Pacing, FrameIntervalChangerLendsItsRuleWhileActive) {
  auto* m = Manager();
  SceneObject* o = SceneObject::Create("Changer");
  o->SetActive(false);
  auto* c = o->AddComponent<FrameIntervalChanger>();
  c->isAutoFrameInterval = false;
  c->lowFrameIntervalFpsRate = 0.5f;
  o->SetActive(true);
  EXPECT_FALSE(m->isAutoFrameInterval);
  EXPECT_FLOAT_EQ(m->lowFrameIntervalFpsRate, 0.5f);
  o->SetActive(false);
  EXPECT_TRUE(m->isAutoFrameInterval);
  EXPECT_FLOAT_EQ(m->lowFrameIntervalFpsRate, 0.33f);

  // Enabled before any manager existed: it lends nothing, so it gives nothing back.
  DestroyImmediate(m->gameObject());
  SceneObject* early = SceneObject::Create("Early");
  early->SetActive(false);
  auto* e = early->AddComponent<FrameIntervalChanger>();
  e->isAutoFrameInterval = false;
  early->SetActive(true);
  EXPECT_TRUE(e->isAppled);
  auto* later = Manager();
  later->isAutoFrameInterval = false;
  early->SetActive(false);
  EXPECT_FALSE(later->isAutoFrameInterval);
}

TEST_F(Pacing, VsyncChangerOwnsTheFrameSettingsForItsScene) {
  QualitySettings::vSyncCount(1);
  FrameRate::targetFrameRate(60);
  auto* m = Manager();
  struct Case {
    int fps;
    int sync;
  };
  for (Case c : {Case{30, 2}, Case{60, 1}, Case{45, 0}}) {
    SceneObject* o = SceneObject::Create("Vsync");
    o->SetActive(false);
    auto* v = o->AddComponent<VsyncChanger>();
    v->targetFps = c.fps;
    v->targetFrameInterval = 2;
    o->SetActive(true);
    rt.Step();
    EXPECT_EQ(FrameRate::targetFrameRate(), c.fps);
    EXPECT_EQ(QualitySettings::vSyncCount(), c.sync) << c.fps;
    EXPECT_EQ(OnDemandRendering::renderFrameInterval(), 2);
    EXPECT_FALSE(m->isAutoFrameInterval);
    DestroyImmediate(o);
    EXPECT_EQ(FrameRate::targetFrameRate(), 60);
    EXPECT_EQ(QualitySettings::vSyncCount(), 1);
    EXPECT_EQ(OnDemandRendering::renderFrameInterval(), 1);
    EXPECT_TRUE(m->isAutoFrameInterval);
  }
}

// ---- ResolutionGraphicRaycaster -------------------------------------------------------------------

class ScaledUi : public Pacing {
 protected:
  ScaledUi() {
    Screen::SetResolution(1000, 500);
    UiSystem::screenSize({1000, 500});
    SceneObject* c = SceneObject::Create("UiCamera");
    c->tag("MainCamera");
    cam = c->AddComponent<Camera>();
    cam->targetTexture(std::make_shared<RenderTexture>(400, 200));
    SceneObject::Create("Child", c->transform());
    SceneObject* canvasObj = SceneObject::Create("Canvas");
    canvasObj->AddComponent<RectTransform>();
    canvasObj->AddComponent<Canvas>();
    raycaster = canvasObj->AddComponent<ResolutionGraphicRaycaster>();
    // A button-sized image at the canvas origin (bottom left), 100 × 50 pixels.
    SceneObject* img = SceneObject::Create("Image", canvasObj->transform());
    auto* rt = img->AddComponent<RectTransform>();
    rt->anchorMin({0, 0});
    rt->anchorMax({0, 0});
    rt->pivot({0, 0});
    rt->sizeDelta({100, 50});
    img->AddComponent<Image>();
    Canvas::ForceUpdateCanvases();
  }
  bool Hits(Vector2 screen) {
    PointerEventData e;
    e.position = screen;
    std::vector<RaycastResult> hits;
    GraphicRaycaster* base = raycaster;  // as the event system calls it
    base->Raycast(e, hits);
    return !hits.empty();
  }
  Camera* cam = nullptr;
  ResolutionGraphicRaycaster* raycaster = nullptr;
};

TEST_F(ScaledUi, PointersMapIntoTheScaledPartOfTheTexture) {
  // The screen's centre maps to the texture's centre (200, 100): outside the 100 × 50 image.
  EXPECT_FALSE(Hits({500, 250}));
  EXPECT_EQ(raycaster->displayCamera.get(), cam);
  EXPECT_EQ(raycaster->textureRect, Rect(0, 0, 400, 200));
  EXPECT_EQ(raycaster->renderImageRect, Rect(0, 0, 1000, 500));
  // At half scale the centre maps to a quarter of the texture (100, 50): the image's corner.
  ScalableBufferManager::ResizeBuffers(0.5f, 0.5f);
  EXPECT_TRUE(Hits({490, 240}));  // (98, 48) in the texture
  EXPECT_FALSE(Hits({520, 270}));  // (104, 54)
  EXPECT_TRUE(Hits({-50, -50}));   // clamped into the texture's corner
}

TEST_F(ScaledUi, WithoutATextureCameraItIsTheOrdinaryHitTest) {
  cam->targetTexture(nullptr);
  EXPECT_TRUE(Hits({50, 25}));
  EXPECT_FALSE(Hits({500, 250}));
  EXPECT_FALSE(raycaster->displayCamera);
}

}  // namespace
