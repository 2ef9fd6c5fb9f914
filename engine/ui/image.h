/*
 * Declares two picture graphics that differ in where their picture comes from and how it is cut.
 * Image resolves its picture through activeSprite, which texture, mesh and layout size all use, so
 * an override changes all three together. RawImage holds a texture directly and selects a part of
 * it with uvRect.
 */
#pragma once
// Image shows a sprite (simple, sliced, tiled or filled; the file field is "imageType", since
// "type" names the component); RawImage shows a texture. Both report
// the picture's pixel size as their preferred layout size.
#include "engine/math/rect.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_interfaces.h"

namespace engine {

// Layout code reads the preferred size through ILayoutElement; the drawing side comes from
// Graphic.
class Image : public Graphic, public ILayoutElement {
 public:
  // Only Filled changes the mesh; the other three give the same single quad. The names of these
  // values are registered at the end of the header.
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

  const Sprite& sprite() const { return sprite_; }
  void sprite(Sprite s);
  // Shown in place of the sprite while set (sprite-swap transitions use it).
  const Sprite& overrideSprite() const { return overrideSprite_ ? overrideSprite_ : sprite_; }
  void overrideSprite(Sprite s);
  // Falls back to the plain sprite when no override is set, so callers need to test only this
  // result for emptiness.
  const Sprite& activeSprite() const { return overrideSprite(); }

  Type type() const { return type_; }
  // Stores the value only; the next BuildMesh picks it up. The same holds for the fill method,
  // origin, direction and aspect setters below.
  void type(Type t) { type_ = t; }
  FillMethod fillMethod() const { return fillMethod_; }
  void fillMethod(FillMethod m) { fillMethod_ = m; }
  float fillAmount() const { return fillAmount_; }
  void fillAmount(float v);  // clamped to 0..1
  int fillOrigin() const { return fillOrigin_; }
  void fillOrigin(int v) { fillOrigin_ = v; }
  bool fillClockwise() const { return fillClockwise_; }
  void fillClockwise(bool v) { fillClockwise_ = v; }
  bool preserveAspect() const { return preserveAspect_; }
  void preserveAspect(bool v) { preserveAspect_ = v; }

  // The rect takes the sprite's pixel size.
  void SetNativeSize();

  std::shared_ptr<Texture> mainTexture() const override;
  void OnPopulateMesh(VertexHelper& vh) override;

  // Without a sprite, the preferred size is zero in both directions.
  float preferredWidth() override { return activeSprite() ? activeSprite().size.x : 0.0f; }
  float preferredHeight() override { return activeSprite() ? activeSprite().size.y : 0.0f; }

  void VisitFields(FieldVisitor& v) override;

 private:
  Sprite sprite_;
  // Not passed to the field visitor, so an override is neither saved nor loaded. Assigning an
  // empty sprite brings the plain one back.
  Sprite overrideSprite_;
  Type type_ = Type::Simple;
  // With this default, switching to Filled keeps the full quad for any amount above zero until a
  // linear method is chosen.
  FillMethod fillMethod_ = FillMethod::Radial360;
  float fillAmount_ = 1.0f;
  // 1 starts a linear fill at the right or top edge (xMax or yMax); other values start it at the
  // opposite one.
  int fillOrigin_ = 0;
  bool fillClockwise_ = true;
  bool preserveAspect_ = false;
};

class RawImage : public Graphic {
 public:
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void texture(std::shared_ptr<Texture> t) { texture_ = std::move(t); }
  Rect uvRect() const { return uvRect_; }
  void uvRect(Rect r) { uvRect_ = r; }
  void SetNativeSize();

  std::shared_ptr<Texture> mainTexture() const override { return texture_; }
  void OnPopulateMesh(VertexHelper& vh) override;
  void VisitFields(FieldVisitor& v) override;

 private:
  // Shared ownership: the image keeps its texture alive. It may be null, in which case
  // SetNativeSize leaves the rect alone.
  std::shared_ptr<Texture> texture_;
  // In texture fractions, not pixels; the default shows the whole texture once.
  Rect uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace engine

// Pairs each value with its text name. A value added to the enum needs its own pair here, and the
// macro stands outside the namespace, hence the full names.
ENGINE_ENUM_NAMES(engine::Image::Type, {engine::Image::Type::Simple, "Simple"}, {engine::Image::Type::Sliced, "Sliced"},
                  {engine::Image::Type::Tiled, "Tiled"}, {engine::Image::Type::Filled, "Filled"});
ENGINE_ENUM_NAMES(engine::Image::FillMethod, {engine::Image::FillMethod::Horizontal, "Horizontal"},
                  {engine::Image::FillMethod::Vertical, "Vertical"}, {engine::Image::FillMethod::Radial90, "Radial90"},
                  {engine::Image::FillMethod::Radial180, "Radial180"},
                  {engine::Image::FillMethod::Radial360, "Radial360"});
