#pragma once
// Rect: a 2D rectangle by its minimum corner and size, used by UI layout and screen maths.
// y grows upwards. Contains includes the minimum edges and excludes the maximum ones, so
// neighbouring rects never both contain a point on their shared edge. Equality is exact.
#include <string>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

class Rect {
 public:
  constexpr Rect() = default;
  constexpr Rect(float x, float y, float width, float height) : x_(x), y_(y), width_(width), height_(height) {}
  Rect(Vector2 position, Vector2 size) : x_(position.x), y_(position.y), width_(size.x), height_(size.y) {}

  static constexpr Rect zero() { return {}; }
  static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) { return {xmin, ymin, xmax - xmin, ymax - ymin}; }

  float x() const { return x_; }
  void x(float v) { x_ = v; }
  float y() const { return y_; }
  void y(float v) { y_ = v; }
  float width() const { return width_; }
  void width(float v) { width_ = v; }
  float height() const { return height_; }
  void height(float v) { height_ = v; }
  Vector2 position() const { return {x_, y_}; }
  void position(Vector2 p) { x_ = p.x; y_ = p.y; }
  Vector2 size() const { return {width_, height_}; }
  void size(Vector2 s) { width_ = s.x; height_ = s.y; }
  Vector2 center() const { return {x_ + width_ * 0.5f, y_ + height_ * 0.5f}; }
  void center(Vector2 c) { x_ = c.x - width_ * 0.5f; y_ = c.y - height_ * 0.5f; }
  Vector2 min() const { return {xMin(), yMin()}; }
  void min(Vector2 v) { xMin(v.x); yMin(v.y); }
  Vector2 max() const { return {xMax(), yMax()}; }
  void max(Vector2 v) { xMax(v.x); yMax(v.y); }

  // Setting an edge keeps the opposite edge in place.
  float xMin() const { return x_; }
  void xMin(float v) { float oldMax = xMax(); x_ = v; width_ = oldMax - x_; }
  float yMin() const { return y_; }
  void yMin(float v) { float oldMax = yMax(); y_ = v; height_ = oldMax - y_; }
  float xMax() const { return x_ + width_; }
  void xMax(float v) { width_ = v - x_; }
  float yMax() const { return y_ + height_; }
  void yMax(float v) { height_ = v - y_; }

  void Set(float x, float y, float width, float height) { *this = Rect{x, y, width, height}; }

  bool Contains(Vector2 p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }
  // allowInverse also accepts rects with negative width or height (min and max swapped).
  bool Contains(Vector2 p, bool allowInverse) const { return allowInverse ? Normalized().Contains(p) : Contains(p); }
  bool Contains(Vector3 p) const { return Contains(Vector2{p.x, p.y}); }
  // Interiors overlap (touching edges do not count). allowInverse normalises negative sizes first.
  bool Overlaps(const Rect& o) const {
    return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
  }
  bool Overlaps(const Rect& o, bool allowInverse) const {
    if (!allowInverse) return Overlaps(o);
    return Normalized().Overlaps(o.Normalized());
  }
  Rect Normalized() const {
    return MinMaxRect(Mathf::Min(xMin(), xMax()), Mathf::Min(yMin(), yMax()), Mathf::Max(xMin(), xMax()),
                      Mathf::Max(yMin(), yMax()));
  }
  // Maps a point to 0..1 coordinates inside the rect (clamped), and back.
  static Vector2 PointToNormalized(const Rect& r, Vector2 p) {
    return {Mathf::InverseLerp(r.x_, r.xMax(), p.x), Mathf::InverseLerp(r.y_, r.yMax(), p.y)};
  }
  static Vector2 NormalizedToPoint(const Rect& r, Vector2 n) {
    return {Mathf::Lerp(r.x_, r.xMax(), n.x), Mathf::Lerp(r.y_, r.yMax(), n.y)};
  }

  // Exact comparison.
  friend bool operator==(const Rect& a, const Rect& b) {
    return a.x_ == b.x_ && a.y_ == b.y_ && a.width_ == b.width_ && a.height_ == b.height_;
  }
  friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

  std::string ToString() const;

 private:
  float x_ = 0.0f;
  float y_ = 0.0f;
  float width_ = 0.0f;
  float height_ = 0.0f;
};

}  // namespace engine
