/*
 * Reads and writes the screen fields of the current render state, keeping size, orientation and
 * safe area consistent. An explicit safe area is stored already clipped to the screen; without
 * one, the full screen is computed on each read.
 */
#include "engine/render/screen.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/render/render_world.h"

namespace engine {
namespace {

bool IsPortrait(ScreenOrientation o) {
  return o == ScreenOrientation::Portrait || o == ScreenOrientation::PortraitUpsideDown;
}

Rect ClipToScreen(Rect r, int w, int h) {
  float xMin = std::clamp(r.xMin(), 0.0f, static_cast<float>(w));
  float yMin = std::clamp(r.yMin(), 0.0f, static_cast<float>(h));
  // Clamping from xMin up keeps the width from going negative: on a 1920 wide screen, a rect from
  // 2000 to 2100 becomes 1920 to 1920, with zero width.
  float xMax = std::clamp(r.xMax(), xMin, static_cast<float>(w));
  float yMax = std::clamp(r.yMax(), yMin, static_cast<float>(h));
  return Rect::MinMaxRect(xMin, yMin, xMax, yMax);
}

}  // namespace

int Screen::width() { return detail::Render().screenWidth; }
int Screen::height() { return detail::Render().screenHeight; }

void Screen::SetResolution(int width, int height) {
  if (width < 1 || height < 1) {
    Log::Error("Screen.SetResolution > refused " + std::to_string(width) + "x" + std::to_string(height));
    return;
  }
  auto& r = detail::Render();
  r.screenWidth = width;
  r.screenHeight = height;
  // The clipped area replaces the stored one, so returning to a larger size does not bring back
  // the cut part.
  if (r.safeAreaSet) r.safeArea = ClipToScreen(r.safeArea, width, height);
}

float Screen::dpi() { return detail::Render().dpi; }
void Screen::dpi(float value) {
  // Written as a negated test so that NaN is refused along with zero and negatives.
  if (!(value > 0.0f)) return;
  detail::Render().dpi = value;
}

Rect Screen::safeArea() {
  auto& r = detail::Render();
  if (r.safeAreaSet) return r.safeArea;
  return Rect(0.0f, 0.0f, static_cast<float>(r.screenWidth), static_cast<float>(r.screenHeight));
}

void Screen::safeArea(Rect area) {
  auto& r = detail::Render();
  r.safeArea = ClipToScreen(area.Normalized(), r.screenWidth, r.screenHeight);
  r.safeAreaSet = true;
}

void Screen::ResetSafeArea() { detail::Render().safeAreaSet = false; }

ScreenOrientation Screen::orientation() { return detail::Render().orientation; }

void Screen::orientation(ScreenOrientation value) {
  auto& r = detail::Render();
  if (value == ScreenOrientation::AutoRotation) {
    r.orientation = value;
    return;
  }
  bool wantPortrait = IsPortrait(value);
  bool isPortraitShape = r.screenHeight > r.screenWidth;
  // At 1920x1080, Portrait swaps to 1080x1920, while LandscapeRight changes no size. A square
  // screen is left out because swapping would change nothing yet still drop its safe area.
  if (wantPortrait != isPortraitShape && r.screenWidth != r.screenHeight) {
    std::swap(r.screenWidth, r.screenHeight);
    r.safeAreaSet = false;  // a turned device reports a new safe area
  }
  r.orientation = value;
}

}  // namespace engine
