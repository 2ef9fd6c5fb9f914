#pragma once
// The text hash every client must agree on (user id hash codes and display ids, synchronised
// action keys, catalogue id hash codes): two signed 32-bit accumulators from 5381 over the
// text's UTF-16 units, even positions into one and odd into the other, stopping at a 0 unit;
// the result is a + b * 1566083941, all modulo 2^32.
#include <cstdint>
#include <string_view>

#include "engine/text/utf.h"

namespace TextHash {

inline int Of(std::string_view text) {
  std::uint32_t a = 5381, b = 5381;
  const std::u16string units = engine::text::Utf8ToUtf16(text);
  for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
    if (i % 2 == 0) a = (a * 33u) ^ units[i];
    else b = (b * 33u) ^ units[i];
  }
  return static_cast<int>(a + b * 1566083941u);
}

}  // namespace TextHash
