/*
 * Builds the mesh a UI graphic would draw and answers what colour it shows and whether a pointer
 * may hit it. BuildMesh drives the mesh path: OnPopulateMesh fills a local VertexHelper, enabled
 * mesh effects on the same object rewrite it in turn, and the result is flattened to a triangle
 * list. Colour and hit queries instead walk up the parents on each call, so they hold no cached
 * state.
 */
#include "engine/ui/graphic.h"

#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/raycast_filter.h"
#include "engine/ui/ui_system.h"

namespace engine {

// ---- VertexHelper ------------------------------------------------------------------------------

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector4 uv0) {
  // The normal and tangent keep the defaults declared in UIVertex.
  UIVertex v;
  v.position = position;
  v.color = color;
  v.uv0 = uv0;
  vertices_.push_back(v);
}

void VertexHelper::AddTriangle(int a, int b, int c) {
  indices_.push_back(a);
  indices_.push_back(b);
  indices_.push_back(c);
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  // The start index is taken before the corners go in, so the triangles refer to the new vertices.
  // With 4 vertices already present, start is 4 and the triangles are 4,5,6 and 6,7,4.
  int start = currentVertCount();
  for (const auto& v : quad) vertices_.push_back(v);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
  // Clearing first means the argument must not be this helper's own vertices().
  Clear();
  for (std::size_t i = 0; i < stream.size(); ++i) {
    vertices_.push_back(stream[i]);
    indices_.push_back(static_cast<int>(i));
  }
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
  // Shared vertices are written out once per index, so a quad of 4 vertices and 6 indices gives 6
  // entries. An index outside the vertex list is dropped, since AddTriangle does not check its
  // arguments.
  stream.clear();
  stream.reserve(indices_.size());
  for (int i : indices_)
    if (i >= 0 && i < currentVertCount()) stream.push_back(vertices_[static_cast<std::size_t>(i)]);
}

// ---- Graphic ----------------------------------------------------------------------------------

void Graphic::color(Color c) {
  color_ = c;
  SetVerticesDirty();
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
  (void)duration;
  (void)ignoreTimeScale;
  if (useAlpha) tint_ = target;
  else tint_ = Color{target.r, target.g, target.b, tint_.a};
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  (void)duration;
  (void)ignoreTimeScale;
  tint_.a = alpha;
}

Color Graphic::visibleColor() const {
  Color c = color_ * tint_;
  // Alphas multiply: 0.5 in the colour, 0.5 in the tint and 0.5 from the groups show as 0.125.
  c.a *= CanvasGroup::EffectiveAlpha(gameObject());
  return c;
}

Canvas* Graphic::canvas() const {
  for (Transform* t = transform(); t; t = t->parent())
    for (auto& comp : t->gameObject()->components())
      if (Canvas* c = detail::ComponentAs<Canvas>(comp.get()); c && c->isActiveAndEnabled()) return c;
  return nullptr;
}

bool Graphic::Raycast(Vector2 screenPoint) {
  bool ignoreParentGroups = false;
  for (Transform* t = transform(); t;) {
    bool continueTraversal = true;
    for (auto& comp : t->gameObject()->components()) {
      // A canvas that overrides sorting ends the climb, but the remaining filters on its own
      // object are still asked.
      if (auto* c = detail::ComponentAs<Canvas>(comp.get()); c && c->isActiveAndEnabled() && c->overrideSorting())
        continueTraversal = false;
      auto* filter = detail::ComponentAs<ICanvasRaycastFilter>(comp.get());
      if (!filter) continue;
      if (auto* b = detail::ComponentAs<Behaviour>(comp.get()); b && !b->enabled()) continue;
      bool valid = true;
      if (auto* group = detail::ComponentAs<CanvasGroup>(comp.get())) {
        // A group that ignores its parents is still asked itself; the flag silences only the
        // groups met after it. Filters that are not canvas groups go on counting.
        if (ignoreParentGroups) continue;
        if (group->ignoreParentGroups) ignoreParentGroups = true;
        valid = filter->IsRaycastLocationValid(screenPoint);
      } else {
        valid = filter->IsRaycastLocationValid(screenPoint);
      }
      if (!valid) return false;
    }
    t = continueTraversal ? t->parent() : nullptr;
  }
  return true;
}

void Graphic::AddQuad(VertexHelper& vh, const Rect& r, Vector4 uv) const {
  // The mesh carries only the graphic's own colour; tint and group alpha are applied in
  // visibleColor. In uv, x and y are the minimum corner and z and w the maximum.
  Color32 c = color_;
  UIVertex q[4];
  q[0].position = {r.xMin(), r.yMin(), 0.0f};
  q[0].uv0 = {uv.x, uv.y, 0.0f, 0.0f};
  q[1].position = {r.xMin(), r.yMax(), 0.0f};
  q[1].uv0 = {uv.x, uv.w, 0.0f, 0.0f};
  q[2].position = {r.xMax(), r.yMax(), 0.0f};
  q[2].uv0 = {uv.z, uv.w, 0.0f, 0.0f};
  q[3].position = {r.xMax(), r.yMin(), 0.0f};
  q[3].uv0 = {uv.z, uv.y, 0.0f, 0.0f};
  for (auto& v : q) v.color = c;
  vh.AddUIVertexQuad(q);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  if (RectTransform* rt = rectTransform()) AddQuad(vh, rt->rect());
}

std::vector<UIVertex> Graphic::BuildMesh() {
  VertexHelper vh;
  OnPopulateMesh(vh);
  for (BaseMeshEffect* effect : GetComponents<BaseMeshEffect>())
    if (effect->isActiveAndEnabled()) effect->ModifyMesh(vh);
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  return stream;
}

void Graphic::SetAllDirty() { UiSystem::MarkLayoutDirty(); }
void Graphic::SetLayoutDirty() { UiSystem::MarkLayoutDirty(); }
// Nothing to invalidate: BuildMesh populates a new mesh on every call.
void Graphic::SetVerticesDirty() {}

void Graphic::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("color", color_)("raycastTarget", raycastTarget_);
}

}  // namespace engine
