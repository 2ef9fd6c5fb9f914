/*
 * Wraps OpenSSL for hashes, HMAC, password derivation, Ed25519 signatures and AES-GCM, and adds
 * its own hex, base64 and UUID text forms. Binary values travel as raw bytes in strings, and
 * Encode and Decode serve both base64 alphabets. Bad input to the decoders, to signing or to
 * AesGcmOpen gives an empty optional, while RandomBytes and AesGcmSeal throw on failure. UUIDs,
 * generated keys and nonces all draw on RandomBytes.
 */
#include "services/backend/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace svc::backend::crypto {
namespace {

const unsigned char* U(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

std::atomic<std::uint64_t> pbkdf2IterationsRun{0};

constexpr char kB64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four characters of six bits each. A lone "M" (77)
// leaves two characters, TQ, with == added when pad is set.
std::string Encode(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  while (i + 3 <= bytes.size()) {
    // The uint8_t casts matter: a byte above 127 in a signed char would extend its sign over the
    // other bytes' bits.
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
    i += 3;
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t v = uint8_t(bytes[i]) << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Accepts only the canonical text. For TQ the values 19 and 16 give 12 bits holding 1232; the top
// eight are 77, "M", and the four left over are zero. TR would yield the same byte but leaves 1
// over, so it is refused.
std::optional<std::string> Decode(std::string_view text, const char* alphabet, bool padded) {
  int map[256];
  for (int& m : map) m = -1;
  for (int i = 0; i < 64; ++i) map[uint8_t(alphabet[i])] = i;
  if (padded) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padCount = 0;
    // At most two = signs are taken as padding; a third stays in the text and fails the alphabet
    // lookup.
    while (!text.empty() && text.back() == '=' && padCount < 2) {
      text.remove_suffix(1);
      ++padCount;
    }
  }
  // One character past a multiple of four carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = map[uint8_t(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero, so every text has exactly one decoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string RandomBytes(std::size_t n) {
  std::string out(n, '\0');
  // Throws rather than return the zero-filled buffer, which callers would use as random keys or
  // nonces.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1)
    throw std::runtime_error("RAND_bytes failed");
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string RandomHex(std::size_t bytes) { return Hex(RandomBytes(bytes)); }

std::string NewUuid() { return FormatUuid(RandomBytes(16)); }

// The caller must pass 16 bytes. Version 4 and the variant bits 10 are forced in, so 0xAB in byte
// 6 becomes 0x4B and 0xFF in byte 8 becomes 0xBF; the remaining bits are kept, and the same input
// gives the same UUID.
std::string FormatUuid(std::string b) {
  b[6] = char((uint8_t(b[6]) & 0x0F) | 0x40);
  b[8] = char((uint8_t(b[8]) & 0x3F) | 0x80);
  std::string h = Hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) +
         "-" + h.substr(20, 12);
}

std::string Sha256(std::string_view data) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(U(data), data.size(), md);
  return std::string(reinterpret_cast<char*>(md), sizeof md);
}

std::string Sha256Hex(std::string_view data) { return Hex(Sha256(data)); }

std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), U(data), data.size(), md, &len);
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string Pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length) {
  std::string out(length, '\0');
  PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), U(salt), int(salt.size()),
                    iterations, EVP_sha256(), int(length),
                    reinterpret_cast<unsigned char*>(out.data()));
  // Adds up the iterations asked for, not the calls. A negative count adds 0 instead of wrapping
  // to a huge unsigned number, and relaxed order is enough because the total guards no other data.
  pbkdf2IterationsRun.fetch_add(static_cast<std::uint64_t>(iterations > 0 ? iterations : 0), std::memory_order_relaxed);
  return out;
}

std::uint64_t Pbkdf2IterationsRun() { return pbkdf2IterationsRun.load(std::memory_order_relaxed); }

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads a.size() bytes from both sides, so the lengths must match first. Only the
  // contents are compared in constant time; a length difference returns at once.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string B64UrlEncode(std::string_view bytes) { return Encode(bytes, kB64Url, false); }
std::optional<std::string> B64UrlDecode(std::string_view text) {
  return Decode(text, kB64Url, false);
}
std::string B64Encode(std::string_view bytes) { return Encode(bytes, kB64, true); }
std::optional<std::string> B64Decode(std::string_view text) { return Decode(text, kB64, true); }

bool Ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, U(publicKey), publicKey.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument stays null because Ed25519 does its own hashing and takes the whole
  // message in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), U(signature), signature.size(), U(message),
                          message.size()) == 1;
}

Ed25519KeyPair Ed25519Generate() {
  Ed25519KeyPair pair;
  pair.privateKey = RandomBytes(32);
  pair.publicKey = Ed25519PublicKey(pair.privateKey);
  return pair;
}

// Derives the public half from the 32-byte private seed; a wrong length or an OpenSSL failure
// gives an empty string.
std::string Ed25519PublicKey(std::string_view privateKey) {
  if (privateKey.size() != 32) return {};
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, U(privateKey), privateKey.size()));
  std::size_t len = 32;
  std::string publicKey(32, '\0');
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &len) != 1)
    return {};
  return publicKey;
}

std::optional<std::string> Ed25519Sign(std::string_view privateKey, std::string_view message) {
  if (privateKey.size() != 32) return std::nullopt;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_private_key(
      EVP_PKEY_ED25519, nullptr, U(privateKey), privateKey.size()));
  if (!key) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return std::nullopt;
  std::string sig(64, '\0');
  std::size_t len = sig.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, U(message),
                     message.size()) != 1)
    return std::nullopt;
  sig.resize(len);
  return sig;
}

// The output is the 12-byte nonce, the ciphertext and the 16-byte tag in a row. GCM keeps the
// length, so 5 bytes of plaintext give 33.
std::string AesGcmSeal(std::string_view key, std::string_view plain) {
  // A fresh nonce for each call is essential: repeating one under the same key breaks both GCM's
  // secrecy and its tags.
  std::string nonce = RandomBytes(12);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  std::string out = nonce;
  out.resize(12 + plain.size() + 16);
  int len = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data()) + 12;
  if (key.size() != 32 ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, U(key), U(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), dst, &len, U(plain), int(plain.size())) != 1)
    throw std::runtime_error("AES-GCM seal failed");
  int fin = 0;
  // Finishing computes the tag, so it has to come before the tag is fetched.
  EVP_EncryptFinal_ex(ctx.get(), dst + len, &fin);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, dst + plain.size());
  return out;
}

std::optional<std::string> AesGcmOpen(std::string_view key, std::string_view sealed) {
  // 28 is nonce plus tag, so a sealed empty plaintext is the shortest input accepted. The check
  // also keeps the subtractions below from wrapping.
  if (key.size() != 32 || sealed.size() < 28) return std::nullopt;
  std::string_view nonce = sealed.substr(0, 12);
  std::string_view body = sealed.substr(12, sealed.size() - 28);
  std::string tag(sealed.substr(sealed.size() - 16));
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  std::string out(body.size(), '\0');
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, U(key), U(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, U(body),
                        int(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1)
    return std::nullopt;
  int fin = 0;
  // The tag is checked here. Until this succeeds, out holds unverified plaintext and must not be
  // returned.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &fin) !=
      1)
    return std::nullopt;
  return out;
}

}  // namespace svc::backend::crypto
