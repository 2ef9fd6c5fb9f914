// Screen, frame pacing settings and frame timings: per-runtime state that tests and the main
// job set, and the timings the frame loop feeds.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/frame_pacing.h"
#include "engine/render/render_settings.h"
#include "engine/render/screen.h"

using namespace engine;

namespace {

// Covers the screen, the frame pacing settings and the frame timings, all reached through static
// calls but stored with the current runtime. Each test therefore creates a Runtime before it reads
// or sets anything, and starts from the defaults. Setters clamp or refuse bad values, so most
// tests read back what was really stored. Timings flow from the frame loop, or from a manual push,
// into a history that can be read only after a capture.
TEST(Screen, DefaultsAreALandscapePhoneWithFullSafeArea) {
  Runtime rt;
  EXPECT_EQ(Screen::width(), 1920);
  EXPECT_EQ(Screen::height(), 1080);
  EXPECT_EQ(Screen::orientation(), ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(Screen::safeArea(), Rect(0, 0, 1920, 1080));
}

TEST(Screen, SettingsBelongToTheRuntime) {
  {
    Runtime rt;
    Screen::SetResolution(800, 600);
    QualitySettings::vSyncCount(2);
    RenderSettings::fog(true);
  }
  // The first runtime ended with the block above, so nothing it stored may show here.
  Runtime next;
  EXPECT_EQ(Screen::width(), 1920);
  EXPECT_EQ(QualitySettings::vSyncCount(), 1);
  EXPECT_FALSE(RenderSettings::fog());
}

TEST(Screen, BadResolutionIsRefusedAndSafeAreaIsClipped) {
  Runtime rt;
  LogCapture log;
  Screen::SetResolution(0, 100);
  EXPECT_TRUE(log.Contains("Screen.SetResolution > refused 0x100"));
  EXPECT_EQ(Screen::width(), 1920);

  Screen::safeArea(Rect(100, -20, 5000, 1000));
  // Cut at the screen edges: x runs from 100 to 1920, which is 1820 wide, and y from -20 to 980
  // loses the part below 0.
  EXPECT_EQ(Screen::safeArea(), Rect(100, 0, 1820, 980));
  Screen::SetResolution(1000, 500);
  // A smaller screen cuts the stored area again: 1000 - 100 leaves 900 in width, and the height
  // drops to 500.
  EXPECT_EQ(Screen::safeArea(), Rect(100, 0, 900, 500));
  Screen::ResetSafeArea();
  EXPECT_EQ(Screen::safeArea(), Rect(0, 0, 1000, 500));
}

TEST(Screen, TurningToPortraitSwapsTheSidesOnce) {
  Runtime rt;
  Screen::orientation(ScreenOrientation::Portrait);
  EXPECT_EQ(Screen::width(), 1080);
  EXPECT_EQ(Screen::height(), 1920);
  // Both orientations are portrait, so the sides must not swap again.
  Screen::orientation(ScreenOrientation::PortraitUpsideDown);
  EXPECT_EQ(Screen::width(), 1080);
  Screen::orientation(ScreenOrientation::LandscapeRight);
  EXPECT_EQ(Screen::width(), 1920);
  Screen::orientation(ScreenOrientation::AutoRotation);
  EXPECT_EQ(Screen::width(), 1920);
}

TEST(FramePacing, SettingsAreClampedToWhatDevicesAccept) {
  Runtime rt;
  QualitySettings::vSyncCount(9);
  EXPECT_EQ(QualitySettings::vSyncCount(), 4);
  QualitySettings::vSyncCount(-1);
  EXPECT_EQ(QualitySettings::vSyncCount(), 0);
  OnDemandRendering::renderFrameInterval(0);
  EXPECT_EQ(OnDemandRendering::renderFrameInterval(), 1);
  FrameRate::targetFrameRate(30);
  OnDemandRendering::renderFrameInterval(2);
  EXPECT_EQ(OnDemandRendering::effectiveRenderFrameRate(), 15);
  // Zero is no usable rate and is stored as -1, the value for no fixed target.
  FrameRate::targetFrameRate(0);
  EXPECT_EQ(FrameRate::targetFrameRate(), -1);

  ScalableBufferManager::ResizeBuffers(0.5f, 2.0f);
  EXPECT_FLOAT_EQ(ScalableBufferManager::widthScaleFactor(), 0.5f);
  EXPECT_FLOAT_EQ(ScalableBufferManager::heightScaleFactor(), 1.0f);
  LogCapture log;
  // Comparisons with NaN are false, so ordinary clamping cannot be relied on to catch it. The
  // earlier width has to survive.
  ScalableBufferManager::ResizeBuffers(std::nanf(""), 0.5f);
  EXPECT_FLOAT_EQ(ScalableBufferManager::widthScaleFactor(), 0.5f);
  EXPECT_TRUE(log.Contains("non-finite"));
}

TEST(FramePacing, RenderIntervalPicksTheDrawnFrames) {
  Runtime rt;
  OnDemandRendering::renderFrameInterval(3);
  int drawn = 0;
  // Nine frames are three whole intervals, so the total is 3 whichever frame of an interval is the
  // drawn one.
  for (int i = 0; i < 9; ++i) {
    rt.Step();
    drawn += OnDemandRendering::willCurrentFrameRender() ? 1 : 0;
  }
  EXPECT_EQ(drawn, 3);
}

TEST(FrameTimings, TheLoopFeedsOneTimingPerFrameNewestFirst) {
  Runtime rt(Runtime::Options{1.0 / 30.0});
  FrameTimingManager::SetSimulatedGpuTime(40.0);
  rt.RunFrames(2);
  // Half the width and half the height leave a quarter of the pixels, so 40 ms becomes 10. Only
  // the frame after this call changes; the two already recorded keep 40.
  ScalableBufferManager::ResizeBuffers(0.5f, 0.5f);
  rt.Step();
  FrameTimingManager::CaptureFrameTimings();
  FrameTiming t[5];
  // Five are asked for and three exist. The return value says how many entries were filled, and
  // the rest of the array must not be read as timings.
  ASSERT_EQ(FrameTimingManager::GetLatestTimings(5, t), 3u);
  EXPECT_NEAR(t[0].cpuFrameTime, 1000.0 / 30.0, 1e-3);
  EXPECT_NEAR(t[0].gpuFrameTime, 10.0, 1e-6);  // the load scales with the buffer area
  EXPECT_NEAR(t[1].gpuFrameTime, 40.0, 1e-6);
  EXPECT_GT(t[0].frameIndex, t[1].frameIndex);
}

TEST(FrameTimings, SnapshotsAndUnsupportedDevices) {
  Runtime rt;
  FrameTimingManager::PushFrameTiming(FrameTiming{16.0, 16.0, 25.0});
  FrameTiming t[3];
  EXPECT_EQ(FrameTimingManager::GetLatestTimings(3, t), 0u);  // nothing captured yet
  FrameTimingManager::CaptureFrameTimings();
  // Pushed after the capture, so it must stay out of the results until another capture is made.
  FrameTimingManager::PushFrameTiming(FrameTiming{16.0, 16.0, 99.0});
  ASSERT_EQ(FrameTimingManager::GetLatestTimings(3, t), 1u);
  EXPECT_DOUBLE_EQ(t[0].gpuFrameTime, 25.0);  // the snapshot, not the later push
  FrameTimingManager::SetSupported(false);
  FrameTimingManager::CaptureFrameTimings();
  // Capturing on an unsupported device also drops the earlier snapshot, so old timings are not
  // passed off as current.
  EXPECT_EQ(FrameTimingManager::GetLatestTimings(3, t), 0u);
  EXPECT_FALSE(FrameTimingManager::IsFeatureEnabled());
}

}  // namespace
