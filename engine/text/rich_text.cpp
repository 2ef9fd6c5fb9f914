/*
 * Removes markup from text in two ways. StripRichText drops only tags whose shape ParseTag accepts
 * and whose name IsRichTextTagName knows, while RemoveAngleBracketRuns drops whatever stands
 * between '<' and '>' on one line. Both copy the remaining bytes unchanged, so a stray '<'
 * survives.
 */
#include "engine/text/rich_text.h"

#include <array>

#include "engine/text/strings.h"

namespace engine::text {

namespace {

constexpr std::array<std::string_view, 38> kTagNames = {
    "b",         "i",      "u",        "s",       "size",    "color",       "colour",   "alpha",
    "sprite",    "br",     "mark",     "sub",     "sup",     "pos",         "mspace",   "cspace",
    "voffset",   "indent", "margin",   "line-height", "line-indent", "align", "font",   "material",
    "noparse",   "nobr",   "lowercase", "uppercase", "smallcaps", "allcaps", "style",    "width",
    "link",      "rotate", "gradient", "space",   "page",    "strikethrough"};

// The tag starting at text[pos] == '<': its name, whether it closes, and where it ends
// (one past '>'). Returns false when text[pos..] is not a well-formed tag on one line.
bool ParseTag(std::string_view text, std::size_t pos, std::string_view& name, bool& closing, std::size_t& end) {
  // For "<size=20>" at position 0 the name is "size" and end is 9. The name is a view into text,
  // and the outputs may be partly set even when the result is false.
  std::size_t i = pos + 1;
  closing = i < text.size() && text[i] == '/';
  if (closing) ++i;
  std::size_t nameStart = i;
  if (!closing && i < text.size() && text[i] == '#') {
    // <#RRGGBB> shorthand colour tag
    ++i;
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f') ||
                               (text[i] >= 'A' && text[i] <= 'F')))
      ++i;
    // At least one hex digit is needed, but their number is not checked further.
    if (i >= text.size() || text[i] != '>' || i == nameStart + 1) return false;
    name = "#";
    end = i + 1;
    return true;
  }
  while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z') || text[i] == '-'))
    ++i;
  if (i == nameStart || i >= text.size()) return false;
  name = text.substr(nameStart, i - nameStart);
  char next = text[i];
  // The name must end at '>', '=' or a space, so "<b1>" stays text and is not taken for "b".
  if (next != '>' && next != '=' && next != ' ') return false;
  // Attribute text runs to the first '>' on the same line; a '<' first means it is not a tag.
  for (std::size_t j = i; j < text.size(); ++j) {
    char c = text[j];
    if (c == '>') {
      end = j + 1;
      return true;
    }
    if (c == '<' || c == '\n' || c == '\r') return false;
  }
  return false;
}

}  // namespace

bool IsRichTextTagName(std::string_view name) {
  if (name == "#") return true;  // the <#hex> colour shorthand
  for (std::string_view known : kTagNames)
    if (EqualsIgnoreCase(known, name)) return true;
  return false;
}

std::string StripRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool noparse = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '<') {
      std::string_view name;
      bool closing = false;
      std::size_t end = 0;
      if (ParseTag(text, pos, name, closing, end) && IsRichTextTagName(name)) {
        // This is tested before the noparse flag, otherwise the closing tag could not end the
        // mode. "<noparse><b></noparse>x" gives "<b>x".
        if (EqualsIgnoreCase(name, "noparse")) {
          noparse = !closing;
          pos = end;
          continue;
        }
        if (!noparse) {
          if (!closing && EqualsIgnoreCase(name, "br")) out += '\n';
          pos = end;
          continue;
        }
      }
    }
    // Only the '<' itself is copied after a failed match, and scanning resumes right behind it, so
    // "<<b>x" gives "<x".
    out += text[pos];
    ++pos;
  }
  return out;
}

std::string RemoveAngleBracketRuns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '<') {
      std::size_t close = std::string_view::npos;
      for (std::size_t j = pos + 1; j < text.size(); ++j) {
        // A run must close before the line ends; otherwise its '<' is kept. "a < b > c" loses "< b
        // >" here, though StripRichText would keep it.
        if (text[j] == '\n') break;
        if (text[j] == '>') {
          close = j;
          break;
        }
      }
      if (close != std::string_view::npos) {
        pos = close + 1;
        continue;
      }
    }
    out += text[pos];
    ++pos;
  }
  return out;
}

}  // namespace engine::text
