#pragma once
// UTF-8 / UTF-16 helpers. Game texts are UTF-8 std::string; widths, lengths and cursor positions
// are counted in UTF-16 code units (what the UI measures), so an emoji outside the BMP counts 2
// and a CJK character 1. Invalid input never fails: each bad byte (overlong form, surrogate code
// point, value above U+10FFFF, truncated sequence) and each lone surrogate becomes U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::text {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Decodes the code point at byte offset `pos` and advances `pos` past it (one byte for an invalid
// sequence, which decodes as U+FFFD). pos must be < text.size().
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
// Appends the UTF-8 form of cp (U+FFFD for surrogates and values above U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16(std::u16string& out, char32_t cp);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u32string Utf8ToCodePoints(std::string_view utf8);
std::string CodePointsToUtf8(std::u32string_view cps);

bool IsValidUtf8(std::string_view text);
// The text with every invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// Number of UTF-16 code units the text takes.
std::size_t Utf16Length(std::string_view utf8);
std::size_t CodePointCount(std::string_view utf8);
// Substring by UTF-16 units, clamped to the text (no error for out-of-range values). A cut through
// a surrogate pair leaves that half as U+FFFD.
std::string Utf16Substring(std::string_view utf8, std::size_t start, std::size_t length = std::u16string::npos);

// Calls f(char32_t) for each code point.
template <class F>
void ForEachCodePoint(std::string_view utf8, F&& f) {
  std::size_t pos = 0;
  while (pos < utf8.size()) f(DecodeUtf8(utf8, pos));
}

// ---- classification ----
constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsAsciiLetterOrDigit(char32_t c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }
constexpr bool IsAsciiHexDigit(char32_t c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Unicode white space (the Zs, Zl, Zp categories plus tab, line feed and friends), as the
// platform's char classification defines it.
constexpr bool IsWhiteSpace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
// CJK ideographs, kana and hangul syllables (for line-breaking and input rules).
constexpr bool IsCjk(char32_t c) {
  return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FFFF);
}

}  // namespace engine::text
