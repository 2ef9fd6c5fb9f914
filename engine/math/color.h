#pragma once
// Color (float RGBA, usually 0..1) and Color32 (byte RGBA), with the named presets, blending,
// HSV conversion and HTML colour strings ("#RRGGBB", "#RGBA", "red") used by rich text and UI.
// Color == is approximate (per-channel squared distance below 1e-10, like the vectors).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/mathf.h"
#include "engine/math/vector4.h"

namespace engine {

struct Color32;

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_), a(1.0f) {}
  Color(Color32 c);  // NOLINT(google-explicit-constructor): bytes / 255
  explicit constexpr Color(Vector4 v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  explicit constexpr operator Vector4() const { return {r, g, b, a}; }

  static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
  static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  // The engines' yellow is slightly warm, not pure (1,1,0).
  static constexpr Color yellow() { return {1.0f, 0.92156863f, 0.015686275f, 1.0f}; }
  static constexpr Color cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
  static constexpr Color grey() { return gray(); }
  static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

  float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }
  float& operator[](int i) { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }
  float operator[](int i) const { return i == 0 ? r : (i == 1 ? g : (i == 2 ? b : a)); }

  friend Color operator+(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
  friend Color operator-(Color x, Color y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
  friend Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
  friend Color operator*(Color x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
  friend Color operator*(float d, Color x) { return x * d; }
  friend Color operator/(Color x, float d) { return {x.r / d, x.g / d, x.b / d, x.a / d}; }
  Color& operator+=(Color o) { return *this = *this + o; }
  Color& operator-=(Color o) { return *this = *this - o; }
  Color& operator*=(Color o) { return *this = *this * o; }
  Color& operator*=(float d) { return *this = *this * d; }
  friend bool operator==(Color x, Color y) { return static_cast<Vector4>(x) == static_cast<Vector4>(y); }
  friend bool operator!=(Color x, Color y) { return !(x == y); }

  // "RGBA(1.000, 0.000, 0.000, 1.000)", for logs.
  std::string ToString() const;

  static Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
  static Color LerpUnclamped(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  // Hue, saturation and value in 0..1 (hue 0 = red, 1/3 = green, 2/3 = blue).
  static void RGBToHSV(Color rgb, float& h, float& s, float& v);
  // Opaque colour from HSV; hue wraps around. With hdr false the channels are clamped to 0..1.
  static Color HSVToRGB(float h, float s, float v, bool hdr = true);
  // Same as ColorUtility::ParseHtmlString.
  static std::optional<Color> ParseHtmlString(std::string_view text);
};

struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
  // Each channel clamped to 0..1, then rounded to the nearest byte.
  Color32(Color c);  // NOLINT(google-explicit-constructor)

  friend bool operator==(Color32 x, Color32 y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }
  friend bool operator!=(Color32 x, Color32 y) { return !(x == y); }

  static Color32 Lerp(Color32 x, Color32 y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
  static Color32 LerpUnclamped(Color32 x, Color32 y, float t);
};

inline Color::Color(Color32 c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

struct ColorUtility {
  // "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex, any case) or a colour name (red, cyan, blue,
  // darkblue, lightblue, purple, yellow, lime, fuchsia, white, silver, grey, gray, black, orange,
  // brown, maroon, green, olive, navy, teal, aqua, magenta). Anything else gives nullopt.
  static std::optional<Color> ParseHtmlString(std::string_view text);
  static bool TryParseHtmlString(std::string_view text, Color& color) {
    auto c = ParseHtmlString(text);
    if (c) color = *c;
    return c.has_value();
  }
  // "RRGGBB" and "RRGGBBAA", upper-case hex without '#'.
  static std::string ToHtmlStringRGB(Color c);
  static std::string ToHtmlStringRGBA(Color c);
};

inline std::optional<Color> Color::ParseHtmlString(std::string_view text) { return ColorUtility::ParseHtmlString(text); }

}  // namespace engine
