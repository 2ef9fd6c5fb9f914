/*
 * Cleans display text in one pass without changing the input: tags are cut out wherever they close
 * on their own line, quotes only at the two ends.
 */
#include "game/core/string_helper.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 4> kQuotes = {"\u300C", "\u300D", "\"", "'"};

// Returns bytes rather than a flag, because the corner brackets take three bytes each in UTF-8 and
// the ASCII quotes one.
std::size_t QuotePrefix(std::string_view s) {
  for (auto q : kQuotes) {
    if (s.starts_with(q)) return q.size();
  }
  return 0;
}

std::size_t QuoteSuffix(std::string_view s) {
  for (auto q : kQuotes) {
    if (s.ends_with(q)) return q.size();
  }
  return 0;
}

}  // namespace

std::string StringHelper::RemoveTagsFromText(std::string_view textWithTags) {
  std::string out;
  out.reserve(textWithTags.size());
  std::size_t pos = 0;
  while (pos < textWithTags.size()) {
    if (textWithTags[pos] == '<') {
      std::size_t end = pos + 1;
      while (end < textWithTags.size() && textWithTags[end] != '>' && textWithTags[end] != '\n') ++end;
      // A "<" with no ">" before the line ends is ordinary text, so "a<b" comes out unchanged.
      if (end < textWithTags.size() && textWithTags[end] == '>') {
        pos = end + 1;
        continue;
      }
    }
    out.push_back(textWithTags[pos++]);
  }
  return out;
}

std::string StringHelper::RemoveQuotes(std::string_view input) {
  const std::size_t head = QuotePrefix(input);
  const std::size_t tail = QuoteSuffix(input);
  // Both quotes must be separate characters: a lone quote stays as it is.
  if (head == 0 || tail == 0 || head + tail > input.size()) return std::string(input);
  return std::string(input.substr(head, input.size() - head - tail));
}
