/*
 * Enciphers and deciphers 32-byte blocks and, on top of that, whole buffers in CBC mode. The
 * lookup tables are computed at compile time; Create expands a key into round keys, and the block
 * methods run the rounds over a local copy of the block. EncryptCbc and DecryptCbc each build a
 * cipher from the key, chain the blocks starting from the IV and handle the padding. Round keys
 * and block states are wiped once they are done with.
 */
#include "engine/platform/rijndael.h"

#include <cstring>
#include <string>

#include "engine/core/log.h"

namespace engine {
namespace {

constexpr int kNb = 8;  // columns of the state (32-bit words per block)

// Multiplies by x in GF(2^8): a bit shifted out of the top is folded back with 0x1b, so 0x80
// becomes 0x1b.
constexpr std::uint8_t XTime(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
}

// Shift-and-add multiplication in GF(2^8), where adding is XOR: for b = 3 the result is a ^
// XTime(a).
constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t p = 0;
  while (b != 0) {
    if (b & 1) p ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return p;
}

constexpr std::uint8_t Rotl8(std::uint8_t x, int n) {
  return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

struct Tables {
  std::uint8_t sbox[256]{};
  std::uint8_t inv[256]{};
  std::uint8_t mul2[256]{}, mul3[256]{}, mul9[256]{}, mul11[256]{}, mul13[256]{}, mul14[256]{};
};

// The S-box is derived rather than typed in: walk the multiplicative group with generator 3 and
// its inverse together, and apply the affine map to each inverse.
constexpr Tables MakeTables() {
  Tables t;
  std::uint8_t p = 1, q = 1;
  // Powers of 3 reach every nonzero byte once before p returns to 1, so the loop fills 255
  // entries. The first pass gives p = 0x03 and q = 0xf6, its inverse.
  do {
    p = static_cast<std::uint8_t>(p ^ XTime(p));  // p *= 3
    q = static_cast<std::uint8_t>(q ^ (q << 1));  // q /= 3
    q = static_cast<std::uint8_t>(q ^ (q << 2));
    q = static_cast<std::uint8_t>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    const std::uint8_t x = static_cast<std::uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4));
    t.sbox[p] = static_cast<std::uint8_t>(x ^ 0x63);
  } while (p != 1);
  // Zero has no inverse and is not reached by the walk; its entry is the affine constant alone.
  t.sbox[0] = 0x63;
  for (int i = 0; i < 256; ++i) {
    t.inv[t.sbox[i]] = static_cast<std::uint8_t>(i);
    const auto b = static_cast<std::uint8_t>(i);
    t.mul2[i] = GfMul(b, 2);
    t.mul3[i] = GfMul(b, 3);
    t.mul9[i] = GfMul(b, 9);
    t.mul11[i] = GfMul(b, 11);
    t.mul13[i] = GfMul(b, 13);
    t.mul14[i] = GfMul(b, 14);
  }
  return t;
}

constexpr Tables kT = MakeTables();
static_assert(kT.sbox[0x00] == 0x63 && kT.sbox[0x01] == 0x7c && kT.sbox[0x53] == 0xed &&
              kT.sbox[0xff] == 0x16);
static_assert(kT.inv[0x63] == 0x00 && kT.inv[0x16] == 0xff);

// Row r of the 8-column state moves left by 1, 3 and 4 columns for rows 1, 2 and 3.
constexpr int kShift[4] = {0, 1, 3, 4};

using State = std::uint8_t[kNb * 4];  // byte column·4 + row, i.e. the block's own byte order

void AddRoundKey(State s, const std::uint8_t* rk) {
  for (int i = 0; i < kNb * 4; ++i) s[i] ^= rk[i];
}

void SubBytes(State s, const std::uint8_t* box) {
  for (int i = 0; i < kNb * 4; ++i) s[i] = box[s[i]];
}

void ShiftRows(State s, bool inverse) {
  std::uint8_t row[kNb];
  for (int r = 1; r < 4; ++r) {
    for (int c = 0; c < kNb; ++c) row[c] = s[c * 4 + r];
    for (int c = 0; c < kNb; ++c) {
      // Adding kNb keeps the left operand of % from going negative. Encrypting row 3, column 6
      // reads column (6 + 4) % 8 = 2; the inverse puts it back.
      const int from = inverse ? (c - kShift[r] + kNb) % kNb : (c + kShift[r]) % kNb;
      s[c * 4 + r] = row[from];
    }
  }
}

void MixColumns(State s) {
  for (int c = 0; c < kNb; ++c) {
    std::uint8_t* col = s + c * 4;
    // All four outputs need the old column, so it is saved before the first write. A column 01 00
    // 00 00 becomes 02 01 01 03.
    const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    col[0] = kT.mul2[a0] ^ kT.mul3[a1] ^ a2 ^ a3;
    col[1] = a0 ^ kT.mul2[a1] ^ kT.mul3[a2] ^ a3;
    col[2] = a0 ^ a1 ^ kT.mul2[a2] ^ kT.mul3[a3];
    col[3] = kT.mul3[a0] ^ a1 ^ a2 ^ kT.mul2[a3];
  }
}

// Multiplies each column by the inverse of the MixColumns matrix, so 02 01 01 03 turns back into
// 01 00 00 00.
void InvMixColumns(State s) {
  for (int c = 0; c < kNb; ++c) {
    std::uint8_t* col = s + c * 4;
    const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    col[0] = kT.mul14[a0] ^ kT.mul11[a1] ^ kT.mul13[a2] ^ kT.mul9[a3];
    col[1] = kT.mul9[a0] ^ kT.mul14[a1] ^ kT.mul11[a2] ^ kT.mul13[a3];
    col[2] = kT.mul13[a0] ^ kT.mul9[a1] ^ kT.mul14[a2] ^ kT.mul11[a3];
    col[3] = kT.mul11[a0] ^ kT.mul13[a1] ^ kT.mul9[a2] ^ kT.mul14[a3];
  }
}

bool ValidKeySize(std::size_t n) { return n == 16 || n == 24 || n == 32; }

}  // namespace

std::optional<Rijndael256> Rijndael256::Create(std::span<const std::uint8_t> key) {
  if (!ValidKeySize(key.size())) return std::nullopt;
  Rijndael256 cipher;
  auto& w = cipher.roundKeys_;  // 4-byte words, word i at byte 4·i
  const int nk = static_cast<int>(key.size() / 4);
  // 8 · 15 = 120 words, or 480 bytes, whatever the key size; the key itself forms the first nk
  // words.
  const int total = kNb * (kRounds + 1);
  std::memcpy(w.data(), key.data(), key.size());
  std::uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    std::uint8_t temp[4];
    std::memcpy(temp, &w[4 * (i - 1)], 4);
    if (i % nk == 0) {
      const std::uint8_t first = temp[0];
      temp[0] = static_cast<std::uint8_t>(kT.sbox[temp[1]] ^ rcon);
      temp[1] = kT.sbox[temp[2]];
      temp[2] = kT.sbox[temp[3]];
      temp[3] = kT.sbox[first];
      // A 16-byte key takes this branch 29 times (i = 4 to 116), so rcon runs past 0x80 and relies
      // on XTime's reduction.
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Reached only with a 32-byte key (nk = 8), which gets an extra substitution halfway through
      // each group of eight words.
      for (auto& b : temp) b = kT.sbox[b];
    }
    for (int k = 0; k < 4; ++k) w[4 * i + k] = static_cast<std::uint8_t>(w[4 * (i - nk) + k] ^ temp[k]);
  }
  return cipher;
}

Rijndael256::~Rijndael256() { SecureWipe(roundKeys_); }

void Rijndael256::EncryptBlock(std::span<const std::uint8_t, kBlockSize> in,
                               std::span<std::uint8_t, kBlockSize> out) const {
  State s;
  // The rounds work on this copy and `out` is written only at the end, which is why the two
  // buffers may coincide.
  std::memcpy(s, in.data(), kBlockSize);
  AddRoundKey(s, &roundKeys_[0]);
  for (int round = 1; round < kRounds; ++round) {
    SubBytes(s, kT.sbox);
    ShiftRows(s, false);
    MixColumns(s);
    AddRoundKey(s, &roundKeys_[round * kBlockSize]);
  }
  SubBytes(s, kT.sbox);
  ShiftRows(s, false);
  AddRoundKey(s, &roundKeys_[kRounds * kBlockSize]);
  std::memcpy(out.data(), s, kBlockSize);
  SecureWipe(s);
}

void Rijndael256::DecryptBlock(std::span<const std::uint8_t, kBlockSize> in,
                               std::span<std::uint8_t, kBlockSize> out) const {
  State s;
  std::memcpy(s, in.data(), kBlockSize);
  AddRoundKey(s, &roundKeys_[kRounds * kBlockSize]);
  for (int round = kRounds - 1; round >= 1; --round) {
    ShiftRows(s, true);
    SubBytes(s, kT.inv);
    // The round key comes off before InvMixColumns because encryption added it after MixColumns;
    // swapping the two would need transformed round keys.
    AddRoundKey(s, &roundKeys_[round * kBlockSize]);
    InvMixColumns(s);
  }
  ShiftRows(s, true);
  SubBytes(s, kT.inv);
  AddRoundKey(s, &roundKeys_[0]);
  std::memcpy(out.data(), s, kBlockSize);
  SecureWipe(s);
}

Bytes Rijndael256::EncryptCbc(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                              std::span<const std::uint8_t> plaintext) {
  auto cipher = Create(key);
  if (!cipher || iv.size() != kBlockSize) {
    Log::Error("Rijndael256.EncryptCbc > key must be 16, 24 or 32 bytes and the IV 32 bytes (got " +
               std::to_string(key.size()) + " and " + std::to_string(iv.size()) + ")");
    return {};
  }
  // A full last block still gets a whole block of padding: 32 bytes give pad 32 and 64 bytes out,
  // 5 bytes give pad 27.
  const std::size_t pad = kBlockSize - plaintext.size() % kBlockSize;  // 1..32
  Bytes out(plaintext.size() + pad);
  if (!plaintext.empty()) std::memcpy(out.data(), plaintext.data(), plaintext.size());
  std::memset(out.data() + plaintext.size(), static_cast<int>(pad), pad);
  Block chain;
  std::memcpy(chain.data(), iv.data(), kBlockSize);
  for (std::size_t off = 0; off < out.size(); off += kBlockSize) {
    std::uint8_t* block = out.data() + off;
    for (std::size_t i = 0; i < kBlockSize; ++i) block[i] ^= chain[i];
    std::span<std::uint8_t, kBlockSize> b(block, kBlockSize);
    cipher->EncryptBlock(b, b);
    std::memcpy(chain.data(), block, kBlockSize);
  }
  return out;
}

std::optional<Bytes> Rijndael256::DecryptCbc(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                             std::span<const std::uint8_t> ciphertext) {
  auto cipher = Create(key);
  if (!cipher || iv.size() != kBlockSize) return std::nullopt;
  if (ciphertext.empty() || ciphertext.size() % kBlockSize != 0) return std::nullopt;
  Bytes out(ciphertext.size());
  Block chain;
  std::memcpy(chain.data(), iv.data(), kBlockSize);
  for (std::size_t off = 0; off < ciphertext.size(); off += kBlockSize) {
    std::span<const std::uint8_t, kBlockSize> in(ciphertext.data() + off, kBlockSize);
    std::span<std::uint8_t, kBlockSize> dst(out.data() + off, kBlockSize);
    cipher->DecryptBlock(in, dst);
    for (std::size_t i = 0; i < kBlockSize; ++i) dst[i] ^= chain[i];
    // Chaining needs the cipher block, not the decrypted one; `in` still holds it because
    // decryption writes to a separate buffer.
    std::memcpy(chain.data(), in.data(), kBlockSize);
  }
  // Check every pad byte, without stopping at the first difference.
  const std::uint8_t pad = out.back();
  unsigned bad = (pad == 0 || pad > kBlockSize) ? 1u : 0u;
  // With an impossible pad length no bytes are compared, which keeps the index below within `out`.
  const std::size_t checked = bad ? 0 : pad;
  for (std::size_t i = 0; i < checked; ++i) bad |= static_cast<unsigned>(out[out.size() - 1 - i] ^ pad);
  if (bad != 0) {
    SecureWipe(out);
    return std::nullopt;
  }
  out.resize(out.size() - pad);
  return out;
}

}  // namespace engine
