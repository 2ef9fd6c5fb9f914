#pragma once
// Graphic: base of everything drawn on a canvas (images, raw images, texts). Headless it keeps
// its colour, the tint and alpha that selectable transitions put on it, whether pointers may hit
// it, and the mesh it would draw (quads in local space, after the mesh effects on its object),
// so effects and hit areas can be checked without a display.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector4.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_types.h"

namespace engine {

class Canvas;

struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector4 uv0;
  Vector3 normal{0.0f, 0.0f, -1.0f};
  Vector4 tangent{1.0f, 0.0f, 0.0f, -1.0f};
};

// The mesh under construction: vertices and triangle indices.
class VertexHelper {
 public:
  void Clear() { vertices_.clear(); indices_.clear(); }
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }
  void AddVert(const UIVertex& v) { vertices_.push_back(v); }
  void AddVert(Vector3 position, Color32 color, Vector4 uv0);
  void AddTriangle(int a, int b, int c);
  // Four corners in order; two triangles.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);
  // A triangle list (three vertices per triangle) replaces the mesh.
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
  // The mesh as a triangle list.
  void GetUIVertexStream(std::vector<UIVertex>& stream) const;
  const std::vector<UIVertex>& vertices() const { return vertices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

class Graphic : public UIBehaviour {
 public:
  Color color() const { return color_; }
  virtual void color(Color c);
  bool raycastTarget() const { return raycastTarget_; }
  void raycastTarget(bool v) { raycastTarget_ = v; }

  // The transition tint and alpha (the renderer's colour), applied at once headless.
  void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
  Color canvasRendererColor() const { return tint_; }
  // What a person would see: colour x tint x canvas-group alpha.
  Color visibleColor() const;

  // The nearest enabled canvas at or above this object.
  Canvas* canvas() const;
  virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }

  // Whether a pointer at screenPoint may hit this graphic: every raycast filter up the parents
  // (canvas groups, masks) must agree. The rect test itself is the raycaster's.
  virtual bool Raycast(Vector2 screenPoint);

  // The mesh after the mesh effects of this object (a triangle list in local space).
  std::vector<UIVertex> BuildMesh();
  virtual void OnPopulateMesh(VertexHelper& vh);

  void SetAllDirty();
  void SetLayoutDirty();
  void SetVerticesDirty();

  void VisitFields(FieldVisitor& v) override;

 protected:
  // A quad over `r` in the graphic's colour.
  void AddQuad(VertexHelper& vh, const Rect& r, Vector4 uv = {0.0f, 0.0f, 1.0f, 1.0f}) const;

  Color color_ = Color::white();
  bool raycastTarget_ = true;
  Color tint_ = Color::white();
};

// A component that rewrites the mesh of the graphic on its object.
class BaseMeshEffect : public UIBehaviour {
 public:
  virtual void ModifyMesh(VertexHelper& vh) = 0;
  Graphic* graphic() const { return GetComponent<Graphic>(); }
};

}  // namespace engine
