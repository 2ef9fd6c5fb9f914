/*
 * Cuts the text into lines, measures them and emits their quads. Lines does the cutting, and
 * LayoutLines applies it to the current rect; the line count, the overflow tests, the preferred
 * sizes and the mesh all build on those two. Lines are not cached, so each call strips the tags
 * and wraps again with the current settings.
 */
#include "engine/ui/text.h"

#include "engine/text/rich_text.h"
#include "engine/text/utf.h"

namespace engine {

void TextGraphic::text(std::string value) {
  // Setting the same text again leaves the layout clean.
  if (value == text_) return;
  text_ = std::move(value);
  SetLayoutDirty();
}

std::string TextGraphic::plainText() const { return richText_ ? text::StripRichText(text_) : text_; }

void TextGraphic::fontSize(int size) {
  fontSize_ = size;
  SetLayoutDirty();
}
void TextGraphic::lineSpacing(float v) {
  lineSpacing_ = v;
  SetLayoutDirty();
}
void TextGraphic::supportRichText(bool v) {
  richText_ = v;
  SetLayoutDirty();
}
void TextGraphic::horizontalOverflow(HorizontalWrapMode m) {
  horizontalOverflow_ = m;
  SetLayoutDirty();
}

// Expects text without tags, since every unit counts. Four units at size 14 measure 4 x 14 x 0.5 =
// 28; a character stored as a surrogate pair counts as two.
float TextGraphic::MeasureWidth(std::string_view plain) const {
  return static_cast<float>(text::Utf16Length(plain)) * static_cast<float>(fontSize_) * kGlyphAdvance;
}

float TextGraphic::lineHeight() const { return static_cast<float>(fontSize_) * lineSpacing_ * kLineHeight; }

float TextGraphic::RectWidth() const {
  RectTransform* rt = rectTransform();
  // Without a rect the width is 0, which Lines takes as no wrapping.
  return rt ? rt->rect().width() : 0.0f;
}

// Works on UTF-16 units so that the cuts agree with MeasureWidth. Each newline starts a paragraph,
// which is wrapped on its own.
std::vector<std::string> TextGraphic::Lines(float width) const {
  std::vector<std::string> lines;
  std::string plain = plainText();
  // Empty text has no lines at all, while a lone newline gives two empty ones.
  if (plain.empty()) return lines;
  float advance = static_cast<float>(fontSize_) * kGlyphAdvance;
  bool wrap = horizontalOverflow_ == HorizontalWrapMode::Wrap && width > 0.0f && advance > 0.0f;
  // Width 100 at size 14 gives 100 / 7 = 14.28, so 14 units. The small addend keeps an exact fit
  // from being rounded down by float error, and the minimum of 1 lets the loop advance in a very
  // narrow rect.
  std::size_t perLine = wrap ? static_cast<std::size_t>(Mathf::Max(1.0f, Mathf::Floor(width / advance + 1e-4f))) : 0;

  std::u16string all = text::Utf8ToUtf16(plain);
  std::size_t paraStart = 0;
  // The comparison includes the end so that a trailing newline yields a last empty line.
  while (paraStart <= all.size()) {
    std::size_t paraEnd = all.find(u'\n', paraStart);
    if (paraEnd == std::u16string::npos) paraEnd = all.size();
    std::u16string_view para(all.data() + paraStart, paraEnd - paraStart);
    if (!wrap || para.size() <= perLine) {
      lines.push_back(text::Utf16ToUtf8(para));
    } else {
      std::size_t start = 0;
      while (start < para.size()) {
        if (para.size() - start <= perLine) {
          lines.push_back(text::Utf16ToUtf8(para.substr(start)));
          break;
        }
        std::size_t fit = perLine;
        // Never split a surrogate pair.
        if (fit > 1 && text::IsHighSurrogate(para[start + fit - 1])) --fit;
        // Used when no space is found: the word is cut at the width.
        std::size_t cut = start + fit;
        std::size_t next = cut;
        // Break at the last space that keeps the line within the width.
        for (std::size_t j = start + fit; j > start; --j) {
          // The search starts one unit past the line, because a space there means that the line
          // fits exactly: "hello world" at 5 units breaks at index 5. That index is valid since
          // more than perLine units remain. Stopping before start rules out an empty cut, so each
          // round advances.
          if (para[j] == u' ') {
            cut = j;
            next = j;
            break;
          }
        }
        // Spaces around the break belong to neither line: they are trimmed here and skipped below.
        // A run of leading spaces can therefore leave an empty line.
        std::size_t lineEnd = cut;
        while (lineEnd > start && para[lineEnd - 1] == u' ') --lineEnd;
        lines.push_back(text::Utf16ToUtf8(para.substr(start, lineEnd - start)));
        while (next < para.size() && para[next] == u' ') ++next;
        start = next;
      }
    }
    if (paraEnd == all.size()) break;
    paraStart = paraEnd + 1;
  }
  return lines;
}

std::vector<std::string> TextGraphic::LayoutLines() const { return Lines(RectWidth()); }

int TextGraphic::visibleLineCount() const {
  int lines = static_cast<int>(LayoutLines().size());
  if (verticalOverflow_ == VerticalWrapMode::Overflow) return lines;
  RectTransform* rt = rectTransform();
  // Also guards the division below.
  if (!rt || lineHeight() <= 0.0f) return lines;
  int fit = static_cast<int>(Mathf::Floor(rt->rect().height() / lineHeight() + 1e-4f));
  return Mathf::Min(lines, Mathf::Max(fit, 0));
}

bool TextGraphic::IsOverflowingWidth() const {
  float w = RectWidth();
  for (auto& line : LayoutLines())
    if (MeasureWidth(line) > w + 1e-3f) return true;
  return false;
}

bool TextGraphic::IsOverflowingHeight() const {
  RectTransform* rt = rectTransform();
  if (!rt) return false;
  // Counts all laid out lines, not just the visible ones, so truncated text reports an overflow.
  return static_cast<float>(LayoutLines().size()) * lineHeight() > rt->rect().height() + 1e-3f;
}

float TextGraphic::preferredWidth() {
  float widest = 0.0f;
  // Width 0 turns wrapping off, so this is the width of the longest paragraph.
  for (auto& line : Lines(0.0f)) widest = Mathf::Max(widest, MeasureWidth(line));
  return widest;
}

// Depends on the rect's current width through wrapping, so the width must be settled before this
// is asked.
float TextGraphic::preferredHeight() {
  return static_cast<float>(LayoutLines().size()) * lineHeight();
}

void TextGraphic::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  auto lines = LayoutLines();
  // Never more than lines.size(), as both come from the same layout, so the indexing below stays
  // in range.
  int shown = visibleLineCount();
  float advance = static_cast<float>(fontSize_) * kGlyphAdvance;
  int a = static_cast<int>(alignment_);
  // Relies on TextAnchor numbering its values row by row, three to a row: 5 gives column 2 and row
  // 1, so right aligned and vertically centred.
  int column = a % 3, row = a / 3;
  float blockHeight = static_cast<float>(shown) * lineHeight();
  // y grows upwards. The block holds only the shown lines, so centring and bottom alignment ignore
  // the truncated ones.
  float top = row == 0 ? r.yMax() : (row == 1 ? r.center().y + blockHeight * 0.5f : r.yMin() + blockHeight);
  // One quad per UTF-16 unit that is not a space: enough for effects and hit areas.
  for (int i = 0; i < shown; ++i) {
    std::u16string units = text::Utf8ToUtf16(lines[static_cast<std::size_t>(i)]);
    float w = static_cast<float>(units.size()) * advance;
    float left = column == 0 ? r.xMin() : (column == 1 ? r.center().x - w * 0.5f : r.xMax() - w);
    float y = top - static_cast<float>(i + 1) * lineHeight();
    for (std::size_t k = 0; k < units.size(); ++k) {
      // A space gets no quad, but k still counts it, which leaves the gap.
      if (units[k] == u' ') continue;
      AddQuad(vh, Rect(left + static_cast<float>(k) * advance, y, advance, static_cast<float>(fontSize_)));
    }
  }
}

void TextGraphic::VisitFields(FieldVisitor& v) {
  Graphic::VisitFields(v);
  v("text", text_)("font", font_)("fontSize", fontSize_)("fontStyle", fontStyle_)("lineSpacing", lineSpacing_)(
      "richText", richText_)("alignment", alignment_)("horizontalOverflow", horizontalOverflow_)("verticalOverflow",
                                                                                                  verticalOverflow_);
}

}  // namespace engine
