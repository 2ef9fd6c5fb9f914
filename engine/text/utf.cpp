/*
 * Converts, checks and measures text across UTF-8, UTF-16 and code points, without shared state.
 * UTF-8 is read through DecodeUtf8, mostly by way of ForEachCodePoint, and output is encoded by
 * AppendUtf8 or AppendUtf16, so the replacement of bad input is settled in those three. DecodeUtf8
 * moves forward by at least one byte per call, which is what ends the loops built on it.
 */
#include "engine/text/utf.h"

namespace engine::text {

// The lead byte gives the number of continuation bytes, and each of those adds six bits: E2 82 AC
// goes 0x2, 0x82, 0x20AC. pos stays on the lead byte until the outcome is known.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1; cp = b0 & 0x1F; minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2; cp = b0 & 0x0F; minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3; cp = b0 & 0x07; minimum = 0x10000;
  } else {
    ++pos;  // stray continuation byte, or a lead byte no valid sequence starts with
    return kReplacementChar;
  }
  for (int i = 1; i <= extra; ++i) {
    std::size_t at = pos + static_cast<std::size_t>(i);
    // The bounds test must come first, as it guards the read. Only the lead byte is consumed on
    // failure, so the byte that broke the sequence is decoded afresh: E2 41 gives U+FFFD, then
    // 'A'.
    if (at >= s.size() || (byte(at) & 0xC0) != 0x80) {
      ++pos;
      return kReplacementChar;
    }
    cp = (cp << 6) | (byte(at) & 0x3F);
  }
  // minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (cp < minimum || cp > 0x10FFFF || IsSurrogate(cp)) {
    ++pos;
    return kReplacementChar;
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacementChar;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacementChar;
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The remaining 20 bits are split into two halves of ten: U+1F600 leaves 0xF600, giving D83D
    // and DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // The byte count is an upper bound on the units: a single byte gives at most one, and a
  // four-byte sequence gives two.
  out.reserve(utf8.size());
  ForEachCodePoint(utf8, [&](char32_t cp) { AppendUtf16(out, cp); });
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      // Reverses the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra ++i then skips the low half, which would otherwise be emitted again as U+FFFD.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD here
  }
  return out;
}

std::u32string Utf8ToCodePoints(std::string_view utf8) {
  std::u32string out;
  ForEachCodePoint(utf8, [&](char32_t cp) { out += cp; });
  return out;
}

std::string CodePointsToUtf8(std::u32string_view cps) {
  std::string out;
  for (char32_t cp : cps) AppendUtf8(out, cp);
  return out;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t before = pos;
    char32_t cp = DecodeUtf8(text, pos);
    // A real U+FFFD takes three bytes; the invalid-sequence result takes one.
    if (cp == kReplacementChar && pos - before == 1) return false;
  }
  return true;
}

// Valid text comes back byte for byte, since the decoder accepts only the shortest form. Invalid
// text can grow, as one bad byte becomes the three bytes of U+FFFD.
std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&](char32_t cp) { AppendUtf8(out, cp); });
  return out;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  ForEachCodePoint(utf8, [&](char32_t cp) { n += cp >= 0x10000 ? 2 : 1; });
  return n;
}

std::size_t CodePointCount(std::string_view utf8) {
  std::size_t n = 0;
  ForEachCodePoint(utf8, [&](char32_t) { ++n; });
  return n;
}

std::string Utf16Substring(std::string_view utf8, std::size_t start, std::size_t length) {
  std::u16string units = Utf8ToUtf16(utf8);
  // Also keeps the subtraction below from wrapping around.
  if (start >= units.size()) return {};
  std::size_t n = units.size() - start;
  // Comparing with the remainder avoids computing start + length, which would overflow for the
  // default length of npos.
  if (length < n) n = length;
  return Utf16ToUtf8(std::u16string_view(units).substr(start, n));
}

}  // namespace engine::text
