/*
 * Converts colours between float RGBA, bytes, HSV and HTML text. Floats become bytes through
 * ToByte, which the Color32 constructor applies to each channel, so hex output shares its
 * rounding. Parsing goes the other way: hex digits fill a Color32 that widens to floats, while
 * colour names come straight from the table without a byte step. The HSV pair divides the hue
 * circle into six sectors, and RGBToHSV only picks the dominant channel before its helper does the
 * arithmetic.
 */
#include "engine/math/color.h"

#include <cstdio>

namespace engine {

namespace {

// NaN is replaced first because the comparisons in Clamp01 would let it through. Halves round to
// even, so 0.5 becomes 127.5 and then 128.
uint8_t ToByte(float f) {
  return static_cast<uint8_t>(Mathf::RoundToInt(Mathf::Clamp01(std::isnan(f) ? 0.0f : f) * 255.0f));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// offset is the dominant channel's place on the hue circle in sixths (0 red, 2 green, 4 blue); the
// difference of the other two shifts it by at most one sixth either way.
void RGBToHSVHelper(float offset, float dominant, float one, float two, float& h, float& s, float& v) {
  v = dominant;
  if (v != 0.0f) {
    float small = one > two ? two : one;
    float diff = v - small;
    if (diff != 0.0f) {
      s = diff / v;
      h = offset + (one - two) / diff;
    } else {
      // All three channels are equal here, so one - two is 0 and only the division by diff has to
      // be avoided.
      s = 0.0f;
      h = offset + (one - two);
    }
    h /= 6.0f;
    // Reds leaning towards blue come out negative: (1, 0, 0.5) gives -0.5 / 6, which wraps to
    // about 0.917.
    if (h < 0.0f) h += 1.0f;
  } else {
    s = 0.0f;
    h = 0.0f;
  }
}

struct NamedColor {
  const char* name;
  Color color;
};

// The HTML colour names rich text and designers use.
constexpr NamedColor kNamedColors[] = {
    {"red", {1, 0, 0, 1}},
    {"cyan", {0, 1, 1, 1}},
    {"blue", {0, 0, 1, 1}},
    {"darkblue", {0, 0, 160 / 255.0f, 1}},
    {"lightblue", {173 / 255.0f, 216 / 255.0f, 230 / 255.0f, 1}},
    {"purple", {128 / 255.0f, 0, 128 / 255.0f, 1}},
    {"yellow", {1, 1, 0, 1}},
    {"lime", {0, 1, 0, 1}},
    {"fuchsia", {1, 0, 1, 1}},
    {"white", {1, 1, 1, 1}},
    {"silver", {192 / 255.0f, 192 / 255.0f, 192 / 255.0f, 1}},
    {"grey", {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
    {"gray", {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
    {"black", {0, 0, 0, 1}},
    {"orange", {1, 165 / 255.0f, 0, 1}},
    {"brown", {165 / 255.0f, 42 / 255.0f, 42 / 255.0f, 1}},
    {"maroon", {128 / 255.0f, 0, 0, 1}},
    {"green", {0, 128 / 255.0f, 0, 1}},
    {"olive", {128 / 255.0f, 128 / 255.0f, 0, 1}},
    {"navy", {0, 0, 128 / 255.0f, 1}},
    {"teal", {0, 128 / 255.0f, 128 / 255.0f, 1}},
    {"aqua", {0, 1, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

Color32::Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

Color32 Color32::LerpUnclamped(Color32 x, Color32 y, float t) {
  auto ch = [t](uint8_t p, uint8_t q) {
    float f = static_cast<float>(p) + (static_cast<float>(q) - static_cast<float>(p)) * t;
    // With t outside 0..1 the result can leave the byte range, so it is clamped as an int before
    // the cast.
    return static_cast<uint8_t>(Mathf::Clamp(Mathf::RoundToInt(f), 0, 255));
  };
  return {ch(x.r, y.r), ch(x.g, y.g), ch(x.b, y.b), ch(x.a, y.a)};
}

std::string Color::ToString() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", static_cast<double>(r), static_cast<double>(g),
                static_cast<double>(b), static_cast<double>(a));
  return buf;
}

void Color::RGBToHSV(Color c, float& h, float& s, float& v) {
  // The strict comparisons send ties to a later branch: yellow (1, 1, 0) takes the red one and
  // gets hue 1/6, and greys end there with hue 0.
  if (c.b > c.g && c.b > c.r)
    RGBToHSVHelper(4.0f, c.b, c.r, c.g, h, s, v);
  else if (c.g > c.r)
    RGBToHSVHelper(2.0f, c.g, c.b, c.r, h, s, v);
  else
    RGBToHSVHelper(0.0f, c.r, c.g, c.b, h, s, v);
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
  Color out = white();
  if (s == 0.0f) {
    out.r = out.g = out.b = v;
  } else if (v == 0.0f) {
    out.r = out.g = out.b = 0.0f;
  } else {
    // The floor arithmetic would turn an infinite hue into NaN, and casting NaN to int is
    // undefined, so such hues count as red.
    if (!std::isfinite(h)) h = 0.0f;
    float h6 = (h - std::floor(h)) * 6.0f;  // hue wraps into [0, 6)
    float sector = std::floor(h6);
    float t = h6 - sector;
    float p = v * (1.0f - s);
    // Within a sector q falls from v to p while u rises from p to v. Hue 0.25 with s = v = 1 gives
    // h6 1.5, sector 1, t 0.5 and the colour (0.5, 1, 0).
    float q = v * (1.0f - s * t);
    float u = v * (1.0f - s * (1.0f - t));
    switch (static_cast<int>(sector)) {
      case 0: out.r = v; out.g = u; out.b = p; break;
      case 1: out.r = q; out.g = v; out.b = p; break;
      case 2: out.r = p; out.g = v; out.b = u; break;
      case 3: out.r = p; out.g = q; out.b = v; break;
      case 4: out.r = u; out.g = p; out.b = v; break;
      default: out.r = v; out.g = p; out.b = q; break;
    }
  }
  if (!hdr) {
    out.r = Mathf::Clamp01(out.r);
    out.g = Mathf::Clamp01(out.g);
    out.b = Mathf::Clamp01(out.b);
  }
  return out;
}

std::optional<Color> ColorUtility::ParseHtmlString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text[0] != '#') {
    // Names follow HTML, not the Color presets: "green" is 128/255 here, and full green is "lime".
    for (const auto& named : kNamedColors)
      if (EqualsIgnoreCase(text, named.name)) return named.color;
    return std::nullopt;
  }
  std::string_view hex = text.substr(1);
  int digits[8];
  // Checked before the loop, as digits holds eight entries at most; a lone "#" fails here too.
  if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    digits[i] = HexDigit(hex[i]);
    if (digits[i] < 0) return std::nullopt;
  }
  // Alpha stays 255 when the string has no alpha digits.
  uint8_t ch[4] = {255, 255, 255, 255};
  if (hex.size() <= 4) {
    // Times 17 doubles the digit, so "#0F8" reads as 00 FF 88, or 0, 255, 136.
    for (std::size_t i = 0; i < hex.size(); ++i) ch[i] = static_cast<uint8_t>(digits[i] * 17);
  } else {
    for (std::size_t i = 0; i < hex.size() / 2; ++i) ch[i] = static_cast<uint8_t>(digits[2 * i] * 16 + digits[2 * i + 1]);
  }
  return Color(Color32{ch[0], ch[1], ch[2], ch[3]});
}

std::string ColorUtility::ToHtmlStringRGB(Color c) {
  Color32 b(c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", b.r, b.g, b.b);
  return buf;
}

std::string ColorUtility::ToHtmlStringRGBA(Color c) {
  Color32 b(c);
  char buf[10];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b.r, b.g, b.b, b.a);
  return buf;
}

}  // namespace engine
