/*
 * Breaks a text into pieces that must stay whole, measures each one and puts a line feed before a
 * piece that would pass the width. Setting the text leads to UpdateText, which wraps only on a
 * Japanese system and otherwise hands the text on. Measuring borrows the text output itself and
 * overwrites its text, so the finished text has to be assigned after wrapping. LateUpdate starts
 * the same path again from the stored, unwrapped text when the width changes.
 */
#include "game/core/text_hyphenation_jpn.h"

#include "engine/core/component_registry.h"
#include "engine/platform/culture.h"
#include "engine/text/utf.h"

ENGINE_REGISTER_COMPONENT(TextHyphenationJpn, "TextHyphenationJpn");

// MatchTag codes these alternatives by hand, so a change to the pattern needs the same change
// there.
const std::string TextHyphenationJpn::RITCH_TEXT_REPLACE =
    "(\\<color=.*\\>|</color>|\\<size=.n\\>|</size>|<b>|</b>|<i>|</i>)";

const std::u32string TextHyphenationJpn::HYP_FRONT =
    U",)]\uFF5D\u3001\u3002\uFF09\u3015\u3009\u300B\u300D\u300F\u3011\u3019\u3017\u301F\u2019\u201D"
    U"\uFF60\u00BB\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u3063"
    U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u2010\u30A0\u2013\u301C\u30FC"
    U"?!\uFF01\uFF1F\u203C\u2047\u2048\u2049\u30FB:;\u3002.";

const std::u32string TextHyphenationJpn::HYP_BACK =
    U"(\uFF08[\uFF5B\u3014\u3008\u300A\u300C\u300E\u3010\u3018\u3016\u301D\u2018\u201C\uFF5F\u00AB";

const std::u32string TextHyphenationJpn::HYP_LATIN =
    U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<>=/().,";

// GetWordList passes 0 for a missing neighbour at either end of the text; it belongs to none of
// the three character classes.
bool TextHyphenationJpn::IsLatin(char32_t c) {
  return c != 0 && HYP_LATIN.find(c) != std::u32string::npos;
}
bool TextHyphenationJpn::CHECK_HYP_FRONT(char32_t c) {
  return c != 0 && HYP_FRONT.find(c) != std::u32string::npos;
}
bool TextHyphenationJpn::CHECK_HYP_BACK(char32_t c) {
  return c != 0 && HYP_BACK.find(c) != std::u32string::npos;
}

// Decides after each character whether the piece ends, from the character and its two neighbours.
// "か。き" gives "か。" and "き", because "。" may not begin a line. "ab cd" gives "ab" and " cd": the
// piece ends before the space, but not between the space and the Latin letter that follows.
std::vector<std::string> TextHyphenationJpn::GetWordList(std::string_view text) {
  // Code points rather than UTF-16 units, so a surrogate pair is never split by a break.
  const std::u32string chars = engine::text::Utf8ToCodePoints(text);
  std::vector<std::string> words;
  std::string piece;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    const char32_t p = i > 0 ? chars[i - 1] : 0;
    const char32_t n = i + 1 < chars.size() ? chars[i + 1] : 0;
    engine::text::AppendUtf8(piece, c);
    // After an opening bracket the piece ends with the next character, unless the one after
    // that may not begin a line ("「か」" stays whole, so the closing bracket never leads).
    const bool end = (!IsLatin(c) && CHECK_HYP_BACK(p) && !CHECK_HYP_FRONT(n)) ||
                     (!IsLatin(n) && !CHECK_HYP_FRONT(n) && !CHECK_HYP_BACK(c)) ||
                     i + 1 == chars.size() || c == U'\n' || n == U'\n';
    if (end) {
      words.push_back(std::move(piece));
      // A moved-from string has an unspecified value, so it is emptied before the next piece is
      // collected.
      piece.clear();
    }
  }
  return words;
}

namespace {

// A pos equal to the text's size is allowed and compares an empty view; substr throws for anything
// beyond that.
bool StartsWithAt(std::string_view text, std::size_t pos, std::string_view what) {
  return text.substr(pos, what.size()) == what;
}

// Length of a match of the tag pattern at pos, or 0. Alternatives are tried in order, as the
// pattern reads: "<color=" runs greedily to the last ">" of the line.
std::size_t MatchTag(std::string_view text, std::size_t pos) {
  if (StartsWithAt(text, pos, "<color=")) {
    std::size_t lineEnd = text.find('\n', pos);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    // The search covers the text from its start, so it can hit a ">" that stands before this tag.
    // The test against pos + 7, the length of "<color=", turns that down: in "a>b<color=" the tag
    // is at 3 and the hit at 1, so nothing matches.
    const std::size_t close = text.substr(0, lineEnd).rfind('>');
    if (close != std::string_view::npos && close >= pos + 7) return close + 1 - pos;
  }
  if (StartsWithAt(text, pos, "</color>")) return 8;
  if (StartsWithAt(text, pos, "<size=") && pos + 6 < text.size() && text[pos + 6] != '\n') {
    std::size_t after = pos + 6;
    engine::text::DecodeUtf8(text, after);  // any one character
    if (StartsWithAt(text, after, "n>")) return after + 2 - pos;
  }
  for (std::string_view tag : {"</size>", "<b>", "</b>", "<i>", "</i>"}) {
    if (StartsWithAt(text, pos, tag)) return tag.size();
  }
  return 0;
}

}  // namespace

std::string TextHyphenationJpn::RemoveRichTextTags(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '<') {
      const std::size_t len = MatchTag(text, pos);
      if (len > 0) {
        pos += len;
        continue;
      }
    }
    out.push_back(text[pos++]);
  }
  return out;
}

// Keeps a running width for the current line. With a width of 100 and three pieces of 40, the sum
// goes 40, 80, 120, so the feed lands before the third piece and the count restarts at 40. A piece
// wider than the whole line is not split and runs past the edge.
std::string TextHyphenationJpn::Wrap(std::string_view message, float width, float spaceWidth,
                                     const Measure& measure) {
  std::string result;
  if (message.empty()) return result;
  float line = 0.0f;
  for (const std::string& piece : GetWordList(message)) {
    const float w = measure(piece);
    // A feed already in the message resets the count; GetWordList delivers it as a separate piece,
    // so this comparison finds it.
    if (piece == "\n") {
      line = 0.0f;
    } else {
      line += w;
      if (piece == " ") line += spaceWidth;
      if (line > width) {
        result.push_back('\n');
        line = measure(piece);
      }
    }
    result += piece;
  }
  return result;
}

// ---- the component -----------------------------------------------------------------------

engine::RectTransform* TextHyphenationJpn::Rect() {
  if (!_rectTransform) _rectTransform = engine::RectOf(this);
  return _rectTransform.get();
}

engine::TextGraphic* TextHyphenationJpn::Output() {
  if (!_textUI) _textUI = GetComponent<engine::TextGraphic>();
  return _textUI.get();
}

// Keeps the text without added feeds, so a later change of width wraps the source again and not an
// earlier result.
void TextHyphenationJpn::text(std::string value) {
  _text = std::move(value);
  UpdateText(_text);
}

// Does not store the value: text shown through a direct call is replaced by _text at the next
// width change that LateUpdate acts on.
void TextHyphenationJpn::UpdateText(const std::string& value) {
  engine::TextGraphic* out = Output();
  if (!out) return;
  if (isUpdateTarget()) {
    const std::string wrapped = GetFormatedText(out, value);
    out->text(wrapped);
  } else {
    out->text(value);
  }
}

bool TextHyphenationJpn::isUpdateTarget() { return engine::Culture::SystemLanguage() == "Japanese"; }

bool TextHyphenationJpn::isWidthChanged() { return textWidth() != lastWidth; }

float TextHyphenationJpn::textWidth() {
  engine::RectTransform* rect = Rect();
  return rect ? rect->rect().width() : 0.0f;
}

void TextHyphenationJpn::textWidth(float width) {
  if (engine::RectTransform* rect = Rect()) rect->SetSizeWithCurrentAnchors(engine::Axis::Horizontal, width);
}

int TextHyphenationJpn::fontSize() {
  engine::TextGraphic* out = Output();
  return out ? out->fontSize() : 0;
}

void TextHyphenationJpn::fontSize(int size) {
  if (engine::TextGraphic* out = Output()) out->fontSize(size);
}

// Leaves the measured piece in the output, so callers must set the real text afterwards, as
// UpdateText does.
float TextHyphenationJpn::GetTextWidth(engine::TextGraphic* textUI, std::string_view piece) {
  const std::string measured = textUI->supportRichText() ? RemoveRichTextTags(piece) : std::string(piece);
  textUI->text(measured);
  return textUI->preferredWidth();
}

// Takes the space as a difference between two measures: if "m m" is 26 wide and "mm" is 20, the
// space is 6.
float TextHyphenationJpn::GetSpaceWidth(engine::TextGraphic* textUI) {
  return GetTextWidth(textUI, "m m") - GetTextWidth(textUI, "mm");
}

std::string TextHyphenationJpn::GetFormatedText(engine::TextGraphic* textUI, std::string_view message) {
  if (message.empty()) return {};
  const float width = textWidth();
  const float space = GetSpaceWidth(textUI);
  // Recorded only when a text is really wrapped; isWidthChanged compares the current width with
  // it.
  lastWidth = width;
  // Stops the output from breaking lines itself on top of the feeds that Wrap adds.
  textUI->horizontalOverflow(engine::HorizontalWrapMode::Overflow);
  return Wrap(message, width, space, [this, textUI](std::string_view piece) { return GetTextWidth(textUI, piece); });
}

void TextHyphenationJpn::LateUpdate() {
  const float width = textWidth();
  // observedWidth_ starts at -1, so a first width of zero or more gets past this test; later
  // frames with a steady width stop here.
  if (width == observedWidth_) return;
  observedWidth_ = width;
  // Against the width of the last wrap, so a change made before the first frame counts too;
  // until a text is given the output keeps what the designer put there.
  if (!_text.empty() && isWidthChanged()) UpdateText(_text);
}
