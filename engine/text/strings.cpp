/*
 * Trims, splits, replaces, joins and case-maps UTF-8 text byte by byte; only the white-space test
 * decodes code points, through ForEachCodePoint. TrimView returns a view into the caller's buffer,
 * while the other functions that return text build strings of their own. Both Split overloads end
 * in AddEntry, which alone applies the options.
 */
#include "engine/text/strings.h"

#include "engine/text/utf.h"

namespace engine::text {

namespace {

// Bytes of 0x80 and above match neither range here or in UpperAscii, so multi-byte UTF-8 sequences
// survive case mapping.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Trimming comes before the empty test, so TrimAndRemoveEmpty drops an entry of blanks, while
// RemoveEmptyEntries keeps it.
void AddEntry(std::vector<std::string>& out, std::string_view entry, SplitOptions options) {
  if (options == SplitOptions::TrimEntries || options == SplitOptions::TrimAndRemoveEmpty) entry = TrimView(entry);
  if (entry.empty() && (options == SplitOptions::RemoveEmptyEntries || options == SplitOptions::TrimAndRemoveEmpty)) return;
  out.emplace_back(entry);
}

}  // namespace

// The result points into s and must not outlive its buffer. chars is a set of single bytes, not a
// sequence to match.
std::string_view TrimView(std::string_view s, std::string_view chars) {
  std::size_t b = s.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(chars);
  // Both positions are inclusive, hence the + 1: " ab " gives b = 1, e = 2 and length 2.
  return s.substr(b, e - b + 1);
}

std::string Trim(std::string_view s, std::string_view chars) { return std::string(TrimView(s, chars)); }

std::string TrimStart(std::string_view s, std::string_view chars) {
  std::size_t b = s.find_first_not_of(chars);
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string TrimEnd(std::string_view s, std::string_view chars) {
  std::size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::vector<std::string> Split(std::string_view s, char separator, SplitOptions options) {
  // The view covers the local parameter, which is enough because the entries are copied before the
  // call returns.
  return Split(s, std::string_view(&separator, 1), options);
}

std::vector<std::string> Split(std::string_view s, std::string_view separator, SplitOptions options) {
  std::vector<std::string> out;
  if (separator.empty()) {
    AddEntry(out, s, options);
    return out;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      // The rest after the last separator is an entry even when empty, so under None "a," gives
      // "a" and "", and empty text gives one empty entry.
      AddEntry(out, s.substr(start), options);
      break;
    }
    AddEntry(out, s.substr(start, at - start), options);
    start = at + separator.size();
  }
  return out;
}

std::string Replace(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at start without moving it, and the loop below would never end.
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(s.substr(start, at - start));
    out.append(to);
    // The search goes on behind the match in s, so inserted text is not scanned again: "aaa" with
    // "aa" to "a" gives "aa".
    start = at + from.size();
  }
  out.append(s.substr(start));
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool EndsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string ToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string Join(std::string_view separator, const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Testing the index rather than out keeps the separator after an empty first part: "" and "a"
    // give ",a".
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string Join(std::string_view separator, const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

bool IsNullOrEmpty(std::string_view s) { return s.empty(); }

bool IsNullOrWhiteSpace(std::string_view s) {
  // Starting from true makes empty text count as blank. An invalid byte decodes to U+FFFD, which
  // is not white space, so the result is then false.
  bool allSpace = true;
  ForEachCodePoint(s, [&](char32_t c) { allSpace = allSpace && IsWhiteSpace(c); });
  return allSpace;
}

std::string Repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

}  // namespace engine::text
