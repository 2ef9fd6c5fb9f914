#pragma once
// Small wrappers over OpenSSL for the backend: random bytes, hashes, HMAC, PBKDF2, base64url,
// Ed25519 (store receipts) and AES-256-GCM (credential answers kept briefly in the ledger).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace svc::backend::crypto {

// Bytes are carried in std::string (binary-safe).
std::string RandomBytes(std::size_t n);
std::string RandomHex(std::size_t bytes);  // 2 * bytes lower-case hex characters
std::string NewUuid();                       // random (version 4) UUID text
std::string FormatUuid(std::string bytes16);  // 16 bytes as version 4 UUID text

std::string Sha256(std::string_view data);   // 32 raw bytes
std::string Sha256Hex(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);  // 32 raw bytes
std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length = 32);
// The PBKDF2 iterations this process has run so far, over all threads: the work a password
// check costs, the same for every road of a login whatever the machine's load.
std::uint64_t Pbkdf2IterationsRun();

bool ConstantTimeEquals(std::string_view a, std::string_view b);

std::string Hex(std::string_view bytes);
std::string B64UrlEncode(std::string_view bytes);  // no padding
std::optional<std::string> B64UrlDecode(std::string_view text);
std::string B64Encode(std::string_view bytes);      // standard, padded
std::optional<std::string> B64Decode(std::string_view text);

// Ed25519 over raw 32-byte keys.
bool Ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature);
struct Ed25519KeyPair {
  std::string privateKey;  // 32 raw bytes (seed)
  std::string publicKey;   // 32 raw bytes
};
Ed25519KeyPair Ed25519Generate();
// The public key of a 32-byte private key (seed); empty for another size.
std::string Ed25519PublicKey(std::string_view privateKey);
std::optional<std::string> Ed25519Sign(std::string_view privateKey, std::string_view message);

// AES-256-GCM: nonce (12) + ciphertext + tag (16). Nothing when the key or data is wrong.
std::string AesGcmSeal(std::string_view key, std::string_view plain);
std::optional<std::string> AesGcmOpen(std::string_view key, std::string_view sealed);

}  // namespace svc::backend::crypto
