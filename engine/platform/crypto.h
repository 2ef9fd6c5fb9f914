#pragma once
// Small cryptographic helpers over OpenSSL shared by the platform and the game's save codec:
// random bytes, PBKDF2-HMAC-SHA1, HKDF-SHA256, AES-256-GCM and Base64. Every call reports
// failure through its result (empty optional), never by throwing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a text, unchanged (UTF-8 stays UTF-8).
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string ToText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// n bytes from the operating system's cryptographic random source. Aborts the process only if
// the source itself is broken (nothing sensible can continue without randomness).
Bytes RandomBytes(std::size_t n);

// PBKDF2 (RFC 2898) over HMAC-SHA1. `password` is taken as its bytes (UTF-8 for text).
// Empty result when iterations < 1 or length == 0.
Bytes Pbkdf2HmacSha1(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
                     std::size_t length);

// HKDF (RFC 5869) over SHA-256.
Bytes HkdfSha256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                 std::string_view info, std::size_t length);

// AES-256-GCM. Seal returns nonce (12) | cipher text | tag (16) under a fresh random nonce;
// Open returns nullopt when the key is not 32 bytes, the input is short or authentication fails.
std::optional<Bytes> AesGcmSeal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain,
                                std::span<const std::uint8_t> aad = {});
std::optional<Bytes> AesGcmOpen(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed,
                                std::span<const std::uint8_t> aad = {});

// Base64, standard alphabet with padding. Decode rejects bad characters, bad padding and
// whitespace, returning nullopt.
std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::optional<Bytes> Base64Decode(std::string_view text);

// Lower-case hex, for tests and diagnostics.
std::string ToHex(std::span<const std::uint8_t> bytes);
std::optional<Bytes> FromHex(std::string_view hex);

// Overwrites a buffer so a secret does not linger in freed memory.
void SecureWipe(std::span<std::uint8_t> bytes);
void SecureWipe(std::string& text);

}  // namespace engine
