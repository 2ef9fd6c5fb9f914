#pragma once
// Texts. TextGraphic keeps the raw text as set (rich-text tags included) and lays out its plain
// text with a fixed advance per UTF-16 unit: width = units x fontSize x kGlyphAdvance, lines
// fontSize x lineSpacing x kLineHeight apart, wrapped greedily at spaces (a word wider than the
// rect is cut). The numbers are not a real font's but they are the same on every machine, so
// layout, wrapping and overflow can be tested.
// Text is the plain UI text; TextLabel the rich-text label. They behave alike; screens and
// helpers tell them apart by type.
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/layout_interfaces.h"

namespace engine {

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };
enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

class TextGraphic : public Graphic, public ILayoutElement {
 public:
  static constexpr float kGlyphAdvance = 0.5f;  // of the font size, per UTF-16 unit
  static constexpr float kLineHeight = 1.2f;    // of the font size

  const std::string& text() const { return text_; }
  void text(std::string value);
  // What a reader sees: rich-text tags removed when rich text is on.
  std::string plainText() const;

  int fontSize() const { return fontSize_; }
  void fontSize(int size);
  FontStyle fontStyle() const { return fontStyle_; }
  void fontStyle(FontStyle s) { fontStyle_ = s; }
  const std::string& font() const { return font_; }
  void font(std::string name) { font_ = std::move(name); }
  float lineSpacing() const { return lineSpacing_; }
  void lineSpacing(float v);
  bool supportRichText() const { return richText_; }
  void supportRichText(bool v);
  TextAnchor alignment() const { return alignment_; }
  void alignment(TextAnchor a) { alignment_ = a; }
  HorizontalWrapMode horizontalOverflow() const { return horizontalOverflow_; }
  void horizontalOverflow(HorizontalWrapMode m);
  VerticalWrapMode verticalOverflow() const { return verticalOverflow_; }
  void verticalOverflow(VerticalWrapMode m) { verticalOverflow_ = m; }

  // Measurement.
  float MeasureWidth(std::string_view plain) const;
  float lineHeight() const;
  // The plain text cut into lines for a rect `width` wide (no wrapping with Overflow or width <= 0).
  std::vector<std::string> Lines(float width) const;
  // Lines as laid out in the current rect.
  std::vector<std::string> LayoutLines() const;
  // Lines that fit the rect's height (all of them with vertical Overflow).
  int visibleLineCount() const;
  bool IsOverflowingWidth() const;
  bool IsOverflowingHeight() const;

  float preferredWidth() override;
  float preferredHeight() override;

  void OnPopulateMesh(VertexHelper& vh) override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  TextGraphic() = default;

 private:
  float RectWidth() const;
  std::string text_;
  int fontSize_ = 14;
  FontStyle fontStyle_ = FontStyle::Normal;
  std::string font_;
  float lineSpacing_ = 1.0f;
  bool richText_ = true;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
};

class Text : public TextGraphic {};

class TextLabel : public TextGraphic {};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::HorizontalWrapMode, {engine::HorizontalWrapMode::Wrap, "Wrap"},
                  {engine::HorizontalWrapMode::Overflow, "Overflow"});
ENGINE_ENUM_NAMES(engine::VerticalWrapMode, {engine::VerticalWrapMode::Truncate, "Truncate"},
                  {engine::VerticalWrapMode::Overflow, "Overflow"});
ENGINE_ENUM_NAMES(engine::FontStyle, {engine::FontStyle::Normal, "Normal"}, {engine::FontStyle::Bold, "Bold"},
                  {engine::FontStyle::Italic, "Italic"}, {engine::FontStyle::BoldAndItalic, "BoldAndItalic"});
