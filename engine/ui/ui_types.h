#pragma once
// Small value types shared by the widgets: sprites (named pictures with a pixel size and,
// optionally, the texture they sit in; nothing is drawn headless), text anchors and padding.
// A sprite reads from files as a name ("icon_coin") or as {"name", "size": [w, h], "texture"}.
#include <memory>
#include <string>

#include "engine/core/fields.h"
#include "engine/math/vector2.h"
#include "engine/render/texture.h"

namespace engine {

// A picture a graphic can show. An empty name is "no sprite".
struct Sprite {
  std::string name;
  Vector2 size;  // pixels (rect of the sprite in its texture)
  std::shared_ptr<Texture> texture;

  Sprite() = default;
  Sprite(std::string n, Vector2 s = {}) : name(std::move(n)), size(s) {}  // NOLINT(google-explicit-constructor)
  explicit operator bool() const { return !name.empty(); }
  friend bool operator==(const Sprite& a, const Sprite& b) { return a.name == b.name; }
  friend bool operator!=(const Sprite& a, const Sprite& b) { return !(a == b); }
};

// Where content sits inside a rectangle (texts, layout groups).
enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

// Padding of layout groups, in pixels.
struct RectOffset {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
  void VisitFields(FieldVisitor& v) { v("left", left)("right", right)("top", top)("bottom", bottom); }
};

// Axis of the layout maths: 0 horizontal, 1 vertical.
enum class Axis { Horizontal = 0, Vertical = 1 };

}  // namespace engine

ENGINE_ENUM_NAMES(engine::TextAnchor, {engine::TextAnchor::UpperLeft, "UpperLeft"},
                  {engine::TextAnchor::UpperCenter, "UpperCenter"}, {engine::TextAnchor::UpperRight, "UpperRight"},
                  {engine::TextAnchor::MiddleLeft, "MiddleLeft"}, {engine::TextAnchor::MiddleCenter, "MiddleCenter"},
                  {engine::TextAnchor::MiddleRight, "MiddleRight"}, {engine::TextAnchor::LowerLeft, "LowerLeft"},
                  {engine::TextAnchor::LowerCenter, "LowerCenter"}, {engine::TextAnchor::LowerRight, "LowerRight"});
ENGINE_ENUM_NAMES(engine::Axis, {engine::Axis::Horizontal, "Horizontal"}, {engine::Axis::Vertical, "Vertical"});

namespace engine {

template <>
struct FieldCodec<Sprite> {
  static bool Read(FieldVisitor& v, const Json& j, Sprite& out);
  static Json Write(FieldVisitor& v, const Sprite& value);
};

}  // namespace engine
