#pragma once
// StringHelper: strips rich-text tags and surrounding quotes from texts shown to the player.
#include <string>
#include <string_view>

class StringHelper {
 public:
  // Removes every shortest run from "<" to the next ">" on the same line.
  static std::string RemoveTagsFromText(std::string_view textWithTags);
  // Drops the first and last character when the text has at least two and both are among
  // 「 」 " ' (not necessarily a matching pair).
  static std::string RemoveQuotes(std::string_view input);
};
