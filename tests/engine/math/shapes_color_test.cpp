/*
 * Checks boxes, rectangles and colors at their boundaries. Boxes count touching as contact while
 * rectangles exclude their max edges, so the two must not be swapped carelessly. The color tests
 * cover conversion between floats, bytes, HSV and HTML text, where rounding, clamping and rejected
 * input decide the result.
 */
#include <gtest/gtest.h>

#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "test_support.h"

namespace engine {
namespace {

using engine::testing::Near;

TEST(Bounds, ContainsIntersectsAndGrows) {
  // The arguments are center and full size, so the box reaches half the size, (1, 2, 3), each way.
  Bounds b({0, 0, 0}, {2, 4, 6});
  EXPECT_EQ(b.min(), Vector3(-1, -2, -3));
  EXPECT_EQ(b.max(), Vector3(1, 2, 3));
  EXPECT_TRUE(b.Contains({1, 2, 3}));  // faces included
  EXPECT_FALSE(b.Contains({1.01f, 0, 0}));
  EXPECT_TRUE(b.Intersects(Bounds({2, 0, 0}, {2, 2, 2})));  // touching
  EXPECT_FALSE(b.Intersects(Bounds({2.5f, 0, 0}, {2, 2, 2})));
  EXPECT_EQ(b.ClosestPoint({5, 0, -9}), Vector3(1, 0, -3));
  // The point lies 4 - 1 = 3 outside on x, 6 - 2 = 4 on y and 0 on z.
  EXPECT_FLOAT_EQ(b.SqrDistance({4, 6, 0}), 9 + 16);
  EXPECT_FLOAT_EQ(b.SqrDistance({0, 0, 0}), 0);
  b.Encapsulate(Vector3{5, 0, 0});
  EXPECT_EQ(b.min(), Vector3(-1, -2, -3));
  EXPECT_EQ(b.max(), Vector3(5, 2, 3));
  b.Expand(2);
  // Expand adds to the full size, 1 per side: (6, 4, 6) becomes (8, 6, 8).
  EXPECT_EQ(b.size(), Vector3(8, 6, 8));
  Bounds c;
  c.SetMinMax({0, 0, 0}, {1, 1, 1});
  c.Encapsulate(Bounds({3, 3, 3}, {2, 2, 2}));
  EXPECT_EQ(c.max(), Vector3(4, 4, 4));
  float d = 0;
  EXPECT_TRUE(Bounds({0, 0, 10}, {2, 2, 2}).IntersectRay({0, 0, 0}, {0, 0, 1}, d));
  // The hit is on the near face, at 10 - 1 = 9.
  EXPECT_NEAR(d, 9, 1e-5);
  EXPECT_FALSE(Bounds({0, 0, 10}, {2, 2, 2}).IntersectRay({0, 0, 0}, {0, 0, -1}, d));
}

TEST(Rect, EdgesContainsAndOverlaps) {
  Rect r(10, 20, 30, 40);
  EXPECT_FLOAT_EQ(r.xMax(), 40);
  EXPECT_FLOAT_EQ(r.yMax(), 60);
  EXPECT_EQ(r.center(), Vector2(25, 40));
  EXPECT_TRUE(r.Contains(Vector2{10, 20}));   // min edge in
  EXPECT_FALSE(r.Contains(Vector2{40, 30}));  // max edge out
  EXPECT_TRUE(r.Overlaps(Rect(39, 59, 5, 5)));
  EXPECT_FALSE(r.Overlaps(Rect(40, 20, 5, 5)));  // touching only
  Rect m = Rect::MinMaxRect(1, 2, 4, 6);
  EXPECT_EQ(m, Rect(1, 2, 3, 4));
  m.xMin(0);  // keeps xMax
  EXPECT_FLOAT_EQ(m.xMax(), 4);
  EXPECT_FLOAT_EQ(m.width(), 4);
  Rect inverse(10, 10, -5, -5);
  // A negative size puts the max edge below the min edge, so the plain test finds nothing; passing
  // true accepts the span from 5 to 10.
  EXPECT_FALSE(inverse.Contains(Vector2{7, 7}));
  EXPECT_TRUE(inverse.Contains(Vector2{7, 7}, true));
  EXPECT_TRUE(inverse.Overlaps(Rect(6, 6, 2, 2), true));
}

TEST(Color, PresetsOperatorsAndBytes) {
  // The preset isn't pure (1, 1, 0), unlike the HTML name "yellow", which parses to 255, 255, 0.
  EXPECT_EQ(Color::yellow(), Color(1, 0.92156863f, 0.015686275f, 1));
  EXPECT_EQ(Color::clear().a, 0.0f);
  // Scaling by a number affects alpha too.
  EXPECT_EQ(Color::red() * 0.5f, Color(0.5f, 0, 0, 0.5f));
  EXPECT_EQ(Color::white() * Color::cyan(), Color::cyan());
  EXPECT_EQ(Color::Lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
  // 0.5 * 255 = 127.5 rounds to 128, and values outside [0, 1] are clamped first.
  EXPECT_EQ(Color32(Color(1.0f, 0.5f, -2.0f, 3.0f)), Color32(255, 128, 0, 255));
  EXPECT_EQ(Color(Color32(255, 0, 51, 255)), Color(1, 0, 0.2f, 1));
  EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f), Color32(128, 128, 128, 128));
}

TEST(Color, HsvRoundTrip) {
  struct Case {
    Color rgb;
    float h, s, v;
  };
  // For (0.2, 0.4, 0.8) the spread is 0.6, so s = 0.6 / 0.8 = 0.75 and h = (4 - 0.2 / 0.6) / 6 =
  // 0.6111. Grays have no hue and report 0.
  const Case cases[] = {
      {Color::red(), 0, 1, 1},          {Color::green(), 1 / 3.0f, 1, 1}, {Color::blue(), 2 / 3.0f, 1, 1},
      {Color(1, 1, 0), 1 / 6.0f, 1, 1}, {Color(0.5f, 0.5f, 0.5f), 0, 0, 0.5f},
      {Color(0.2f, 0.4f, 0.8f), 0.6111111f, 0.75f, 0.8f}, {Color::black(), 0, 0, 0}, {Color(1, 0, 0.5f), 0.9166667f, 1, 1},
  };
  for (const auto& c : cases) {
    float h, s, v;
    Color::RGBToHSV(c.rgb, h, s, v);
    EXPECT_NEAR(h, c.h, 1e-5) << c.rgb.ToString();
    EXPECT_NEAR(s, c.s, 1e-5) << c.rgb.ToString();
    EXPECT_NEAR(v, c.v, 1e-5) << c.rgb.ToString();
    EXPECT_EQ(Color::HSVToRGB(h, s, v), c.rgb) << c.rgb.ToString();
  }
  EXPECT_EQ(Color::HSVToRGB(1.0f, 1, 1), Color::red());   // hue wraps
  EXPECT_EQ(Color::HSVToRGB(-0.5f, 1, 1), Color::cyan());
  // The false flag turns off values above 1, so 2.0 is limited to 1.
  EXPECT_EQ(Color::HSVToRGB(0, 0, 2.0f, false), Color::white());
}

TEST(Color, HtmlStrings) {
  struct Case {
    const char* text;
    bool ok;
    Color32 expected;
  };
  // Short forms double each digit, so alpha 8 becomes 0x88 = 136. Names ignore case; bad digits,
  // wrong lengths and unknown names yield no value.
  const Case cases[] = {
      {"#FF0000", true, {255, 0, 0, 255}},   {"#ff000080", true, {255, 0, 0, 128}}, {"#F00", true, {255, 0, 0, 255}},
      {"#f008", true, {255, 0, 0, 136}},     {"yellow", true, {255, 255, 0, 255}},  {"Orange", true, {255, 165, 0, 255}},
      {"#3E0000", true, {62, 0, 0, 255}},    {"#GG0000", false, {}},                {"#12345", false, {}},
      {"", false, {}},                        {"chartreuse", false, {}},             {"#", false, {}},
  };
  for (const auto& c : cases) {
    auto parsed = ColorUtility::ParseHtmlString(c.text);
    // This has to be an ASSERT, because reading an empty optional below would be undefined.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Color32(*parsed), c.expected) << c.text;
    }
  }
  EXPECT_EQ(ColorUtility::ToHtmlStringRGB(Color(1, 0.5f, 0)), "FF8000");
  EXPECT_EQ(ColorUtility::ToHtmlStringRGBA(Color(1, 0.5f, 0, 0)), "FF800000");
}

}  // namespace
}  // namespace engine
