/*
 * Checks the 256-bit-block Rijndael cipher and the crypto helpers next to it. Single blocks are
 * compared with published answers, then blocks and CBC messages with libmcrypt, which acts as the
 * oracle through a small wrapper. The same wrapper encrypts hand-made plain text without padding,
 * so the padding check in DecryptCbc can be fed tails that EncryptCbc would not produce. The
 * remaining tests cover key derivation, random bytes, Base64 and AES-GCM, where bad input is
 * expected to give an empty result.
 */
#include "engine/platform/rijndael.h"

#include <gtest/gtest.h>
#include <mcrypt.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/crypto.h"

namespace engine::testing {
namespace {

Bytes Hex(std::string_view hex) {
  auto bytes = FromHex(hex);
  // A typo in a vector fails here with its text, and the empty result lets the test go on without
  // reading a missing value.
  EXPECT_TRUE(bytes.has_value()) << hex;
  return bytes.value_or(Bytes{});
}

// Copies at most one block; shorter input is filled up with zeros and longer input is cut, so a
// vector of the wrong length is not reported here.
Rijndael256::Block ToBlock(const Bytes& b) {
  Rijndael256::Block out{};
  std::memcpy(out.data(), b.data(), std::min(b.size(), out.size()));
  return out;
}

// Fields are hex text. The key's length picks the variant: 32, 48 or 64 digits for 128, 192 or 256
// bits.
struct Kat {
  const char* source;
  const char* key;
  const char* plain;
  const char* cipher;
};

// Block 256 bits. NESSIE's Rijndael-256-256 set 1 vector 0 and set 2 vector 0; the widely
// reproduced block-256 vectors for the FIPS-197 example key and plain text at all three key
// sizes; and key 0 / plain 0, whose answer was generated with libmcrypt's "rijndael-256".
const Kat kKnownAnswers[] = {
    {"nessie-set1-0", "8000000000000000000000000000000000000000000000000000000000000000",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "e62abce069837b65309be4eda2c0e149fe56c07b7082d3287f592c4a4927a277"},
    {"nessie-set2-0", "0000000000000000000000000000000000000000000000000000000000000000",
     "8000000000000000000000000000000000000000000000000000000000000000",
     "159a08e46e616e6e9978502010daff922eb362e77dcaaf02eaeb7354eb8b8dba"},
    {"key128", "2b7e151628aed2a6abf7158809cf4f3c",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19"},
    {"key192", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "5d7101727bb25781bf6715b0e6955282b9610e23a43c2eb062699f0ebf5887b2"},
    {"key256", "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
     "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8",
     "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a"},
    {"zero-mcrypt", "0000000000000000000000000000000000000000000000000000000000000000",
     "0000000000000000000000000000000000000000000000000000000000000000",
     "c6227e7740b7e53b5cb77865278eab0726f62366d9aabad908936123a1fc8af3"},
};

TEST(RijndaelTest, KnownAnswers) {
  for (const auto& kat : kKnownAnswers) {
    auto cipher = Rijndael256::Create(Hex(kat.key));
    ASSERT_TRUE(cipher.has_value()) << kat.source;
    const auto plain = ToBlock(Hex(kat.plain));
    Rijndael256::Block out{};
    cipher->EncryptBlock(plain, out);
    EXPECT_EQ(ToHex(out), kat.cipher) << kat.source;
    Rijndael256::Block back{};
    cipher->DecryptBlock(out, back);
    EXPECT_EQ(back, plain) << kat.source;
  }
}

// NESSIE set 1 vector 0, "iterated 1000 times": each output is the next input.
TEST(RijndaelTest, IteratedKnownAnswer) {
  // Depends on the table's order: entry 0 must stay the vector with the all-zero plain text, since
  // the loop starts from a zero block.
  auto cipher = Rijndael256::Create(Hex(kKnownAnswers[0].key));
  ASSERT_TRUE(cipher.has_value());
  Rijndael256::Block block{};
  // Input and output are the same block, so this also requires both directions to work in place.
  for (int i = 0; i < 1000; ++i) cipher->EncryptBlock(block, block);
  EXPECT_EQ(ToHex(block), "16990d2f01f21a61678538bd10f1f231a1dcb8d4e73cddf6a33b5b5fa2368e14");
  for (int i = 0; i < 1000; ++i) cipher->DecryptBlock(block, block);
  EXPECT_EQ(block, Rijndael256::Block{});
}

TEST(RijndaelTest, RejectsOtherKeySizes) {
  // Mostly lengths just beside the valid 16 and 32 bytes, plus empty and double size; a key is
  // refused, not padded or cut.
  for (std::size_t n : {0u, 8u, 15u, 17u, 31u, 33u, 64u}) {
    EXPECT_FALSE(Rijndael256::Create(Bytes(n, 1)).has_value()) << n;
  }
}

// ---- Cross-check against libmcrypt's independent implementation ----

class Mcrypt {
 public:
  // libmcrypt takes the algorithm and mode names as non-const char pointers, hence the local array
  // and the string copy. A failed open leaves td_ at MCRYPT_FAILED, so callers check ok() before
  // Run.
  Mcrypt(const char* mode, const Bytes& key, const Bytes& iv) {
    char algorithm[] = "rijndael-256";
    std::string m = mode;
    td_ = mcrypt_module_open(algorithm, nullptr, m.data(), nullptr);
    key_ = key;
    iv_ = iv;
  }
  ~Mcrypt() {
    if (td_ != MCRYPT_FAILED) mcrypt_module_close(td_);
  }
  bool ok() const { return td_ != MCRYPT_FAILED; }
  Bytes Run(Bytes data, bool encrypt) {
    // Works on copies because libmcrypt wants writable pointers. The stored key and IV stay as
    // given, so each Run starts a fresh chain and one object can encrypt and then decrypt.
    Bytes key = key_, iv = iv_;
    // ECB has no IV, so an empty one is passed as null. A negative result means the key or state
    // was refused.
    if (mcrypt_generic_init(td_, key.data(), static_cast<int>(key.size()), iv.empty() ? nullptr : iv.data()) < 0) {
      ADD_FAILURE() << "mcrypt init failed";
      return {};
    }
    // Transforms data in place and adds no padding, so the length must be a multiple of 32;
    // callers pad first or pass whole blocks.
    if (encrypt) mcrypt_generic(td_, data.data(), static_cast<int>(data.size()));
    else mdecrypt_generic(td_, data.data(), static_cast<int>(data.size()));
    // Ends the session begun by the init above, so that the next Run can start another on the same
    // module.
    mcrypt_generic_deinit(td_);
    return data;
  }

 private:
  MCRYPT td_ = MCRYPT_FAILED;
  Bytes key_, iv_;
};

// Adds between 1 and 32 bytes, each holding the count. 31 bytes get one byte of 1; 0 or 32 bytes
// get a whole extra block of 32s, so the last byte can be read as a count whatever the length.
Bytes Pkcs7(Bytes data) {
  const std::size_t pad = 32 - data.size() % 32;
  data.insert(data.end(), pad, static_cast<std::uint8_t>(pad));
  return data;
}

TEST(RijndaelTest, MatchesMcryptInEcbOnRandomKeysAndBlocks) {
  // A fixed seed gives the same keys and blocks on each run, so a mismatch can be reproduced.
  std::mt19937 rng(20240607);
  for (std::size_t keySize : {16u, 24u, 32u}) {
    for (int i = 0; i < 50; ++i) {
      Bytes key(keySize), block(32);
      for (auto& b : key) b = static_cast<std::uint8_t>(rng());
      for (auto& b : block) b = static_cast<std::uint8_t>(rng());
      Mcrypt oracle("ecb", key, {});
      ASSERT_TRUE(oracle.ok());
      auto cipher = Rijndael256::Create(key);
      ASSERT_TRUE(cipher.has_value());
      Rijndael256::Block out{};
      cipher->EncryptBlock(ToBlock(block), out);
      EXPECT_EQ(ToHex(out), ToHex(oracle.Run(block, true))) << "key " << ToHex(key);
    }
  }
}

TEST(RijndaelTest, MatchesMcryptInCbcBothWays) {
  std::mt19937 rng(7);
  // Lengths sit on and around block boundaries, where padding changes size: empty, one short of a
  // block, exact, one over, and longer messages that exercise the chaining.
  for (std::size_t length : {0u, 1u, 31u, 32u, 33u, 64u, 100u, 1000u}) {
    Bytes key(32), iv(32), plain(length);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : iv) b = static_cast<std::uint8_t>(rng());
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
    Mcrypt oracle("cbc", key, iv);
    ASSERT_TRUE(oracle.ok());
    const Bytes ours = Rijndael256::EncryptCbc(key, iv, plain);
    const Bytes theirs = oracle.Run(Pkcs7(plain), true);
    EXPECT_EQ(ToHex(ours), ToHex(theirs)) << "length " << length;
    // Padding is added even to whole blocks: 31 bytes give 32, 32 give 64, and 1000 give (31 + 1)
    // * 32 = 1024.
    EXPECT_EQ(ours.size(), (length / 32 + 1) * 32);
    // Their cipher text through our decryption gives the plain text back.
    const auto back = Rijndael256::DecryptCbc(key, iv, theirs);
    ASSERT_TRUE(back.has_value()) << "length " << length;
    EXPECT_EQ(*back, plain);
    // The other direction: libmcrypt leaves the padding on, so the result is compared with the
    // padded plain text.
    EXPECT_EQ(ToHex(oracle.Run(ours, false)), ToHex(Pkcs7(plain)));
  }
}

// ---- Padding and size errors ----

// Enciphers `raw` with libmcrypt in CBC without adding padding, so our decryption deciphers
// exactly `raw` and judges its tail as the padding.
Bytes RawCbc(const Bytes& key, const Bytes& iv, const Bytes& raw) {
  Mcrypt oracle("cbc", key, iv);
  return oracle.Run(raw, true);
}

TEST(RijndaelTest, BadPaddingAndLengthsGiveNothing) {
  const Bytes key(32, 0x11), iv(32, 0x22);
  // Builds two blocks of one fill byte and then overwrites single bytes counted back from the end,
  // so position 3 is index 60.
  auto block = [](std::uint8_t fill, std::initializer_list<std::pair<int, std::uint8_t>> tail) {
    Bytes b(64, fill);
    for (auto [pos, value] : tail) b[64 - 1 - pos] = value;  // pos 0 is the last byte
    return b;
  };
  struct Case {
    const char* name;
    Bytes raw;  // the deciphered bytes our decryption will inspect
  };
  // Each tail breaks one rule. With 0x21, or 33, and with 0xff, the inspected block is filled with
  // that same value, so a check for equal bytes would pass and only the limit of 32 rejects it. In
  // the inconsistent case the last byte claims four pad bytes, but the third from the end is 3.
  const std::vector<Case> badPadding = {
      {"zero pad byte", block(0x41, {{0, 0x00}})},
      {"pad above block size", block(0x21, {{0, 0x21}})},
      {"pad 0xff", block(0xff, {{0, 0xff}})},
      {"inconsistent pad bytes", block(0x41, {{0, 0x04}, {1, 0x04}, {2, 0x03}, {3, 0x04}})},
      {"first of a full pad block differs", [] {
         Bytes b(64, 0x20);
         // 0x20 is 32, so the whole last block claims to be padding. Its first byte, at index 32,
         // is the farthest one to inspect, and a check that stops one byte short would miss it.
         b[32] = 0x1f;
         return b;
       }()},
  };
  for (const auto& c : badPadding) {
    EXPECT_EQ(Rijndael256::DecryptCbc(key, iv, RawCbc(key, iv, c.raw)), std::nullopt) << c.name;
  }
  // Good padding through the same path, to show the table is not rejecting everything.
  auto good = Rijndael256::DecryptCbc(key, iv, RawCbc(key, iv, block(0x41, {{0, 2}, {1, 2}})));
  ASSERT_TRUE(good.has_value());
  // Two pad bytes come off: 64 - 2 = 62.
  EXPECT_EQ(good->size(), 62u);
  auto full = Rijndael256::DecryptCbc(key, iv, RawCbc(key, iv, Bytes(64, 0x20)));
  ASSERT_TRUE(full.has_value());
  // One full block of padding comes off. The first block holds the same bytes but is data, so 32
  // bytes stay.
  EXPECT_EQ(full->size(), 32u);

  const Bytes valid = Rijndael256::EncryptCbc(key, iv, AsBytes("hello"));
  struct SizeCase {
    const char* name;
    Bytes key, iv, data;
  };
  // Each row spoils one argument and keeps the others usable. 48 bytes is a multiple of 16 but not
  // of 32, and a 16-byte IV is half a block, so assumptions carried over from AES's 16-byte block
  // show up here.
  const std::vector<SizeCase> badSizes = {
      {"empty", key, iv, {}},
      {"not a multiple of 32", key, iv, Bytes(valid.begin(), valid.end() - 1)},
      {"one byte", key, iv, Bytes(1, 0)},
      {"48 bytes", key, iv, Bytes(48, 0)},
      {"short key", Bytes(20, 1), iv, valid},
      {"short iv", key, Bytes(16, 2), valid},
  };
  for (const auto& c : badSizes) {
    EXPECT_EQ(Rijndael256::DecryptCbc(c.key, c.iv, c.data), std::nullopt) << c.name;
  }
}

TEST(RijndaelTest, CbcRoundTripAndWrongKey) {
  const Bytes key = RandomBytes(32), iv = RandomBytes(32);
  const std::string text = "{\"dirty\":false,\"coin\":120}";
  const Bytes ct = Rijndael256::EncryptCbc(key, iv, AsBytes(text));
  const auto back = Rijndael256::DecryptCbc(key, iv, ct);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(ToText(*back), text);
  Bytes otherKey = key;
  otherKey[0] ^= 1;
  const auto wrong = Rijndael256::DecryptCbc(otherKey, iv, ct);
  // A wrong key yields noise that can end in valid padding by chance, a final byte of 1 being
  // enough, so a returned value is accepted as long as the text differs. CBC by itself does not
  // detect a wrong key.
  EXPECT_TRUE(!wrong.has_value() || ToText(*wrong) != text);
}

TEST(RijndaelTest, EncryptWithBadSizesIsLoggedAndEmpty) {
  LogCapture log;
  EXPECT_TRUE(Rijndael256::EncryptCbc(Bytes(31, 0), Bytes(32, 0), AsBytes("x")).empty());
  EXPECT_TRUE(Rijndael256::EncryptCbc(Bytes(32, 0), Bytes(16, 0), AsBytes("x")).empty());
  // One error per refused call: the first has a 31-byte key, the second a 16-byte IV.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Error), 2u);
}

// ---- PBKDF2-HMAC-SHA1: RFC 6070 ----

TEST(CryptoTest, Pbkdf2HmacSha1Rfc6070) {
  struct Case {
    std::string password, salt;
    int iterations;
    std::size_t length;
    const char* expected;
  };
  // Beyond the iteration count, the rows vary the output length: SHA-1 yields 20 bytes, so 25
  // needs a second block and 16 cuts the first short. The last row gives explicit lengths because
  // its password and salt contain zero bytes, which would otherwise end the strings.
  const std::vector<Case> cases = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHex(Pbkdf2HmacSha1(c.password, AsBytes(c.salt), c.iterations, c.length)), c.expected)
        << c.password << " x" << c.iterations;
  }
  // Zero iterations or a zero length give an empty result.
  EXPECT_TRUE(Pbkdf2HmacSha1("p", AsBytes("s"), 0, 32).empty());
  EXPECT_TRUE(Pbkdf2HmacSha1("p", AsBytes("s"), 1, 0).empty());
}

TEST(CryptoTest, RandomBytesAreFreshEachCall) {
  EXPECT_EQ(RandomBytes(32).size(), 32u);
  // Two equal 32-byte draws are so unlikely that a match means the generator is repeating itself.
  EXPECT_NE(RandomBytes(32), RandomBytes(32));
  EXPECT_TRUE(RandomBytes(0).empty());
}

TEST(CryptoTest, Base64RoundTripAndStrictDecoding) {
  const std::vector<std::pair<std::string, std::string>> rfc4648 = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : rfc4648) {
    EXPECT_EQ(Base64Encode(AsBytes(plain)), encoded);
    auto decoded = Base64Decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(ToText(*decoded), plain);
  }
  // Covers missing or excess padding, a line break, padding in the middle and foreign characters.
  // "Zh==" has the right shape, but h is 33, binary 100001, and its low four bits must be zero: a
  // lax decoder would return "f" for it as well as for "Zg==".
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm=v", "Zh==", "Zm9=YmFy", "****"}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(CryptoTest, AesGcmDetectsTampering) {
  const Bytes key = RandomBytes(32);
  auto sealed = AesGcmSeal(key, AsBytes("secret"), AsBytes("aad"));
  ASSERT_TRUE(sealed.has_value());
  // value_or turns a failed open into an empty text, which fails the comparison instead of reading
  // a missing value.
  EXPECT_EQ(ToText(AesGcmOpen(key, *sealed, AsBytes("aad")).value_or(Bytes{})), "secret");
  EXPECT_EQ(AesGcmOpen(key, *sealed, AsBytes("other")), std::nullopt);
  (*sealed)[14] ^= 1;
  // One flipped bit in the sealed bytes must make the open fail as a whole, with no partial plain
  // text, even though key and associated data are right.
  EXPECT_EQ(AesGcmOpen(key, *sealed, AsBytes("aad")), std::nullopt);
  EXPECT_EQ(AesGcmOpen(key, Bytes(10, 0)), std::nullopt);
}

}  // namespace
}  // namespace engine::testing
