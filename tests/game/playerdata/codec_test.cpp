// The record codec: gzip, the cipher frame and its layers, checked against an independent
// decoder built from OpenSSL, libmcrypt and zlib; and every damaged layer reported, never fatal.
#include <gtest/gtest.h>

#include <mcrypt.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/resources.h"
#include "engine/platform/crypto.h"
#include "engine/platform/rijndael.h"
#include "game/playerdata/backup_utility.h"
#include "game/playerdata/gzip_compressor.h"
#include "game/playerdata/security_pass.h"
#include "game/playerdata/user_backup_base.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The encode and decode tests here share this password; the wrong-password test changes only its
// last character, so even a near miss has to fail.
constexpr const char* kPass = "Zx81Qw7Pl0";

// ---- the independent decoder ------------------------------------------------------------------

std::optional<Bytes> OracleBase64(const std::string& text) {
  // EVP_DecodeBlock works on groups of four characters, and the look at the last character below
  // needs at least one.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  Bytes out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off by hand: "TQ=="
  // reports 3 bytes, has 2 pad characters and leaves 1.
  std::size_t pad = 0;
  if (text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

std::optional<std::string> OracleGunzip(const Bytes& gz) {
  z_stream z{};
  // In zlib's window bits, 15 is the largest window and the added 16 accepts a gzip wrapper only,
  // so a bare deflate or zlib stream is refused.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[4096];
  int rc = Z_OK;
  // A truncated stream cannot loop forever: once the input is used up inflate makes no progress,
  // returns something other than Z_OK and ends the loop.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof(buf);
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof(buf) - z.avail_out);
  }
  inflateEnd(&z);
  // Only a completed member counts. Bytes after it are not looked at here, so the trailing-byte
  // case is put to GZipCompressor itself.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// Outer Base64, [salt | vector | Rijndael-256-CBC], PKCS#7, inner Base64, gunzip.
std::optional<std::string> OracleDecode(const std::string& value, const std::string& password) {
  auto frame = OracleBase64(value);
  // The smallest frame is 96 bytes: 32 of salt, 32 of vector and one 32-byte cipher block. PKCS#7
  // adds at least one byte, so even an empty text needs that block.
  if (!frame || frame->size() < 96 || (frame->size() - 64) % 32 != 0) return std::nullopt;
  unsigned char key[32];
  // The salt is the first 32 bytes of the frame. The hash, the 1000 rounds and the 32-byte key
  // length must equal the encoder's, or the key differs and nothing decodes.
  if (!PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), frame->data(), 32, 1000, 32, key))
    return std::nullopt;
  unsigned char iv[32];
  // The vector is copied out before the next line moves the frame's storage into body; after that
  // move the frame can no longer be read.
  std::memcpy(iv, frame->data() + 32, 32);
  Bytes body = std::move(*frame);
  body.erase(body.begin(), body.begin() + 64);
  // The 256 in mcrypt's name is the block size. AES fixes the block at 16 bytes whatever the key,
  // so OpenSSL's AES-256 could not stand in for this cipher.
  MCRYPT td = mcrypt_module_open(const_cast<char*>("rijndael-256"), nullptr, const_cast<char*>("cbc"), nullptr);
  if (td == MCRYPT_FAILED) return std::nullopt;
  bool ok = mcrypt_enc_get_block_size(td) == 32 && mcrypt_generic_init(td, key, 32, iv) >= 0;
  if (ok) ok = mdecrypt_generic(td, body.data(), static_cast<int>(body.size())) == 0;
  mcrypt_generic_deinit(td);
  mcrypt_module_close(td);
  if (!ok || body.empty()) return std::nullopt;
  // The last byte tells how many pad bytes there are. A text of 36 bytes fills 64 with 28 bytes of
  // value 28; a text that already ends on a block boundary gains a whole block of 32s.
  const std::uint8_t pad = body.back();
  if (pad < 1 || pad > 32) return std::nullopt;
  for (std::size_t i = body.size() - pad; i < body.size(); ++i)
    if (body[i] != pad) return std::nullopt;
  body.resize(body.size() - pad);
  auto gz = OracleBase64(std::string(body.begin(), body.end()));
  if (!gz) return std::nullopt;
  return OracleGunzip(*gz);
}

// A frame around `plain` enciphered with the game's cipher, for damage the encoder never makes.
std::string Frame(const std::string& plain, const std::string& password = kPass) {
  // Encrypt adds only the cipher frame and the outer Base64. The text given here therefore sits
  // where Decode expects the inner Base64, which lets a test break the two innermost layers
  // separately.
  return BackupUtility::Encrypt(plain, password);
}

// ---- gzip -------------------------------------------------------------------------------------

TEST(GZip, OneStandardMemberRoundTrips) {
  const std::string text = "{\"playerName\":\"パーク\",\"n\":[1,2,3]}";
  auto gz = GZipCompressor::Compress(text);
  // A gzip member has a 10-byte header and an 8-byte trailer, so 18 is a lower bound for any
  // output and makes the two index reads below valid.
  ASSERT_GE(gz.size(), 18u);
  EXPECT_EQ(gz[0], 0x1f);
  EXPECT_EQ(gz[1], 0x8b);
  EXPECT_EQ(OracleGunzip(gz).value(), text);
  EXPECT_EQ(GZipCompressor::Decompress(gz).value(), text);
  const GZipCompressor::Bytes raw{0, 1, 2, 255, 0};
  EXPECT_EQ(GZipCompressor::ByteDecompress(GZipCompressor::ByteCompress(raw)).value(), raw);
}

TEST(GZip, DamagedStreamsAreRefused) {
  auto gz = GZipCompressor::Compress(std::string(5000, 'a') + "end");
  auto truncated = gz;
  // Five bytes come off the 8-byte trailer, so the compressed data is still whole. Only a decoder
  // that insists on the full checksum and length notices.
  truncated.resize(gz.size() - 5);
  auto trailing = gz;
  trailing.push_back(0x42);
  auto flipped = gz;
  flipped[gz.size() / 2] ^= 0x5a;
  EXPECT_FALSE(GZipCompressor::Decompress(GZipCompressor::Bytes{}));
  EXPECT_FALSE(GZipCompressor::Decompress(truncated));
  EXPECT_FALSE(GZipCompressor::Decompress(trailing));
  EXPECT_FALSE(GZipCompressor::Decompress(flipped));
  EXPECT_FALSE(GZipCompressor::Decompress(GZipCompressor::Bytes{'n', 'o', 't', 'g', 'z'}));
}

TEST(GZip, FileFormReadsTheWholeFile) {
  // The repeated letter compresses to a small fraction of its size, so the output is far larger
  // than the input that produces it.
  const std::string text(20000, 'x');
  auto gz = GZipCompressor::Compress(text);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(gz.data(), 1, gz.size(), f);
  // Writing leaves the position at the end of the file; without the rewind the decompressor would
  // find nothing to read.
  std::rewind(f);
  std::ostringstream out;
  EXPECT_TRUE(GZipCompressor::Decompress(out, f));
  std::fclose(f);
  EXPECT_EQ(out.str(), text);
}

// ---- the cipher frame -------------------------------------------------------------------------

TEST(Codec, EncodedValuesDecodeWithTheIndependentDecoder) {
  // Encode takes any text: the runs of q and r are not JSON. The last value adds multi-byte
  // characters behind a long compressible run.
  for (const std::string& json : {std::string("{}"), std::string("{\"a\":1}"), std::string(31, 'q'),
                                 std::string(32, 'r'), std::string(5000, 'z') + "{\"名前\":\"テスト\"}"}) {
    const std::string value = BackupUtility::Encode(json, kPass);
    EXPECT_EQ(OracleDecode(value, kPass).value_or("<none>"), json);
  }
}

// Equal texts must not give equal values. Both still decode because each frame carries the salt
// and vector it was made with.
TEST(Codec, FrameHasFreshSaltAndVectorEveryTime) {
  const std::string a = BackupUtility::Encode("{\"a\":1}", kPass);
  const std::string b = BackupUtility::Encode("{\"a\":1}", kPass);
  EXPECT_NE(a, b);
  auto fa = engine::Base64Decode(a).value();
  auto fb = engine::Base64Decode(b).value();
  ASSERT_GE(fa.size(), 96u);
  EXPECT_EQ((fa.size() - 64) % 32, 0u);
  EXPECT_FALSE(std::equal(fa.begin(), fa.begin() + 32, fb.begin()));        // salt
  EXPECT_FALSE(std::equal(fa.begin() + 32, fa.begin() + 64, fb.begin() + 32));  // vector
  EXPECT_EQ(*BackupUtility::Decode(a, kPass).text, "{\"a\":1}");
  EXPECT_EQ(*BackupUtility::Decode(b, kPass).text, "{\"a\":1}");
}

TEST(Codec, AnotherPasswordDoesNotDecode) {
  const std::string value = BackupUtility::Encode("{\"a\":1}", kPass);
  // A wrong key gives garbled plain text. Its padding is usually invalid, but about one garbled
  // block in 256 ends in a valid pad and is left to the inner layers, so no particular error is
  // expected.
  auto d = BackupUtility::Decode(value, "Zx81Qw7Pl1");
  EXPECT_FALSE(d);
  EXPECT_FALSE(d.error.empty());
}

// Each damaged layer is named, and nothing throws or reads out of bounds.
TEST(Codec, EveryDamagedLayerIsReported) {
  const std::string good = BackupUtility::Encode("{\"a\":1}", kPass);
  auto frame = engine::Base64Decode(good).value();
  // Two cipher blocks are needed, because the padding case alters the block before the last. With
  // only one, that byte would belong to the vector.
  ASSERT_GE(frame.size(), 128u);
  auto reencode = [](Bytes b) { return engine::Base64Encode(b); };
  Bytes shortFrame(frame.begin(), frame.begin() + 64);
  Bytes ragged(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() - 1));
  // CBC combines each deciphered block with the cipher block before it, so a bit flipped there
  // flips the same bit of the next plain block. In a 128-byte frame the index is 95, the end of
  // the first cipher block; a pad of 28 becomes 29 while its neighbours still say 28.
  Bytes badPad = frame;
  badPad[badPad.size() - 33] ^= 0x01;  // the last plain byte (a pad byte) of the last block changes
  struct Case {
    const char* what;
    std::string value;
    const char* error;
  };
  // The cases go from the outermost layer inwards, and each error is matched as a part of the
  // message. The empty value passes the outer Base64 and fails on length; the "@@@@" case keeps
  // the length a multiple of four, so only the alphabet is wrong.
  const std::vector<Case> cases = {
      {"empty", "", "bad length"},
      {"not Base64", "@@@@" + good.substr(4), "outer Base64"},
      {"Base64 without padding", good.substr(0, good.size() - 1), "outer Base64"},
      {"frame without cipher text", reencode(shortFrame), "bad length"},
      {"cipher text not whole blocks", reencode(ragged), "bad length"},
      {"padding", reencode(badPad), "padding"},
      {"inner text not Base64", Frame("*** not base64 ***"), "inner Base64"},
      {"inner Base64 of no gzip", Frame(engine::Base64Encode(engine::AsBytes("plain text"))), "gzip"},
  };
  for (const auto& c : cases) {
    auto d = BackupUtility::Decode(c.value, kPass);
    EXPECT_FALSE(d) << c.what;
    EXPECT_NE(d.error.find(c.error), std::string::npos) << c.what << ": " << d.error;
  }
}

TEST(Codec, ByteEncodeIsGzipOfTheJsonWithoutCipher) {
  Dirty d;
  d.isLocalDirty = true;
  auto bytes = BackupUtility::ByteEncode(d);
  // The exact text pins the key names and their order, including the leading underscore that only
  // the second key has.
  EXPECT_EQ(OracleGunzip(bytes).value(), "{\"isLocalDirty\":true,\"_isServerDirty\":false}");
  Dirty back;
  EXPECT_TRUE(BackupUtility::ByteDecode(bytes, back));
  EXPECT_TRUE(back.isLocalDirty);
  // This input is sound gzip and sound JSON, but an array cannot fill a Dirty, so the refusal
  // comes from the last step.
  EXPECT_FALSE(BackupUtility::ByteDecode(GZipCompressor::Compress("[1]"), back));
}

}  // namespace

namespace {

// The record password is a setting; the environment overrides the settings file.
TEST(SecurityPassSetting, ComesFromTheSettingsOrTheEnvironment) {
  ::unsetenv(SecurityPass::kEnvironmentName);
  SecurityPass::Reload();
  // With exceptions turned off, a missing or malformed file gives a discarded value, which the
  // is_object check below turns into a test failure.
  auto settings = nlohmann::json::parse(
      std::ifstream(engine::Resources::contentRoot() / "settings.json"), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  EXPECT_EQ(SecurityPass::Get(), settings["playerdata"]["securityPass"].get<std::string>());
  ::setenv(SecurityPass::kEnvironmentName, "Env0Pass99", 1);
  SecurityPass::Reload();
  EXPECT_EQ(SecurityPass::Get(), "Env0Pass99");
  ::unsetenv(SecurityPass::kEnvironmentName);
  // Reloading after the variable is gone keeps the override from reaching later tests in the same
  // process.
  SecurityPass::Reload();
}

}  // namespace
