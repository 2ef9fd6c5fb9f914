/*
 * Wraps OpenSSL primitives and hand-written Base64 and hex codecs behind byte vectors and
 * optionals. Sealing draws a nonce from RandomBytes and places it in front of the cipher text, so
 * opening needs just the key, the sealed bytes and the same associated data. Both directions
 * follow a fixed order: cipher, nonce length, key with nonce, associated data, body, tag. Sizes
 * passed to OpenSSL as int are checked first with FitsInt. The functions share no mutable state of
 * their own. The key derivations report failure as an empty vector, the other fallible calls as
 * nullopt, except RandomBytes, which aborts.
 */
#include "engine/platform/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace engine {
namespace {

constexpr std::size_t kGcmNonce = 12;
constexpr std::size_t kGcmTag = 16;

// Lets CipherCtx free the context on every early return in seal and open.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// OpenSSL takes int lengths; every buffer here is far below that, but refuse rather than wrap.
bool FitsInt(std::size_t n) { return n <= static_cast<std::size_t>(0x7fffffff); }

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its 6-bit value, the inverse of indexing kB64, or -1 outside the alphabet.
// '=' also gives -1, so padding has to be recognised before this is called.
int B64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Bytes RandomBytes(std::size_t n) {
  Bytes out(n);
  if (n == 0) return out;
  // RAND_bytes reports success as exactly 1; 0 and negative results are both failures.
  if (!FitsInt(n) || RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
    // Continuing without randomness would silently produce guessable salts and keys.
    std::fputs("RandomBytes > the system random source failed\n", stderr);
    std::abort();
  }
  return out;
}

Bytes Pbkdf2HmacSha1(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
                     std::size_t length) {
  // Callers must treat an empty result as failure, since a successful derivation has at least one
  // byte.
  if (iterations < 1 || length == 0 || !FitsInt(length) || !FitsInt(password.size()) ||
      !FitsInt(salt.size())) {
    return {};
  }
  Bytes out(length);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha1(),
                        static_cast<int>(length), out.data()) != 1) {
    return {};
  }
  return out;
}

// Builds a parameter list for OpenSSL's HKDF and derives `length` bytes in one call. HKDF over
// SHA-256 can give at most 255 * 32 = 8160 bytes; a longer request fails in the derive step and
// returns empty.
Bytes HkdfSha256(std::span<const std::uint8_t> inputKey, std::span<const std::uint8_t> salt,
                 std::string_view info, std::size_t length) {
  if (length == 0) return {};
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) return {};
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // The context holds its own reference to the algorithm, so this one can be dropped at once,
  // before the null check, without leaking on either path.
  EVP_KDF_free(kdf);
  if (ctx == nullptr) return {};
  // A writable array because the parameter constructor takes a non-const char*. The size 0 passed
  // with it makes OpenSSL measure the string itself.
  char digest[] = "SHA256";
  // Room for digest, key, salt, info and the end marker. Another parameter needs a larger array.
  // The entries point into the caller's buffers, which must stay alive until the derive call.
  OSSL_PARAM params[5];
  int n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(
      OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(inputKey.data()), inputKey.size());
  // Without a salt the entry is left out and the list is one shorter; HKDF then uses its default
  // of a zero-filled salt.
  if (!salt.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(
        OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size());
  }
  params[n++] = OSSL_PARAM_construct_octet_string(
      OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
  params[n] = OSSL_PARAM_construct_end();
  Bytes out(length);
  const bool ok = EVP_KDF_derive(ctx, out.data(), out.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  if (!ok) return {};
  return out;
}

std::optional<Bytes> AesGcmSeal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plain,
                                std::span<const std::uint8_t> aad) {
  if (key.size() != 32 || !FitsInt(plain.size()) || !FitsInt(aad.size())) return std::nullopt;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // The vector starts as the nonce alone and is then grown, which keeps those 12 bytes in front.
  // For 5 bytes of plain text the result is 33 bytes: nonce at 0-11, cipher text at 12-16, tag at
  // 17-32.
  Bytes out = RandomBytes(kGcmNonce);
  out.resize(kGcmNonce + plain.size() + kGcmTag);
  int len = 0;
  // Initialised in two steps because the nonce length must be set after the cipher is chosen and
  // before the nonce is read.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonce), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out.data()) != 1) {
    return std::nullopt;
  }
  // A null output pointer marks the input as associated data: it is authenticated but not
  // encrypted or stored. It has to go in before the body.
  if (!aad.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) {
    return std::nullopt;
  }
  std::uint8_t* body = out.data() + kGcmNonce;
  if (!plain.empty() &&
      EVP_EncryptUpdate(ctx.get(), body, &len, plain.data(), static_cast<int>(plain.size())) != 1) {
    return std::nullopt;
  }
  // GCM has no padding, so the final call writes no bytes and the space after the body stays free
  // for the tag. The tag can be fetched only after that call.
  if (EVP_EncryptFinal_ex(ctx.get(), body + plain.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTag),
                          body + plain.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<Bytes> AesGcmOpen(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed,
                                std::span<const std::uint8_t> aad) {
  // The minimum of 28 bytes is a sealed empty text. This check also keeps the bodySize subtraction
  // below from wrapping.
  if (key.size() != 32 || sealed.size() < kGcmNonce + kGcmTag || !FitsInt(sealed.size()) ||
      !FitsInt(aad.size())) {
    return std::nullopt;
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  const std::size_t bodySize = sealed.size() - kGcmNonce - kGcmTag;
  Bytes out(bodySize);
  // Copied because the control call takes a non-const pointer while `sealed` is read-only.
  Bytes tag(sealed.end() - kGcmTag, sealed.end());
  int len = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kGcmNonce), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), sealed.data()) != 1) {
    return std::nullopt;
  }
  if (!aad.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) {
    return std::nullopt;
  }
  if (bodySize > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data() + kGcmNonce,
                                        static_cast<int>(bodySize)) != 1) {
    return std::nullopt;
  }
  // The expected tag must be set before the final call, which does the comparison.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTag), tag.data()) != 1) {
    return std::nullopt;
  }
  std::uint8_t finalBuf[16];
  // Until this succeeds, `out` holds unauthenticated plain text, so on a mismatch it is wiped and
  // not returned. A wrong key, changed bytes or different associated data all end here.
  if (EVP_DecryptFinal_ex(ctx.get(), finalBuf, &len) != 1) {
    SecureWipe(out);
    return std::nullopt;
  }
  return out;
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte fills two characters: 0x4D becomes v = 0x4D0000, whose top two sextets are
  // 19 and 16, giving "TQ==".
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
  // Empty text passes and decodes to an empty vector, which differs from the nullopt of a failure.
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding is accepted only in the last two places of the final group. Elsewhere '=' falls
      // through to B64Value and is rejected.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = B64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // "TQ==" gives 19 and 16, so w = 0x4D0000 and one byte, 0x4D, comes out. "TR==" gives
    // 0x4D1000, whose low 16 bits are not zero, and is refused.
    const std::uint32_t w = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                            (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    // Bits below the padding must be zero, so every byte string has exactly one text.
    if ((pad == 2 && (w & 0xffff) != 0) || (pad == 1 && (w & 0xff) != 0)) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(w >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(w >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(w));
  }
  return out;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Accepts both letter cases, though ToHex writes lower case: "4D" and "4d" both give 4 * 16 + 13 =
// 77. An odd length or any other character gives nullopt.
std::optional<Bytes> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexValue(hex[2 * i]);
    const int lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

void SecureWipe(std::span<std::uint8_t> bytes) {
  // OPENSSL_cleanse is used because a plain memset on a buffer about to be freed may be optimised
  // away. The contents become zero but the size is unchanged.
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

void SecureWipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

}  // namespace engine
