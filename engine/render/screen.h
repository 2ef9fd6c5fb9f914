#pragma once
// Screen: the display the game draws to, in pixels. Headless, so tests and the main job set it
// (SetResolution, orientation, safeArea, dpi); the values belong to the running Runtime.
#include "engine/math/rect.h"

namespace engine {

enum class ScreenOrientation {
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};

class Screen {
 public:
  static int width();
  static int height();
  // Sizes below 1 pixel are refused with an error log. The safe area follows the new size
  // unless it was set explicitly (then it is clipped to the new screen).
  static void SetResolution(int width, int height);

  static float dpi();
  static void dpi(float value);

  // The part of the screen not covered by notches or rounded corners, in pixels.
  static Rect safeArea();
  static void safeArea(Rect area);
  static void ResetSafeArea();

  // Switching between a portrait and a landscape orientation swaps width and height, as a
  // device turning would. AutoRotation keeps the current shape.
  static ScreenOrientation orientation();
  static void orientation(ScreenOrientation value);
};

}  // namespace engine
