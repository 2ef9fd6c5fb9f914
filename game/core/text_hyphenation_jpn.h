#pragma once
// TextHyphenationJpn: wraps a text output's text by Japanese line-breaking rules when the
// device's system language is Japanese (closing brackets, small kana and punctuation never
// begin a line, opening brackets never end one, Latin runs stay whole); elsewhere the text
// passes through and the output wraps it. Sits beside the text output it feeds.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

class TextHyphenationJpn : public engine::Behaviour {
 public:
  std::string _text;
  float lastWidth = 0.0f;
  engine::Ref<engine::RectTransform> _rectTransform;
  engine::Ref<engine::TextGraphic> _textUI;

  const std::string& text() const { return _text; }
  void text(std::string value);
  void GetText(std::string value) { text(std::move(value)); }
  void UpdateText(const std::string& value);
  // The device's system language is Japanese (the game's display language plays no part).
  static bool isUpdateTarget();
  bool isWidthChanged();
  float textWidth();
  void textWidth(float width);
  int fontSize();
  void fontSize(int size);

  float GetTextWidth(engine::TextGraphic* textUI, std::string_view piece);
  float GetSpaceWidth(engine::TextGraphic* textUI);
  std::string GetFormatedText(engine::TextGraphic* textUI, std::string_view message);

  // The engine reports no rectangle changes, so a change of width is noticed each frame.
  void LateUpdate() override;

  static const std::string RITCH_TEXT_REPLACE;
  static const std::u32string HYP_FRONT;
  static const std::u32string HYP_BACK;
  static const std::u32string HYP_LATIN;

  static bool IsLatin(char32_t c);
  static bool CHECK_HYP_FRONT(char32_t c);
  static bool CHECK_HYP_BACK(char32_t c);

  // The unbreakable pieces of a text, in order (UTF-8; a line feed is a piece of its own).
  static std::vector<std::string> GetWordList(std::string_view text);
  // The text without the rich-text tags that RITCH_TEXT_REPLACE names (what is measured).
  static std::string RemoveRichTextTags(std::string_view text);

  // The wrapping itself over a measure of one piece's width: a line feed is added before each
  // piece that would take the line past `width`; `spaceWidth` is added for a lone space.
  using Measure = std::function<float(std::string_view)>;
  static std::string Wrap(std::string_view message, float width, float spaceWidth,
                          const Measure& measure);

 private:
  engine::RectTransform* Rect();
  engine::TextGraphic* Output();
  float observedWidth_ = -1.0f;
};
