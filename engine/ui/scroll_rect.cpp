/*
 * Drag and wheel handlers and the normalised setters move the content through its anchored
 * position, and UpdateBounds then measures content and view in the view's local space.
 * CalculateOffset compares those bounds and gives the shift that closes a gap at an edge, so they
 * must be fresh when it is called. LateUpdate carries the motion on while no drag runs, takes
 * velocity from the drag while one does, and reports changes against the snapshot from
 * UpdatePrevData.
 */
#include "engine/ui/scroll_rect.h"

#include <cmath>

#include "engine/time/time.h"
#include "engine/ui/canvas.h"

namespace engine {

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.get()) return v;
  return rectTransform();
}

// Syncs the view, then the content through GetWorldCorners, and only then takes the matrix, so
// both are measured in the same state. Without a view the old bounds stay.
void ScrollRect::UpdateBounds() {
  RectTransform* view = viewRect();
  RectTransform* c = content.get();
  if (!view) return;
  view->SyncChain();
  Rect vr = view->rect();
  viewBounds_ = Bounds(Vector3{vr.center().x, vr.center().y, 0.0f}, Vector3{vr.width(), vr.height(), 0.0f});
  if (!c) {
    contentBounds_ = Bounds();
    return;
  }
  // Content corners in the view's local space.
  auto corners = c->GetWorldCorners();
  Matrix4x4 toView = view->worldToLocalMatrix();
  Vector3 mn = toView.MultiplyPoint3x4(corners[0]), mx = mn;
  for (auto& w : corners) {
    Vector3 p = toView.MultiplyPoint3x4(w);
    mn = Vector3::Min(mn, p);
    mx = Vector3::Max(mx, p);
  }
  mn.z = mx.z = 0.0f;
  contentBounds_.SetMinMax(mn, mx);

  // A content smaller than the view is treated as filling it, placed by its pivot, so the
  // offset maths never pushes it out of the view.
  Vector3 contentSize = contentBounds_.size();
  Vector3 contentPos = contentBounds_.center();
  Vector2 pivot = c->pivot();
  Vector3 excess = viewBounds_.size() - contentSize;
  // View -100 to 100, content -100 to 0 with pivot 0: excess is 100, the centre moves from -50 to
  // 0 and the width becomes 200, so the left edges still meet.
  if (excess.x > 0.0f) {
    contentPos.x -= excess.x * (pivot.x - 0.5f);
    contentSize.x = viewBounds_.size().x;
  }
  if (excess.y > 0.0f) {
    contentPos.y -= excess.y * (pivot.y - 0.5f);
    contentSize.y = viewBounds_.size().y;
  }
  contentBounds_ = Bounds(contentPos, contentSize);
}

// `delta` is a planned move from the measured position; zero asks about the content as it stands.
// With the view at -100 to 100 and the content at -80 to 220, minOffset is -20, which moves the
// content left to close the gap. The tolerance keeps rounding from counting as a gap.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset = Vector2::zero();
  if (movementType == MovementType::Unrestricted) return offset;
  Vector2 mn{contentBounds_.min().x, contentBounds_.min().y};
  Vector2 mx{contentBounds_.max().x, contentBounds_.max().y};
  if (horizontal) {
    mn.x += delta.x;
    mx.x += delta.x;
    float maxOffset = viewBounds_.max().x - mx.x;
    float minOffset = viewBounds_.min().x - mn.x;
    if (minOffset < -0.001f) offset.x = minOffset;
    else if (maxOffset > 0.001f) offset.x = maxOffset;
  }
  if (vertical) {
    mn.y += delta.y;
    mx.y += delta.y;
    float maxOffset = viewBounds_.max().y - mx.y;
    float minOffset = viewBounds_.min().y - mn.y;
    if (maxOffset > 0.001f) offset.y = maxOffset;
    else if (minOffset < -0.001f) offset.y = minOffset;
  }
  return offset;
}

// The give shrinks with distance and stays below the view size: 100 past the edge in a view of 200
// gives (1 - 1 / 1.275) * 200, about 43.
float ScrollRect::RubberDelta(float overStretching, float viewSize) {
  if (viewSize == 0.0f) return 0.0f;
  return (1.0f - (1.0f / ((std::fabs(overStretching) * 0.55f / viewSize) + 1.0f))) * viewSize * Mathf::Sign(overStretching);
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* c = content.get();
  if (!c) return;
  Vector2 current = c->anchoredPosition();
  if (!horizontal) position.x = current.x;
  if (!vertical) position.y = current.y;
  if (position != current) {
    c->anchoredPosition(position);
    UpdateBounds();
  }
}

float ScrollRect::horizontalNormalizedPosition() {
  UpdateBounds();
  float hidden = contentBounds_.size().x - viewBounds_.size().x;
  if (hidden <= 0.0f || Mathf::Approximately(contentBounds_.size().x, viewBounds_.size().x))
    return viewBounds_.min().x > contentBounds_.min().x ? 1.0f : 0.0f;
  // Content 300 wide in a view of 200 hides 100; with its left edge 50 beyond the view's, the
  // result is 50 / 100 = 0.5.
  return (viewBounds_.min().x - contentBounds_.min().x) / hidden;
}

float ScrollRect::verticalNormalizedPosition() {
  UpdateBounds();
  float hidden = contentBounds_.size().y - viewBounds_.size().y;
  if (hidden <= 0.0f || Mathf::Approximately(contentBounds_.size().y, viewBounds_.size().y))
    return viewBounds_.min().y > contentBounds_.min().y ? 1.0f : 0.0f;
  return (viewBounds_.min().y - contentBounds_.min().y) / hidden;
}

void ScrollRect::horizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
void ScrollRect::verticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

Vector2 ScrollRect::normalizedPosition() { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
void ScrollRect::normalizedPosition(Vector2 v) {
  SetNormalizedPosition(v.x, 0);
  SetNormalizedPosition(v.y, 1);
}

// Finds where the content's lower edge has to be and shifts by the difference: view min -100,
// hidden 100 and value 0.5 ask for -150, so content now at -100 moves by -50. The value is not
// clamped, and the horizontal and vertical flags are not consulted.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* c = content.get();
  if (!c) return;
  UpdateBounds();
  float hidden = contentBounds_.size()[axis] - viewBounds_.size()[axis];
  float contentMin = viewBounds_.min()[axis] - value * hidden;
  Vector2 ap = c->anchoredPosition();
  float newPos = ap[axis] + contentMin - contentBounds_.min()[axis];
  if (std::fabs(ap[axis] - newPos) > 0.01f) {
    ap[axis] = newPos;
    c->anchoredPosition(ap);
    velocity_[axis] = 0.0f;
    UpdateBounds();
  }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  velocity_ = Vector2::zero();
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsActive() || !content) return;
  UpdateBounds();
  RectTransform* view = viewRect();
  // Both start points are kept so that OnDrag works from the total movement and edge corrections
  // do not add up from event to event.
  pointerStartLocalCursor_ = view ? view->ScreenPointToLocal(e.position) : Vector2::zero();
  contentStartPosition_ = content->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != PointerButton::Left || !IsActive() || !content) return;
  RectTransform* view = viewRect();
  if (!view) return;
  Vector2 localCursor = view->ScreenPointToLocal(e.position);
  UpdateBounds();
  Vector2 pointerDelta = localCursor - pointerStartLocalCursor_;
  Vector2 position = contentStartPosition_ + pointerDelta;
  // The bounds belong to the current position, so the offset is asked for the difference to it.
  // Adding it puts the content at the edge; elastic mode then gives back a damped part of the
  // overshoot.
  Vector2 offset = CalculateOffset(position - content->anchoredPosition());
  position += offset;
  if (movementType == MovementType::Elastic) {
    if (offset.x != 0.0f) position.x -= RubberDelta(offset.x, viewBounds_.size().x);
    if (offset.y != 0.0f) position.y -= RubberDelta(offset.y, viewBounds_.size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!IsActive() || !content) return;
  UpdateBounds();
  Vector2 delta = e.scrollDelta;
  delta.y *= -1.0f;  // wheel up moves the content down
  // With one axis enabled the stronger wheel direction drives it, so a vertical wheel also scrolls
  // a horizontal list.
  if (vertical && !horizontal) {
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0.0f;
  }
  if (horizontal && !vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0.0f;
  }
  Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
  // Only clamped content is held at the edge here; elastic content may pass it and is pulled back
  // in LateUpdate.
  if (movementType == MovementType::Clamped) position += CalculateOffset(position - content->anchoredPosition());
  SetContentAnchoredPosition(position);
  UpdateBounds();
}

void ScrollRect::UpdatePrevData() {
  prevPosition_ = content ? content->anchoredPosition() : Vector2::zero();
  prevViewBounds_ = viewBounds_;
  prevContentBounds_ = contentBounds_;
  hasPrev_ = true;
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.get();
  if (!c) return;
  UpdateBounds();
  float dt = Time::unscaledDeltaTime();
  Vector2 offset = CalculateOffset(Vector2::zero());
  if (!dragging_ && dt > 0.0f && (offset != Vector2::zero() || velocity_ != Vector2::zero())) {
    Vector2 position = c->anchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      if (movementType == MovementType::Elastic && offset[axis] != 0.0f) {
        float speed = velocity_[axis];
        float smooth = elasticity;
        if (scrolling_) smooth *= 3.0f;
        // Eases towards the edge with elasticity as the smoothing time, while `speed` carries the
        // velocity from frame to frame.
        position[axis] = Mathf::SmoothDamp(c->anchoredPosition()[axis], c->anchoredPosition()[axis] + offset[axis], speed,
                                           smooth, Mathf::Infinity, dt);
        if (std::fabs(speed) < 1.0f) speed = 0.0f;
        velocity_[axis] = speed;
      } else if (inertia) {
        // decelerationRate is the share of speed left after one second: 1000 at 0.135 falls to
        // 135, however many frames that takes.
        velocity_[axis] *= std::pow(decelerationRate, dt);
        if (std::fabs(velocity_[axis]) < 1.0f) velocity_[axis] = 0.0f;
        position[axis] += velocity_[axis] * dt;
      } else {
        velocity_[axis] = 0.0f;
      }
    }
    if (movementType == MovementType::Clamped) {
      Vector2 o = CalculateOffset(position - c->anchoredPosition());
      position += o;
    }
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia && dt > 0.0f && hasPrev_) {
    // Needs the previous pass's position, so it runs before UpdatePrevData. The blend weight is dt
    // * 10, a fifth at 0.02 s, which evens out jumps in the drag.
    Vector2 newVelocity = (c->anchoredPosition() - prevPosition_) / dt;
    velocity_ = Vector2::Lerp(velocity_, newVelocity, dt * 10.0f);
  }
  if (!hasPrev_ || viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
      c->anchoredPosition() != prevPosition_) {
    // The first pass after enabling only takes the snapshot and raises no event. It is stored
    // before Invoke, so content moved by a listener is noticed in the next pass.
    bool first = !hasPrev_;
    UpdatePrevData();
    if (!first) onValueChanged.Invoke(normalizedPosition());
  }
  scrolling_ = false;
}

void ScrollRect::OnEnable() { hasPrev_ = false; }

// Drops a running drag, so after enabling again OnDrag does nothing until a new drag begins.
void ScrollRect::OnDisable() {
  dragging_ = false;
  scrolling_ = false;
  velocity_ = Vector2::zero();
}

void ScrollRect::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("content", content)("viewport", viewport)("horizontal", horizontal)("vertical", vertical)(
      "movementType", movementType)("elasticity", elasticity)("inertia", inertia)("decelerationRate",
                                                                                  decelerationRate)(
      "scrollSensitivity", scrollSensitivity)("onValueChanged", onValueChanged.calls);
}

}  // namespace engine
