#pragma once
// IdGenerator: numeric ids and short hashed ids (players, parties, computer players, chat
// messages, synchronised objects). Short ids use the Hashids encoding with the game's id salt,
// a setting shared by every client (content/settings.json, "idGenerator.salt").
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class IdGenerator {
 public:
  // A random 128-bit unique identifier (version 4 layout), drawn from the shared generator.
  struct Uuid {
    std::array<std::uint32_t, 4> words{};
    // 32 lower-case hex digits in groups of 8-4-4-4-12.
    std::string ToString() const;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
  };

  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
  static constexpr std::string_view kSeparators = "cfhistuCFHISTU";

  // Added into every NewHashId, then incremented, so ids made in the same tenth of a second
  // still differ.
  static std::int64_t createHashCounter;

  // Ticks (100 ns) from 2000-01-01 00:00 to now, both on the local clock, times a random
  // integer in [0, 2147483647), wrapping at 64 bits. Can be 0 or negative; not unique.
  static std::int64_t NewId();
  // The short id of createHashCounter + ticks / 1000000 (tenths of a second since 2000).
  static std::string NewHashId(int len, std::string_view alphabet = kAlphabet);
  // The short id of |value| (every int64, the minimum included).
  static std::string GetHashId(std::int64_t value, int len, std::string_view alphabet = kAlphabet);
  static std::string GenerateUniqueId();
  static Uuid NewUuid();

  // The id salt: read from the settings on first use; tests and tools may set it.
  static const std::string& salt();
  static void salt(std::string value);

  // Local ticks since 2000-01-01 00:00 (what NewId and NewHashId count from).
  static std::int64_t LocalTicksSince2000();
};
