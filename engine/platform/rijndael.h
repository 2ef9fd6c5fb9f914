#pragma once
// Rijndael with a 256-bit block (the original cipher, not the 128-bit-block AES subset), with
// 128-, 192- or 256-bit keys, plus CBC with PKCS#7 padding. The save codec enciphers its records
// with it; no packaged library offers the 256-bit block, so it lives here. Checked against
// published vectors and an independent implementation in the tests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/platform/crypto.h"

namespace engine {

class Rijndael256 {
 public:
  static constexpr std::size_t kBlockSize = 32;
  static constexpr int kRounds = 14;  // max(Nk, Nb) + 6 with Nb = 8, for every key size

  using Block = std::array<std::uint8_t, kBlockSize>;

  // The cipher keyed with 16, 24 or 32 bytes; nullopt for any other key length.
  static std::optional<Rijndael256> Create(std::span<const std::uint8_t> key);

  Rijndael256(const Rijndael256&) = default;
  Rijndael256& operator=(const Rijndael256&) = default;
  ~Rijndael256();

  // One 32-byte block; `in` and `out` may be the same buffer.
  void EncryptBlock(std::span<const std::uint8_t, kBlockSize> in, std::span<std::uint8_t, kBlockSize> out) const;
  void DecryptBlock(std::span<const std::uint8_t, kBlockSize> in, std::span<std::uint8_t, kBlockSize> out) const;

  // CBC over the whole input with PKCS#7 padding to a multiple of 32 bytes (1 to 32 pad bytes,
  // so the output is always 32 to 32·(n/32+1) bytes). The key is 16, 24 or 32 bytes and the IV
  // exactly 32; other sizes are a caller error: it is logged and the result is empty, which no
  // real cipher text can be.
  static Bytes EncryptCbc(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                          std::span<const std::uint8_t> plaintext);
  // The inverse. nullopt for a bad key or IV size, a length that is zero or not a multiple of 32,
  // or padding that is not exactly PKCS#7 (every pad byte is checked).
  static std::optional<Bytes> DecryptCbc(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                         std::span<const std::uint8_t> ciphertext);

 private:
  Rijndael256() = default;

  // Round keys laid out as the state is: byte (round·8 + column)·4 + row.
  std::array<std::uint8_t, kBlockSize*(kRounds + 1)> roundKeys_{};
};

}  // namespace engine
