/*
 * Six independent components that share no state. Apart from MultiOutline, which rewrites the mesh
 * whenever ModifyMesh is called, they find their sibling components in Start. AspectRatioSetter,
 * CanvasCameraSelector and UILocalizedImage then do their work once, while AutoScroller and
 * FPSText go on working every frame.
 */
#include "game/presentation/display_widgets.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/text/format.h"
#include "game/core/localization_string.h"

ENGINE_REGISTER_COMPONENT(MultiOutline, "MultiOutline")
ENGINE_REGISTER_COMPONENT(AspectRatioSetter, "AspectRatioSetter")
ENGINE_REGISTER_COMPONENT(AutoScroller, "AutoScroller")
ENGINE_REGISTER_COMPONENT(CanvasCameraSelector, "CanvasCameraSelector")
ENGINE_REGISTER_COMPONENT(FPSText, "FPSText")
ENGINE_REGISTER_COMPONENT(UILocalizedImage, "UILocalizedImage")

// ---- MultiOutline ------------------------------------------------------------------------------

void MultiOutline::ModifyMesh(engine::VertexHelper& vh) {
  if (!IsActive()) return;
  // Both lists are members, so their storage is reused from one rebuild to the next; they must be
  // emptied first or old vertices would be drawn again.
  _vertexList.clear();
  vh.GetUIVertexStream(_vertexList);
  _outlineVertexList.clear();
  engine::Color32 c = _color;
  for (int i = 0; i < _amount; ++i) {
    // The copies are spread evenly round a circle: an _amount of 4 gives 0, 90, 180 and 270
    // degrees. With an _amount of 0 the loop body, and so the division, is never reached.
    float angle = 360.0f / static_cast<float>(_amount) * static_cast<float>(i) * engine::Mathf::Deg2Rad;
    float dx = std::cos(angle) * _offset, dy = std::sin(angle) * _offset;
    for (const engine::UIVertex& v : _vertexList) {
      engine::UIVertex copy = v;
      copy.position.x += dx;
      copy.position.y += dy;
      copy.color = c;
      _outlineVertexList.push_back(copy);
    }
  }
  // The unmoved mesh last, so it is drawn on top of its outline.
  _outlineVertexList.insert(_outlineVertexList.end(), _vertexList.begin(), _vertexList.end());
  // The mesh grows to _amount + 1 times its vertices, so 8 copies of a 600-vertex text come to
  // 5400.
  vh.AddUIVertexTriangleStream(_outlineVertexList);
}

void MultiOutline::VisitFields(engine::FieldVisitor& v) {
  BaseMeshEffect::VisitFields(v);
  v("_amount", _amount)("_color", _color)("_offset", _offset);
}

// ---- AspectRatioSetter -------------------------------------------------------------------------

void AspectRatioSetter::Apply() {
  engine::AspectRatioFitter* f = fitter.get();
  if (!f) return;
  // A layout element takes precedence over a graphic. Even when its preferred size is unusable the
  // method returns without trying the texture, and the fitter keeps its old ratio.
  _layout = GetComponent<engine::LayoutElement>();
  if (engine::LayoutElement* layout = _layout.get()) {
    float w = layout->preferredWidth(), h = layout->preferredHeight();
    // A ratio needs a positive height; an unset (-1) or zero one would give nonsense.
    if (h > 0.0f && w > 0.0f) {
      f->aspectRatio = w / h;
      engine::LayoutRebuilder::MarkLayoutForRebuild(f->rectTransform());
    } else {
      engine::Log::Warning("AspectRatioSetter.Apply > " + name() + ": layout element has no positive preferred size");
    }
    return;
  }
  _graphic = GetComponent<engine::Graphic>();
  if (engine::Graphic* g = _graphic.get()) {
    auto tex = g->mainTexture();
    // The height test guards the division below; without a usable texture the ratio stays
    // unchanged.
    if (tex && tex->height() > 0) {
      f->aspectRatio = static_cast<float>(tex->width()) / static_cast<float>(tex->height());
      engine::LayoutRebuilder::MarkLayoutForRebuild(f->rectTransform());
    }
  }
}

void AspectRatioSetter::Start() { Apply(); }

void AspectRatioSetter::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("fitter", fitter);
}

// ---- AutoScroller ------------------------------------------------------------------------------

void AutoScroller::Start() {
  // Recording the starting size keeps the first Update from scrolling when nothing has changed
  // since.
  if (engine::RectTransform* c = contentRect.get()) lastSize = c->rect().size();
  scrollRect = GetComponent<engine::ScrollRect>();
}

void AutoScroller::Update() {
  engine::RectTransform* c = contentRect.get();
  engine::ScrollRect* s = scrollRect.get();
  if (!c || !s) return;
  engine::Vector2 size = c->rect().size();
  // The limit is on the squared length, so changes under about 0.00001 units count as none.
  if ((size - lastSize).sqrMagnitude() < 1e-10f) return;
  lastSize = size;
  // A normalized position of 0 is the bottom of the view and 1 the top.
  s->verticalNormalizedPosition(0.0f);
}

void AutoScroller::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("contentRect", contentRect);
}

// ---- CanvasCameraSelector ----------------------------------------------------------------------

void CanvasCameraSelector::Start() {
  auto* canvas = GetComponent<engine::Canvas>();
  if (!canvas) return;
  // The first camera with the name wins. If none is listed at this moment, the canvas keeps its
  // settings and the scaler is not enabled, as there is no later attempt.
  for (engine::Camera* cam : engine::Camera::allCameras()) {
    if (cam->name() != targetCameraName) continue;
    canvas->renderMode(randerMode);
    canvas->worldCamera(cam);
    if (engine::CanvasScaler* s = activateScaler.get()) s->enabled(true);
    return;
  }
}

void CanvasCameraSelector::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("targetCameraName", targetCameraName)("randerMode", randerMode)("activateScaler", activateScaler);
}

// ---- FPSText -----------------------------------------------------------------------------------

void FPSText::UpdateFPS() {
  // The count is shown as it is, not divided by the interval: at 60 frames a second an
  // UpdateInterval of 0.5 shows about 30.
  if (engine::Text* t = text.get()) t->text(engine::text::Format(fpsFormat, frames));
  frames = 0;
}

engine::Routine FPSText::Repeat() {
  // A non-positive interval would repeat within one frame for ever; one frame is the least.
  for (;;) {
    // The interval is read anew on every round, so a changed value takes effect after the current
    // wait.
    if (UpdateInterval > 0.0f) co_await engine::Seconds{UpdateInterval};
    else co_await engine::NextFrame{};
    UpdateFPS();
  }
}

void FPSText::Start() {
  text = GetComponent<engine::Text>();
  StartRoutine(Repeat());
}

void FPSText::Update() { ++frames; }

void FPSText::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("UpdateInterval", UpdateInterval)("fpsFormat", fpsFormat);
}

// ---- UILocalizedImage --------------------------------------------------------------------------

void UILocalizedImage::Start() {
  auto* image = GetComponent<engine::Image>();
  if (!image) return;
  // The language is read once, so a later change of language leaves the sprite as it is.
  image->sprite(LocalizationString::isLanguageJp() ? jp : en);
}

void UILocalizedImage::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("jp", jp)("en", en);
}
