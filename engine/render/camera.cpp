/*
 * Converts points between world, viewport and screen space and tells which boxes and layers a
 * camera sees. A world point first goes into view space, measured along the camera's right, up and
 * forward axes, and is then divided by the half extents of the view at its depth; the way back
 * undoes these steps in reverse. The pixel rectangle, taken from the target texture or else the
 * screen, supplies screen coordinates and the default aspect. Enabled cameras sit in a list in the
 * render world, which the static lookups walk.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"

ENGINE_REGISTER_COMPONENT(engine::Camera, "Camera");

namespace engine {
namespace {

// Keeps divisions defined for points on the camera's plane (z = 0).
float SafeDepth(float z) {
  constexpr float kMin = 1e-7f;
  if (std::fabs(z) >= kMin) return z;
  // The sign survives, so a point just behind the plane projects like others behind it.
  return z < 0.0f ? -kMin : kMin;
}

}  // namespace

Camera* Camera::main() {
  for (auto& c : detail::Render().cameras)
    if (Camera* cam = c.get(); cam && cam->isActiveAndEnabled() && cam->CompareTag("MainCamera")) return cam;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  for (auto& c : detail::Render().cameras)
    if (Camera* cam = c.get(); cam && cam->isActiveAndEnabled()) out.push_back(cam);
  return out;
}

int Camera::allCamerasCount() { return static_cast<int>(allCameras().size()); }

void Camera::OnEnable() {
  auto& cams = detail::Render().cameras;
  // Erasing first keeps one entry per camera and puts a re-enabled one last, which keeps the list
  // in enable order.
  detail::EraseRef(cams, this);
  cams.emplace_back(this);
}

void Camera::OnDisable() {
  if (auto* r = detail::FindRender()) detail::EraseRef(r->cameras, this);
}

void Camera::fieldOfView(float degrees) {
  // std::clamp would let NaN through, so non-finite angles are dropped here and the old value
  // stays.
  if (!std::isfinite(degrees)) return;
  fieldOfView_ = std::clamp(degrees, 1e-5f, 179.0f);
}

Rect Camera::pixelRect() const {
  float w = static_cast<float>(targetTexture_ ? targetTexture_->width() : Screen::width());
  float h = static_cast<float>(targetTexture_ ? targetTexture_->height() : Screen::height());
  float x0 = std::clamp(rect_.xMin(), 0.0f, 1.0f), y0 = std::clamp(rect_.yMin(), 0.0f, 1.0f);
  // The far edges are clamped to no less than the near ones, so a rectangle wholly off the target
  // collapses to zero size instead of a negative one. With x from -0.25 to 0.5 on an 800 pixel
  // target, the result spans 0 to 400.
  float x1 = std::clamp(rect_.xMax(), x0, 1.0f), y1 = std::clamp(rect_.yMax(), y0, 1.0f);
  return Rect::MinMaxRect(x0 * w, y0 * h, x1 * w, y1 * h);
}

void Camera::pixelRect(Rect pixels) {
  float w = static_cast<float>(targetTexture_ ? targetTexture_->width() : Screen::width());
  float h = static_cast<float>(targetTexture_ ? targetTexture_->height() : Screen::height());
  // Stored as fractions of the current target, so the pixel rectangle scales with the target if
  // its size changes later.
  rect_ = Rect(pixels.x() / w, pixels.y() / h, pixels.width() / w, pixels.height() / h);
}

int Camera::pixelWidth() const { return static_cast<int>(std::lround(pixelRect().width())); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(pixelRect().height())); }

float Camera::aspect() const {
  if (aspectOverride_ > 0.0f) return aspectOverride_;
  Rect p = pixelRect();
  // An empty pixel rectangle counts as square, which keeps the projections finite.
  return p.height() > 0.0f && p.width() > 0.0f ? p.width() / p.height() : 1.0f;
}

float Camera::TanHalfFov() const { return std::tan(fieldOfView_ * Mathf::Deg2Rad * 0.5f); }

Vector3 Camera::ToView(Vector3 world) const {
  Transform* t = transform();
  // Subtract, then unrotate; FromView rotates, then adds. The two must stay exact inverses for the
  // point conversions to round-trip.
  return Quaternion::Inverse(t->rotation()) * (world - t->position());
}

Vector3 Camera::FromView(Vector3 view) const {
  Transform* t = transform();
  return t->position() + t->rotation() * view;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 v = ToView(world);
  // Half the visible height at the point's depth. With a 60 degree view and depth 10 it is about
  // 5.77, so a point that far above the axis lands at viewport y = 1.
  float halfH = orthographic_ ? orthographicSize_ : TanHalfFov() * SafeDepth(v.z);
  float halfW = halfH * aspect();
  // An orthographic size of zero would divide by zero; the point is put at the centre instead.
  if (halfH == 0.0f || halfW == 0.0f) return {0.5f, 0.5f, v.z};
  return {0.5f + 0.5f * v.x / halfW, 0.5f + 0.5f * v.y / halfH, v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
  // Nothing is divided here, so the depth is used as it is: a perspective point at depth 0 gives
  // the camera's position.
  float halfH = orthographic_ ? orthographicSize_ : TanHalfFov() * vp.z;
  float halfW = halfH * aspect();
  // Maps 0..1 to -1..1 before scaling, so viewport x = 0.75 lies half of halfW to the right.
  return FromView({(vp.x * 2.0f - 1.0f) * halfW, (vp.y * 2.0f - 1.0f) * halfH, vp.z});
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  Rect p = pixelRect();
  float w = p.width() > 0.0f ? p.width() : 1.0f;
  float h = p.height() > 0.0f ? p.height() : 1.0f;
  return {(s.x - p.x()) / w, (s.y - p.y()) / h, s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 vp) const {
  Rect p = pixelRect();
  return {p.x() + vp.x * p.width(), p.y() + vp.y * p.height(), vp.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector3 vp) const {
  Vector3 onNear = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane_});
  // Orthographic rays are parallel; perspective rays spread out from the camera's position.
  if (orthographic_) return Ray(onNear, transform()->forward());
  Vector3 dir = onNear - transform()->position();
  // With a near plane at almost zero distance the point coincides with the camera and gives no
  // direction, so the forward axis stands in.
  if (dir.sqrMagnitude() < 1e-12f) dir = transform()->forward();
  return Ray(onNear, dir);
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

Matrix4x4 Camera::projectionMatrix() const {
  float a = aspect();
  if (orthographic_)
    return Matrix4x4::Ortho(-orthographicSize_ * a, orthographicSize_ * a, -orthographicSize_, orthographicSize_,
                            nearClipPlane_, farClipPlane_);
  return Matrix4x4::Perspective(fieldOfView_, a, nearClipPlane_, farClipPlane_);
}

Matrix4x4 Camera::cameraToWorldMatrix() const {
  // View space looks down -z (OpenGL), the camera's transform down +z: flip z.
  return Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::one()) *
         Matrix4x4::Scale({1.0f, 1.0f, -1.0f});
}

Matrix4x4 Camera::worldToCameraMatrix() const { return cameraToWorldMatrix().inverse(); }

bool Camera::IsInFrustum(const Bounds& b) const {
  Vector3 mn = b.min(), mx = b.max();
  Vector3 corners[8];
  // Bits 0, 1 and 2 of i pick the maximum over the minimum for x, y and z: i = 5 gives max x, min
  // y, max z.
  for (int i = 0; i < 8; ++i)
    corners[i] = ToView({(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z});
  float tanV = orthographic_ ? 0.0f : TanHalfFov();
  float tanH = tanV * aspect();
  float halfH = orthographicSize_, halfW = orthographicSize_ * aspect();
  // Each plane as a signed distance (inside when >= 0); the box is outside when all eight
  // corners are outside one plane.
  auto outsideAll = [&](auto dist) {
    for (const Vector3& c : corners)
      if (dist(c) >= 0.0f) return false;
    return true;
  };
  if (outsideAll([&](Vector3 c) { return c.z - nearClipPlane_; })) return false;
  if (outsideAll([&](Vector3 c) { return farClipPlane_ - c.z; })) return false;
  if (orthographic_) {
    if (outsideAll([&](Vector3 c) { return c.x + halfW; })) return false;
    if (outsideAll([&](Vector3 c) { return halfW - c.x; })) return false;
    if (outsideAll([&](Vector3 c) { return c.y + halfH; })) return false;
    if (outsideAll([&](Vector3 c) { return halfH - c.y; })) return false;
  } else {
    // The side planes pass through the camera, so the limit grows with depth. The values are not
    // normalized, as just their sign counts: with tanH = 1, a corner at x = -12, z = 10 gives -2
    // and is outside the left plane.
    if (outsideAll([&](Vector3 c) { return c.x + c.z * tanH; })) return false;
    if (outsideAll([&](Vector3 c) { return c.z * tanH - c.x; })) return false;
    if (outsideAll([&](Vector3 c) { return c.y + c.z * tanV; })) return false;
    if (outsideAll([&](Vector3 c) { return c.z * tanV - c.y; })) return false;
  }
  // A box near an edge of the volume can miss it and still get here, because no single plane has
  // all the corners outside.
  return true;
}

bool Camera::RendersLayer(int layer) const {
  if (layer < 0 || layer > 31) return false;
  // The unsigned cast makes the shift bring in zeros. The default mask of -1 has all 32 bits set,
  // so layers 0 to 31 are drawn.
  return (static_cast<uint32_t>(cullingMask_) >> layer) & 1u;
}

void Camera::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  Vector4 r{rect_.x(), rect_.y(), rect_.width(), rect_.height()};
  // Visited through a local so that a loaded angle goes through the setter and its limits rather
  // than straight into the field.
  float fov = fieldOfView_;
  v("depth", depth_)("fieldOfView", fov)("orthographic", orthographic_)("orthographicSize", orthographicSize_);
  v("nearClipPlane", nearClipPlane_)("farClipPlane", farClipPlane_)("rect", r)("cullingMask", cullingMask_);
  v("clearFlags", clearFlags_)("backgroundColor", backgroundColor_)("targetTexture", targetTexture_);
  v("renderType", renderType_)("cameraStack", cameraStack_);
  if (v.reading()) {
    rect_ = Rect(r.x, r.y, r.z, r.w);
    fieldOfView(fov);
  }
}

}  // namespace engine
