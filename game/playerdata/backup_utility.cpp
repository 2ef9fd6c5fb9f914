/*
 * Packs record text into a printable, password-enciphered value and unpacks it again. Encode
 * compresses and then calls Encrypt; Decode calls Decrypt and then decompresses, passing on the
 * first failure as an error text instead of throwing it. LoadJson ties this to the save store and
 * logs a value that cannot be decoded. The overloads without a password use the one from
 * SecurityPass.
 */
#include "game/playerdata/backup_utility.h"

#include "engine/platform/crypto.h"
#include "engine/platform/rijndael.h"
#include "game/playerdata/security_pass.h"

namespace {

using Bytes = BackupUtility::Bytes;

BackupUtility::Decoded Fail(std::string error) {
  BackupUtility::Decoded d;
  d.error = std::move(error);
  return d;
}

}  // namespace

const std::string& BackupUtility::securityPass() { return SecurityPass::Get(); }

std::string BackupUtility::Encrypt(std::string_view text, std::string_view password) {
  // Salt and vector are drawn anew per call, so the same text gives a different value each time;
  // both travel in the frame because Decrypt needs them.
  Bytes salt = engine::RandomBytes(kSaltSize);
  Bytes key = engine::Pbkdf2HmacSha1(password, salt, kIterations, 32);
  Bytes iv = engine::RandomBytes(kVectorSize);
  Bytes cipher = engine::Rijndael256::EncryptCbc(key, iv, engine::AsBytes(text));
  engine::SecureWipe(key);
  Bytes frame;
  // A 20-byte text pads to one 32-byte block, so the frame is 32 + 32 + 32 = 96 bytes.
  frame.reserve(salt.size() + iv.size() + cipher.size());
  frame.insert(frame.end(), salt.begin(), salt.end());
  frame.insert(frame.end(), iv.begin(), iv.end());
  frame.insert(frame.end(), cipher.begin(), cipher.end());
  return engine::Base64Encode(frame);
}

BackupUtility::Decoded BackupUtility::Decrypt(std::string_view value, std::string_view password) {
  auto frame = engine::Base64Decode(value);
  if (!frame) return Fail("outer Base64 is damaged");
  // At least one cipher block after salt and vector, and whole blocks only.
  if (frame->size() < kSaltSize + kVectorSize + 32 || (frame->size() - kSaltSize - kVectorSize) % 32 != 0)
    return Fail("cipher frame has a bad length");
  // The spans below point into `frame`, which must stay alive and unchanged until DecryptCbc
  // returns.
  std::span<const std::uint8_t> all(*frame);
  auto salt = all.subspan(0, kSaltSize);
  auto iv = all.subspan(kSaltSize, kVectorSize);
  auto body = all.subspan(kSaltSize * 2);  // the text begins after twice the salt length
  Bytes key = engine::Pbkdf2HmacSha1(password, salt, kIterations, 32);
  auto plain = engine::Rijndael256::DecryptCbc(key, iv, body);
  // Wiped before the result is tested, so the failure path clears the key too.
  engine::SecureWipe(key);
  if (!plain) return Fail("cipher text or padding is damaged (or another password)");
  Decoded d;
  d.text = engine::ToText(*plain);
  return d;
}

std::string BackupUtility::Encode(std::string_view json, std::string_view password) {
  Bytes gz = GZipCompressor::Compress(json);
  // The inner Base64 turns the binary gzip bytes into text, which is what Encrypt takes.
  return Encrypt(engine::Base64Encode(gz), password);
}

BackupUtility::Decoded BackupUtility::Decode(std::string_view value, std::string_view password) {
  auto inner = Decrypt(value, password);
  // Returned unchanged, so the caller sees which step of Decrypt failed.
  if (!inner) return inner;
  auto gz = engine::Base64Decode(*inner.text);
  if (!gz) return Fail("inner Base64 is damaged");
  auto json = GZipCompressor::Decompress(*gz);
  if (!json) return Fail("gzip stream is damaged");
  Decoded d;
  d.text = std::move(*json);
  return d;
}

std::string BackupUtility::Encrypt(std::string_view text) { return Encrypt(text, securityPass()); }
BackupUtility::Decoded BackupUtility::Decrypt(std::string_view value) { return Decrypt(value, securityPass()); }
std::string BackupUtility::Encode(std::string_view json) { return Encode(json, securityPass()); }
BackupUtility::Decoded BackupUtility::Decode(std::string_view value) { return Decode(value, securityPass()); }

BackupUtility::Decoded BackupUtility::LoadJson(const std::string& keyName) {
  if (!SaveData::ContainsKey(keyName)) return {};
  auto d = Decode(SaveData::GetString(keyName));
  if (!d) {
    // LoadRecord tells damaged from absent by a non-empty error, so a failed decode must carry
    // one.
    if (d.error.empty()) d.error = "damaged";
    engine::Log::Error("BackupUtility.Load > " + keyName + ": " + d.error + ", kept at defaults");
  }
  return d;
}
