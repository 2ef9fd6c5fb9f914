/*
 * Computes the quad and the native size for sprite and texture graphics. Image fits its rect to
 * the sprite's proportions first and then cuts it for a linear fill, while RawImage keeps the full
 * rect and varies the texture coordinates. Both hand the final rect to Graphic's AddQuad, and both
 * restore their fields directly when reading.
 */
#include "engine/ui/image.h"

namespace engine {

void Image::sprite(Sprite s) {
  // Size is compared as well because it feeds the preferred layout size, so a change in size alone
  // must still mark the layout dirty.
  if (s == sprite_ && s.size == sprite_.size) return;
  sprite_ = std::move(s);
  SetAllDirty();
}

void Image::overrideSprite(Sprite s) {
  if (s == overrideSprite_ && s.size == overrideSprite_.size) return;
  overrideSprite_ = std::move(s);
  SetAllDirty();
}

void Image::fillAmount(float v) {
  fillAmount_ = Mathf::Clamp01(v);
  SetVerticesDirty();
}

void Image::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt || !activeSprite()) return;
  // With both anchors at one point, sizeDelta is the full size of the rect rather than an addition
  // to a stretched one.
  rt->anchorMax(rt->anchorMin());
  rt->sizeDelta(activeSprite().size);
}

std::shared_ptr<Texture> Image::mainTexture() const { return activeSprite().texture; }

void Image::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  if (preserveAspect_ && activeSprite() && activeSprite().size.x > 0.0f && activeSprite().size.y > 0.0f) {
    float spriteRatio = activeSprite().size.x / activeSprite().size.y;
    // A rect without height takes the sprite's ratio, which avoids a division by zero.
    float rectRatio = r.height() > 0.0f ? r.width() / r.height() : spriteRatio;
    // The sprite is relatively wider, so width is kept and height shrinks. A 200x100 sprite in a
    // 100x100 rect has ratio 2 against 1, giving h = 50; pivot y 0.5 shifts the quad up by 25.
    if (spriteRatio > rectRatio) {
      float h = r.width() / spriteRatio;
      r = Rect(r.x(), r.y() + (r.height() - h) * rt->pivot().y, r.width(), h);
    } else {
      float w = r.height() * spriteRatio;
      r = Rect(r.x() + (r.width() - w) * rt->pivot().x, r.y(), w, r.height());
    }
  }
  if (type_ == Type::Filled) {
    // An empty fill leaves the cleared mesh, for radial methods too.
    if (fillAmount_ <= 0.0f) return;
    // Linear fills shrink the quad; radial fills keep the quad (their wedge is a shader matter).
    if (fillMethod_ == FillMethod::Horizontal) {
      float w = r.width() * fillAmount_;
      // Origin 1 anchors the fill at the far edge; any other value uses the near one. At width 100
      // and amount 0.25, the quad covers the last or the first 25 units.
      r = fillOrigin_ == 1 ? Rect(r.xMax() - w, r.y(), w, r.height()) : Rect(r.x(), r.y(), w, r.height());
    } else if (fillMethod_ == FillMethod::Vertical) {
      float h = r.height() * fillAmount_;
      r = fillOrigin_ == 1 ? Rect(r.x(), r.yMax() - h, r.width(), h) : Rect(r.x(), r.y(), r.width(), h);
    }
  }
  AddQuad(vh, r);
}

void Image::VisitFields(FieldVisitor& v) {
  Graphic::VisitFields(v);
  v("sprite", sprite_)("imageType", type_)("fillMethod", fillMethod_)("fillAmount", fillAmount_)("fillOrigin", fillOrigin_)(
      "fillClockwise", fillClockwise_)("preserveAspect", preserveAspect_);
  // Reading writes the field without its setter, so the clamp is repeated here.
  if (v.reading()) fillAmount_ = Mathf::Clamp01(fillAmount_);
}

void RawImage::SetNativeSize() {
  RectTransform* rt = rectTransform();
  if (!rt || !texture_) return;
  rt->anchorMax(rt->anchorMin());
  // Only the shown part of the texture counts: 256x128 pixels with a uvRect of width 0.5 and
  // height 1 gives 128x128.
  rt->sizeDelta(Vector2{static_cast<float>(texture_->width()) * uvRect_.width(),
                       static_cast<float>(texture_->height()) * uvRect_.height()});
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  if (RectTransform* rt = rectTransform())
    AddQuad(vh, rt->rect(), {uvRect_.xMin(), uvRect_.yMin(), uvRect_.xMax(), uvRect_.yMax()});
}

void RawImage::VisitFields(FieldVisitor& v) {
  Graphic::VisitFields(v);
  // The rect travels through the visitor as a Vector4 of x, y, width and height, and is rebuilt
  // from it after reading.
  Vector4 uv{uvRect_.x(), uvRect_.y(), uvRect_.width(), uvRect_.height()};
  v("texture", texture_)("uvRect", uv);
  if (v.reading()) uvRect_ = Rect(uv.x, uv.y, uv.z, uv.w);
}

}  // namespace engine
