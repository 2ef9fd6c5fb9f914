#pragma once
// NameHash: the engine's name hash, used for animator parameter and state names and for every
// lookup keyed by a name's hash (so the same text gives the same id on every client and platform).
// It is the standard CRC-32 (reflected polynomial 0xEDB88320, initial and final xor 0xFFFFFFFF)
// of the text's UTF-8 bytes, reinterpreted as a signed 32-bit int. An empty text hashes to 0.
#include <cstdint>
#include <string_view>

namespace engine {

int32_t NameHash(std::string_view text);

}  // namespace engine
