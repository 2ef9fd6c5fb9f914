/*
 * Rewrites layout numbers of user-interface rects and converts coordinates. The pivot and anchor
 * helpers read the old values, set the new ones and shift the position to compensate. Scrolling to
 * an entry turns an alignment into a normalised position per axis, which ScrollAxisTo writes at
 * once or hands to a routine. A shared counter per view and axis lets the newest scroll win.
 */
#include "game/core/rect_transform_extensions.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/time/routine.h"
#include "engine/time/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"

using engine::RectTransform;
using engine::ScrollRect;
using engine::Vector2;

// ---- RectTransformExtensions -------------------------------------------------------------------

void RectTransformExtensions::SetPivotWithKeepingPosition(RectTransform* rect, Vector2 pivot) {
  if (!rect) return;
  // The old pivot must be read before it is overwritten, since the shift depends on the
  // difference. With sizeDelta.x 100, moving pivot x from 0 to 0.5 adds 50 to anchoredPosition.x.
  Vector2 delta = pivot - rect->pivot();
  Vector2 size = rect->sizeDelta();
  Vector2 ap = rect->anchoredPosition();
  rect->pivot(pivot);
  rect->anchoredPosition(ap + Vector2{delta.x * size.x, delta.y * size.y});
}

void RectTransformExtensions::SetPivotWithKeepingPosition(RectTransform* rect, float x, float y) {
  SetPivotWithKeepingPosition(rect, Vector2{x, y});
}

void RectTransformExtensions::SetAnchorWithKeepingPosition(RectTransform* rect, Vector2 anchor) {
  SetAnchorWithKeepingPosition(rect, anchor, anchor);
}

void RectTransformExtensions::SetAnchorWithKeepingPosition(RectTransform* rect, float x, float y) {
  SetAnchorWithKeepingPosition(rect, Vector2{x, y});
}

void RectTransformExtensions::SetAnchorWithKeepingPosition(RectTransform* rect, Vector2 min, Vector2 max) {
  if (!rect) return;
  RectTransform* parent = rect->parentRect();
  if (!parent) {
    engine::Log::Error("Parent cannot find.");
    return;
  }
  Vector2 p = parent->rect().size();
  // How far each anchor travels in parent units; size and position give that travel back so both
  // edges stay put. Parent width 200, anchors x 0 and 0 set to 0 and 1, sizeDelta.x 100, pivot
  // 0.5, position 50: dMax is 200, so sizeDelta.x becomes -100 and position -50, still spanning 0
  // to 100.
  Vector2 dMin = (min - rect->anchorMin()) * p;
  Vector2 dMax = (max - rect->anchorMax()) * p;
  Vector2 pivot = rect->pivot();
  Vector2 ap = rect->anchoredPosition();
  Vector2 sd = rect->sizeDelta();
  rect->anchorMin(min);
  rect->anchorMax(max);
  rect->sizeDelta(sd + dMin - dMax);
  rect->anchoredPosition(ap - (dMax * pivot + dMin * (Vector2::one() - pivot)));
}

void RectTransformExtensions::SetAnchorWithKeepingPosition(RectTransform* rect, float minX, float minY, float maxX,
                                                           float maxY) {
  SetAnchorWithKeepingPosition(rect, Vector2{minX, minY}, Vector2{maxX, maxY});
}

// ---- ScrollRectExtension -----------------------------------------------------------------------

namespace {

RectTransform* EntryRect(engine::SceneObject* entry) { return engine::RectOf(entry); }

// Eases one normalised axis of the view over `seconds` of scaled time (out-quart). The routine
// runs on the scroll view, so it stops with it; a newer scroll of the same axis replaces it.
engine::Routine AnimateAxis(engine::Ref<ScrollRect> scroll, int axis, float from, float to, float seconds,
                            std::shared_ptr<int> generation, int mine) {
  float t = 0.0f;
  while (t < seconds) {
    co_await engine::NextFrame{};
    // Checked after each wait and before the view is touched, as either may have changed during
    // the frame.
    if (!scroll || *generation != mine) co_return;
    t += engine::Time::deltaTime();
    float k = engine::Mathf::Clamp01(t / seconds);
    // Most of the way is covered early: at half the time this is 0.9375. The last pass has k = 1
    // and so ends on `to`.
    float eased = 1.0f - std::pow(1.0f - k, 4.0f);
    float v = from + (to - from) * eased;
    if (axis == 1) scroll->verticalNormalizedPosition(v);
    else scroll->horizontalNormalizedPosition(v);
  }
}

// One counter per scroll view and axis: a newer scroll of that axis makes older animations stop.
std::shared_ptr<int> Generation(const ScrollRect* scroll, int axis) {
  static std::map<std::pair<int64_t, int>, std::shared_ptr<int>> gens;
  // The sweep runs before the lookup, so it cannot erase the counter being returned. A dropped
  // counter may restart at 0 because no routine still holds an older number.
  if (gens.size() > 256) {
    // Counters no running animation holds any more are dropped (a view never used again).
    for (auto it = gens.begin(); it != gens.end();) it = it->second.use_count() == 1 ? gens.erase(it) : std::next(it);
  }
  auto& g = gens[{scroll->GetInstanceID(), axis}];
  if (!g) g = std::make_shared<int>(0);
  return g;
}

void ScrollAxisTo(ScrollRect* scroll, int axis, float position, float animate) {
  if (!scroll) return;
  auto gen = Generation(scroll, axis);
  // Raised before the branch, so an immediate jump also stops an animation in progress on this
  // axis.
  int mine = ++*gen;
  if (animate > 0.0f && scroll->isActiveAndEnabled()) {
    float from = axis == 1 ? scroll->verticalNormalizedPosition() : scroll->horizontalNormalizedPosition();
    scroll->StartRoutine(AnimateAxis(scroll, axis, from, position, animate, gen, mine));
    return;
  }
  if (axis == 1) scroll->verticalNormalizedPosition(position);
  else scroll->horizontalNormalizedPosition(position);
}

void ScrollAligned(ScrollRect* scroll, engine::SceneObject* entry, float alignment, float animate) {
  RectTransform* e = EntryRect(entry);
  if (!scroll || !e) return;
  if (scroll->vertical) ScrollAxisTo(scroll, 1, ScrollRectExtension::VerticalPositionFor(scroll, e, alignment), animate);
  if (scroll->horizontal)
    ScrollAxisTo(scroll, 0, ScrollRectExtension::HorizontalPositionFor(scroll, e, alignment), animate);
}

}  // namespace

// The entry's lower edge in its parent's space, leaving scale and rotation out. With
// localPosition.y -50, height 100 and pivot 0.5 it is -100.
float ScrollRectExtension::GetPosY(RectTransform* entry) {
  return entry ? entry->localPosition().y + entry->rect().yMin() : 0.0f;
}

float ScrollRectExtension::GetPosX(RectTransform* entry) {
  return entry ? entry->localPosition().x + entry->rect().xMin() : 0.0f;
}

float ScrollRectExtension::VerticalPositionFor(ScrollRect* scroll, RectTransform* entry, float a) {
  RectTransform* content = scroll ? scroll->content.get() : nullptr;
  RectTransform* view = scroll ? scroll->viewRect() : nullptr;
  if (!content || !view || !entry) return 0.0f;
  entry->SyncChain();
  float ch = content->rect().height(), vh = view->rect().height();
  // Nothing to scroll; returning here also keeps the divisor below above zero.
  if (ch <= vh) return 0.0f;
  // Expects GetPosY to count from the content's top edge, so ch + GetPosY is the entry's height
  // above the content's bottom. Content 1000, view 400, entry 100 high at -300: a = 1 gives (700 +
  // 100 - 400) / 600 = 0.67, and a = 0 gives 1.17, clamped to 1.
  float pos = (ch + GetPosY(entry) + entry->rect().height() * a - vh * a) / (ch - vh);
  return engine::Mathf::Clamp01(pos);
}

float ScrollRectExtension::HorizontalPositionFor(ScrollRect* scroll, RectTransform* entry, float a) {
  RectTransform* content = scroll ? scroll->content.get() : nullptr;
  RectTransform* view = scroll ? scroll->viewRect() : nullptr;
  if (!content || !view || !entry) return 0.0f;
  entry->SyncChain();
  float cw = content->rect().width(), vw = view->rect().width();
  if (cw <= vw) return 0.0f;
  // Expects GetPosX to count from the content's left edge, so the content width is not added.
  // Content 1000, view 400, entry 100 wide at 500: a = 0 gives 0.83 and a = 1 gives 0.33.
  float pos = (GetPosX(entry) + entry->rect().width() * a - vw * a) / (cw - vw);
  return engine::Mathf::Clamp01(pos);
}

void ScrollRectExtension::ScrollToBeHead(ScrollRect* scroll, engine::SceneObject* entry, float animate) {
  ScrollAligned(scroll, entry, 0.0f, animate);
}
void ScrollRectExtension::ScrollToBeCenter(ScrollRect* scroll, engine::SceneObject* entry, float animate) {
  ScrollAligned(scroll, entry, 0.5f, animate);
}
void ScrollRectExtension::ScrollToBeLast(ScrollRect* scroll, engine::SceneObject* entry, float animate) {
  ScrollAligned(scroll, entry, 1.0f, animate);
}

void ScrollRectExtension::ScrollToAuto(ScrollRect* scroll, engine::SceneObject* entry, float animate) {
  RectTransform* e = EntryRect(entry);
  if (!scroll || !e) return;
  // The interval between the two alignments, whichever way round they come, so an entry that
  // is already in view never moves the list.
  auto clampBetween = [](float v, float p, float q) {
    // An entry larger than the viewport swaps the order of its two alignments, hence Min and Max.
    return engine::Mathf::Clamp(v, engine::Mathf::Min(p, q), engine::Mathf::Max(p, q));
  };
  if (scroll->vertical) {
    float current = scroll->verticalNormalizedPosition();
    float target = clampBetween(current, VerticalPositionFor(scroll, e, 1.0f), VerticalPositionFor(scroll, e, 0.0f));
    // With alignments 0.67 and 1, a current 0.5 moves to 0.67 while 0.8 stays. When nothing
    // changes, an animation already running on the axis carries on.
    if (!engine::Mathf::Approximately(target, current)) ScrollAxisTo(scroll, 1, target, animate);
  }
  if (scroll->horizontal) {
    float current = scroll->horizontalNormalizedPosition();
    float target = clampBetween(current, HorizontalPositionFor(scroll, e, 0.0f), HorizontalPositionFor(scroll, e, 1.0f));
    if (!engine::Mathf::Approximately(target, current)) ScrollAxisTo(scroll, 0, target, animate);
  }
}

void ScrollRectExtension::ScrollToV(ScrollRect* scroll, float position, float animate) {
  ScrollAxisTo(scroll, 1, position, animate);
}

void ScrollRectExtension::ScrollToH(ScrollRect* scroll, float position, float animate) {
  ScrollAxisTo(scroll, 0, position, animate);
}

// ---- CanvasExtensions --------------------------------------------------------------------------

Vector2 CanvasExtensions::WorldToCanvas(engine::Canvas* canvas, engine::Vector3 world, engine::Camera* camera) {
  (void)canvas;
  if (!camera) camera = engine::Camera::main();
  if (!camera) return Vector2::zero();
  engine::Vector3 sp = camera->WorldToScreenPoint(world);
  return {sp.x - static_cast<float>(engine::Screen::width()) * 0.5f,
          sp.y - static_cast<float>(engine::Screen::height()) * 0.5f};
}

engine::Rect CanvasExtensions::RectTransformToScreenSpace(engine::Canvas* canvas, RectTransform* rect) {
  (void)canvas;
  if (!rect) return {};
  // World coordinates are taken as pixels, with no camera. Edges are rounded, not the size: 10.4
  // to 20.6 becomes 10 to 21, so rects sharing an edge still share it.
  engine::Rect r = rect->WorldRect();
  return engine::Rect::MinMaxRect(std::round(r.xMin()), std::round(r.yMin()), std::round(r.xMax()),
                                  std::round(r.yMax()));
}
