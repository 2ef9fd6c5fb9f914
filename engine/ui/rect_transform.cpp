/*
 * Works out each rect from its parent's and keeps the local position in step with the anchored
 * one. The overloads that take a parent rect do the maths; the others look it up through
 * WithParentRect. written_ holds the x and y last written, so a local position that differs was
 * set from outside and is converted before the next write. Size, anchor and pivot setters end in
 * Changed, which places the subtree again; world queries run SyncChain first.
 */
#include "engine/ui/rect_transform.h"

#include <vector>

#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"

namespace engine {

RectTransform* RectOf(const SceneObject* o) { return o ? detail::ComponentAs<RectTransform>(o->transform()) : nullptr; }
RectTransform* RectOf(const Component* c) { return c ? RectOf(c->gameObject()) : nullptr; }

RectTransform* RectTransform::parentRect() const { return detail::ComponentAs<RectTransform>(parent()); }

namespace {
// Calls `f` with the parent's rect, or with none when the parent is no RectTransform.
template <class F>
decltype(auto) WithParentRect(const RectTransform& r, F&& f) {
  // rect() comes back here for the parent, so one call climbs the whole chain of RectTransforms;
  // UpdateBelow and SyncFromTop hand the rect down instead.
  if (RectTransform* p = r.parentRect()) {
    Rect parent = p->rect();
    return f(&parent);
  }
  return f(nullptr);
}
}  // namespace

Rect RectTransform::rect() const {
  return WithParentRect(*this, [this](const Rect* parent) { return RectIn(parent); });
}

// With a parent 200 wide, anchors 0.25 and 0.75 and a size delta of 10, the width is 200 * 0.5 +
// 10 = 110, and pivot 0.5 puts xMin at -55. Without a parent rect the size is just sizeDelta_.
Rect RectTransform::RectIn(const Rect* parentRect) const {
  Vector2 parentSize = parentRect ? parentRect->size() : Vector2::zero();
  Vector2 size = parentSize * (anchorMax_ - anchorMin_) + sizeDelta_;
  return Rect(Vector2{-pivot_.x * size.x, -pivot_.y * size.y}, size);
}

Vector2 RectTransform::ReferencePoint() const {
  return WithParentRect(*this, [this](const Rect* parent) { return ReferencePointIn(parent); });
}

Vector2 RectTransform::ReferencePointIn(const Rect* parentRect) const {
  if (!parentRect) return Vector2::zero();
  Vector2 lerped{anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x,
                 anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y};
  return parentRect->min() + parentRect->size() * lerped;
}

void RectTransform::TakeExternalPose() {
  if (!writtenValid_) return;
  Vector3 lp = localPosition();
  if (lp.x == written_.x && lp.y == written_.y) return;  // unmoved: the parent's rect is not needed
  WithParentRect(*this, [this](const Rect* parent) { TakeExternalPose(parent); });
}

// In a parent spanning -100 to 100 with both anchors at 0, the reference point is -100, so an
// outside move to x = -70 becomes anchored x = 30. Before the first write there is nothing to
// compare with, and the anchored position stands.
void RectTransform::TakeExternalPose(const Rect* parentRect) {
  if (!writtenValid_) return;
  Vector3 lp = localPosition();
  if (lp.x != written_.x || lp.y != written_.y) {
    anchoredPosition_ = Vector2{lp.x, lp.y} - ReferencePointIn(parentRect);
    written_ = {lp.x, lp.y};
  }
}

void RectTransform::WriteLocalPosition() {
  WithParentRect(*this, [this](const Rect* parent) { WriteLocalPosition(parent); });
}

void RectTransform::WriteLocalPosition(const Rect* parentRect) {
  Vector2 p = ReferencePointIn(parentRect) + anchoredPosition_;
  Vector3 lp = localPosition();
  if (!writtenValid_ || lp.x != p.x || lp.y != p.y) localPosition(Vector3{p.x, p.y, lp.z});
  written_ = p;
  writtenValid_ = true;
}

void RectTransform::ForceUpdateRectTransforms() {
  WithParentRect(*this, [this](const Rect* parent) { UpdateBelow(parent); });
}

void RectTransform::UpdateActiveRectTransforms() {
  WithParentRect(*this, [this](const Rect* parent) { UpdateBelow(parent, true); });
}

void RectTransform::UpdateBelow(const Rect* parentRect, bool activeOnly) {
  // Take before write, or the write would overwrite a pose set from outside.
  TakeExternalPose(parentRect);
  WriteLocalPosition(parentRect);
  // Placing this rect moves none of the sizes its children's rects are made from.
  Rect own = RectIn(parentRect);
  for (Transform* c : children()) {
    if (activeOnly && !c->gameObject()->activeSelf()) continue;
    // A plain Transform ends the descent; a RectTransform under it has no parent rect, so the
    // sizes here do not affect its own.
    if (auto* r = detail::ComponentAs<RectTransform>(c)) r->UpdateBelow(&own, activeOnly);
  }
}

void RectTransform::SyncChain() {
  RectTransform* top = this;
  while (RectTransform* p = top->parentRect()) top = p;
  // A root canvas drives its own rect from the screen before anything below is placed.
  if (SceneObject* o = top->gameObject())
    if (Canvas* canvas = o->GetComponent<Canvas>()) canvas->ApplyRootRect();
  SyncFromTop();
}

// Climbs first and works on the way back, so each ancestor is placed before its child and its rect
// is computed once per sync.
Rect RectTransform::SyncFromTop() {
  RectTransform* p = parentRect();
  Rect synced = p ? p->SyncFromTop() : Rect();
  const Rect* parent = p ? &synced : nullptr;
  TakeExternalPose(parent);
  WriteLocalPosition(parent);
  return RectIn(parent);
}

void RectTransform::Changed() {
  // Children keep their anchored positions; take in external poses before the sizes move.
  ForceUpdateRectTransforms();
  UiSystem::MarkLayoutDirty();
}

// A pending outside pose has to be converted while the old anchors still hold, because anchors and
// pivot define the reference point it is measured from.
void RectTransform::anchorMin(Vector2 v) {
  TakeExternalPose();
  anchorMin_ = v;
  Changed();
}
void RectTransform::anchorMax(Vector2 v) {
  TakeExternalPose();
  anchorMax_ = v;
  Changed();
}
void RectTransform::pivot(Vector2 v) {
  TakeExternalPose();
  pivot_ = v;
  Changed();
}
void RectTransform::sizeDelta(Vector2 v) {
  TakeExternalPose();
  sizeDelta_ = v;
  Changed();
}

Vector2 RectTransform::anchoredPosition() {
  TakeExternalPose();
  return anchoredPosition_;
}
void RectTransform::anchoredPosition(Vector2 v) {
  // Both x and y are replaced, so a pending outside pose needs no conversion.
  anchoredPosition_ = v;
  WriteLocalPosition();
  // Only this rect moved; children are placed relative to it and keep their local positions.
}

Vector3 RectTransform::anchoredPosition3D() {
  Vector2 a = anchoredPosition();
  return {a.x, a.y, localPosition().z};
}
void RectTransform::anchoredPosition3D(Vector3 v) {
  Vector3 lp = localPosition();
  localPosition(Vector3{lp.x, lp.y, v.z});
  if (writtenValid_) written_ = {lp.x, lp.y};
  anchoredPosition(Vector2{v.x, v.y});
}

Vector2 RectTransform::offsetMin() {
  Vector2 ap = anchoredPosition();
  return ap - sizeDelta_ * pivot_;
}
// Moves the lower-left corner and leaves the upper-right one in place. With pivot 0.5, size delta
// 100 and anchored position 0, offsetMin is -50; setting -30 gives offset 20, size delta 80 and
// position 10, so offsetMax stays 50.
void RectTransform::offsetMin(Vector2 v) {
  Vector2 offset = v - (anchoredPosition() - sizeDelta_ * pivot_);
  sizeDelta_ -= offset;
  anchoredPosition_ += offset * (Vector2::one() - pivot_);
  Changed();
}
Vector2 RectTransform::offsetMax() {
  Vector2 ap = anchoredPosition();
  return ap + sizeDelta_ * (Vector2::one() - pivot_);
}
void RectTransform::offsetMax(Vector2 v) {
  Vector2 offset = v - (anchoredPosition() + sizeDelta_ * (Vector2::one() - pivot_));
  sizeDelta_ += offset;
  anchoredPosition_ += offset * pivot_;
  Changed();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int i = static_cast<int>(axis);
  Vector2 parentSize = Vector2::zero();
  if (RectTransform* p = parentRect()) parentSize = p->rect().size();
  TakeExternalPose();
  // Parent width 200, anchors 0 and 1, size 150: the size delta becomes 150 - 200 = -50.
  sizeDelta_[i] = size - parentSize[i] * (anchorMax_[i] - anchorMin_[i]);
  Changed();
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchorValue = end ? 1.0f : 0.0f;
  TakeExternalPose();
  anchorMin_[axis] = anchorValue;
  anchorMax_[axis] = anchorValue;
  sizeDelta_[axis] = size;
  // Both anchors now sit on the edge, so this is the distance from it to the pivot. Right edge,
  // inset 10, size 50, pivot 0.5: -10 - 25 = -35, which puts the rect's right side at -10.
  anchoredPosition_[axis] = end ? -inset - size * (1.0f - pivot_[axis]) : inset + size * pivot_[axis];
  Changed();
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
  Rect r = rect();
  return {Vector3{r.xMin(), r.yMin(), 0.0f}, Vector3{r.xMin(), r.yMax(), 0.0f}, Vector3{r.xMax(), r.yMax(), 0.0f},
          Vector3{r.xMax(), r.yMin(), 0.0f}};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() {
  SyncChain();
  auto corners = GetLocalCorners();
  Matrix4x4 m = localToWorldMatrix();
  for (auto& c : corners) c = m.MultiplyPoint3x4(c);
  return corners;
}

// The box is axis-aligned, so for a rotated rect it can be larger than the rect itself.
Rect RectTransform::WorldRect() {
  auto c = GetWorldCorners();
  float xmin = c[0].x, xmax = c[0].x, ymin = c[0].y, ymax = c[0].y;
  for (auto& p : c) {
    xmin = Mathf::Min(xmin, p.x);
    xmax = Mathf::Max(xmax, p.x);
    ymin = Mathf::Min(ymin, p.y);
    ymax = Mathf::Max(ymax, p.y);
  }
  return Rect::MinMaxRect(xmin, ymin, xmax, ymax);
}

Vector2 RectTransform::ScreenPointToLocal(Vector2 screenPoint) {
  SyncChain();
  Vector3 local = InverseTransformPoint(Vector3{screenPoint.x, screenPoint.y, position().z});
  return {local.x, local.y};
}

bool RectTransform::ContainsScreenPoint(Vector2 screenPoint) {
  Vector2 local = ScreenPointToLocal(screenPoint);
  Rect r = rect();
  // Both edges included, so a point on the border of a full-screen rect still hits it.
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

void RectTransform::VisitFields(FieldVisitor& v) {
  Transform::VisitFields(v);
  v("anchorMin", anchorMin_)("anchorMax", anchorMax_)("anchoredPosition", anchoredPosition_)("sizeDelta", sizeDelta_)(
      "pivot", pivot_);
  // Reading fills the fields without the setters, so no position is written here; the layout is
  // only marked dirty.
  if (v.reading()) UiSystem::MarkLayoutDirty();
}

}  // namespace engine
