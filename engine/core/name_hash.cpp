/*
 * Computes a CRC-32 one byte at a time from a table built at compile time.
 */
#include "engine/core/name_hash.h"

#include <array>

namespace engine {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Shifts the index through all eight bits, lowest first.
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

int32_t NameHash(std::string_view text) {
  // Agrees with the formula: with no bytes, 0xFFFFFFFF xor 0xFFFFFFFF is 0.
  if (text.empty()) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : text) crc = kCrcTable[(crc ^ static_cast<uint8_t>(ch)) & 0xFFu] ^ (crc >> 8);
  crc ^= 0xFFFFFFFFu;
  return static_cast<int32_t>(crc);  // two's-complement reinterpretation (defined since C++20)
}

}  // namespace engine
